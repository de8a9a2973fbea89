// The kinds of chunk file, told by the tag of the file header, and the one
// way every reader opens a chunk file of the kinds it takes: the model and
// script loaders and the tool's file listing.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

class CChunkFile;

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
