// Owners of MagickCore's images, image records and exception records, each
// destroyed with its own MagickCore call when it goes out of scope.
#pragma once

#include <magick/MagickCore.h>
#include <memory>

struct CMagickDeleter
{
    void operator()(Image* image) const { DestroyImageList(image); }
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
    void operator()(ExceptionInfo* exception) const { DestroyExceptionInfo(exception); }
};

template <typename T> using CMagickPtr = std::unique_ptr<T, CMagickDeleter>;
