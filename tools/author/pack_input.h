// Inputs shared by the pack commands: pictures given on the command line,
// and writing a chunk file under a temporary name.
#pragma once

#include "content/chunk_file_output.h"
#include "tools/common/output_file.h"
#include "tools/common/picture_codec.h"

#include <functional>
#include <string>

// A picture file as given: its bytes, whether they are a JPEG file to embed
// unchanged (one stored upright), and its decoding by the player's picture
// loader turned upright by its EXIF orientation.
struct CInputPicture
{
    std::string strPath;
    ByteBuffer bytes;
    bool bJpeg = false;
    CPicture decoded;
};

// Reads and decodes a JPEG, PNG or BMP file. Throws CToolError.
void LoadInputPicture(const std::string& path, CInputPicture* picture);

// Writes a picture chunk: JPEG bytes as they are when the input is a JPEG
// file, else the decoded pixels raw (so alpha is kept). low16 goes into
// bits 15-0 of the info word.
void AddPictureChunk(CChunkFileOutput& output, const char* tag, const CInputPicture& picture, DWORD low16,
                     const std::string& outPath);

// Writes a chunk file of tag to path: write adds the chunks; the file only
// appears at path when everything was written. Throws CToolError.
void WriteChunkFile(const std::string& path, const char* tag,
                    const std::function<void(CChunkFileOutput&)>& write);

// Throws CToolError for path when a chunk could not be written.
void CheckWritten(bool written, const std::string& path);
