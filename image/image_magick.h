// Picture decoding and scaling of _ZQImage records through MagickCore.
#pragma once

#include "image/zq_image.h"

// MagickCore's image type; the full definition is in <magick/MagickCore.h>.
struct _Image;

// The picture files a load accepts: JPEG alone for the pictures embedded in
// content files, which are JPEG by definition; JPEG, PNG or BMP for a
// picture file given as such.
enum class PictureFileKinds
{
    JpegOnly,
    JpegPngBmp,
};

// Decodes a picture file of the accepted kinds into the image: format 0 when
// the picture has alpha, else format 1; nXDpi/nYDpi from the file's
// resolution. Other content is refused without reaching any other decoder.
bool ImageLoadFile(_ZQImage* image, const char* path, PictureFileKinds kinds = PictureFileKinds::JpegPngBmp);

// ImageLoadFile of a JPEG, PNG or BMP file turned upright by its EXIF
// orientation (phones store portraits sideways and say so there); turned
// tells whether the picture differs from its stored pixels.
bool ImageLoadFileUpright(_ZQImage* image, const char* path, bool* turned);

// From now on, JPEG pictures are decoded with the decoder's own scaling to
// the smallest size of at least side x side (their shape kept), or at their
// full size for 0, the default. For thumbnails, which need no more; a
// progressive picture of more than 24 million pixels is then refused, as it
// would hold all of its full-size coefficients meanwhile.
void SetJpegDecodeSide(int side);

// A MagickCore image made from a packed format-0 or format-1 image, or null.
// The caller destroys it with DestroyImage.
_Image* ImageToMagick(const _ZQImage* image);

// Zooms src into dest, which the caller has allocated as width x height in
// src's format, with MagickCore's default filter.
bool ImageZoomMagick(const _ZQImage* src, int width, int height, _ZQImage* dest);

// Scales the image to width x height into dest, or in place when dest is
// null or the image itself: 24-bit through ZoomResample, 32-bit through
// ImageZoomMagick.
bool ImageResize(_ZQImage* image, int width, int height, _ZQImage* dest);
