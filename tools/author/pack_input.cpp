/*
 * Loads a picture in two forms, the file's bytes and its upright decoding, and later stores one of
 * them as a chunk: the bytes for an upright JPEG, the pixels otherwise. A chunk file is built
 * between Create and Commit, with the caller's callback adding its chunks between Begin and
 * Finish. A failed write comes back as false and CheckWritten turns it into an exception, so
 * control leaves before Commit is reached.
 */
#include "tools/author/pack_input.h"

#include "content/chunk_file.h"
#include "image/image_magick.h"
#include "tools/common/tool_error.h"

#include <cerrno>
#include <cstring>

void LoadInputPicture(const std::string& path, CInputPicture* picture)
{
    picture->strPath = path;
    picture->bytes = ReadWholeFile(path);
    bool turned = false;
    if (!ImageLoadFileUpright(&picture->decoded.image, path.c_str(), &turned) ||
        !ImageHasPixels(&picture->decoded.image))
        throw CToolError(path, "not a readable JPEG, PNG or BMP picture");
    // A JPEG stored sideways is embedded as its upright pixels: the player
    // draws a picture's pixels as stored.
    picture->bJpeg = IsJpegData(picture->bytes) && !turned;
}

void AddPictureChunk(CChunkFileOutput& output, const char* tag, const CInputPicture& picture, DWORD low16,
                     const std::string& outPath)
{
    bool written = false;
    if (picture.bJpeg)
    {
        written = output.AddChunk(tag, kPictureStorageJpeg | low16, picture.bytes);
    }
    else
    {
        const _ZQImage& image = picture.decoded.image;
        // The size comes from the pitch, not from width times pixel size, so padding at the end of
        // a row is counted too.
        const size_t bytes = static_cast<size_t>(image.nPitch) * static_cast<size_t>(image.nHeight);
        written = output.AddRawPicture(tag, kPictureStorageRaw | low16, image.nWidth, image.nHeight,
                                       image.nFormat, image.pPixels, bytes);
    }
    CheckWritten(written, outPath);
}

void CheckWritten(bool written, const std::string& path)
{
    if (!written)
        throw CToolError(path,
                         std::string("cannot write: ") + (errno ? std::strerror(errno) : "chunk too large"));
}

void WriteChunkFile(const std::string& path, const char* tag,
                    const std::function<void(CChunkFileOutput&)>& write)
{
    COutputFile file(path);
    file.Create();
    CChunkFileOutput output(file.Stream());
    CheckWritten(output.Begin(tag), path);
    write(output);
    CheckWritten(output.Finish(), path);
    file.Commit();
}
