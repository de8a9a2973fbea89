// The kinds of chunk file, told by the tag of the file header, and the one
// way every reader opens a chunk file of the kinds it takes: the model and
// script loaders and the tool's file listing.
#pragma once

#include "content/chunk_file.h"

#include <initializer_list>
#include <optional>
#include <string>

enum class ChunkFileKind
{
    Model,  // file tag "xm0"
    Script, // file tag "xs0"
};

// Opens path with file.OpenForRead and checks that its tag (in any case)
// names one of kinds. The kind found, or nothing with *pWhy set to the
// open's failure or to why the file is not of those kinds: "too short for a
// model file", "not a script file (file tag "abc")", "not a model or script
// file".
std::optional<ChunkFileKind> OpenChunkFileOfKind(CChunkFile& file, const char* path,
                                                 std::initializer_list<ChunkFileKind> kinds,
                                                 std::string* pWhy);

// How the loader of a file of kind reads a chunk tagged tag as a picture;
// nothing for a chunk it does not read as one.
std::optional<PictureRead> PictureReadOf(ChunkFileKind kind, const char (&tag)[4]);
