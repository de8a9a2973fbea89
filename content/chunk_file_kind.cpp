/*
 * Recognises a chunk file by comparing its header tag with one fixed tag per kind, and decides
 * from a chunk's tag how its picture may be stored. An open yields either the kind found or a
 * reason written for the caller, never both. The picture rules depend on the file kind as well as
 * the tag, so "smp" is a picture in a script but not in a model.
 */
#include "content/chunk_file_kind.h"

#include <strings.h>

namespace
{

const char* FileTag(ChunkFileKind kind)
{
    return kind == ChunkFileKind::Model ? "xm0" : "xs0";
}

const char* KindName(ChunkFileKind kind)
{
    return kind == ChunkFileKind::Model ? "model" : "script";
}

// "model", "script" or "model or script".
std::string KindNames(std::initializer_list<ChunkFileKind> kinds)
{
    std::string names;
    for (const ChunkFileKind kind : kinds)
        names += (names.empty() ? "" : " or ") + std::string(KindName(kind));
    return names;
}

} // namespace

std::optional<ChunkFileKind> OpenChunkFileOfKind(CChunkFile& file, const char* path,
                                                 std::initializer_list<ChunkFileKind> kinds,
                                                 std::string* pWhy)
{
    if (!file.OpenForRead(path))
    {
        *pWhy = file.GetFailure();
        return std::nullopt;
    }
    const std::string tag = file.GetTag();
    for (const ChunkFileKind kind : kinds)
    {
        // Case is ignored, so a header tagged "XM0" still opens as a model.
        if (::strcasecmp(tag.c_str(), FileTag(kind)) == 0)
            return kind;
    }
    const std::string names = KindNames(kinds);
    // Length is tested before the tag, so a short file is reported as short whatever its tag
    // holds.
    if (file.IsShorterThanHeader())
        *pWhy = "too short for a " + names + " file";
    else if (tag.empty())
        *pWhy = "not a " + names + " file";
    else
        *pWhy = "not a " + names + " file (file tag \"" + tag + "\")";
    return std::nullopt;
}

std::optional<PictureRead> PictureReadOf(ChunkFileKind kind, const char (&tag)[4])
{
    if (kind == ChunkFileKind::Model)
    {
        if (ChunkTagIs(tag, "for") || ChunkTagIs(tag, "msk") || ChunkTagIs(tag, "bak"))
            return PictureRead::JpegOnly;
        if (ChunkTagIs(tag, "eye") || ChunkTagIs(tag, "tee") || ChunkTagIs(tag, "ton"))
            return PictureRead::RawOrJpeg;
        return std::nullopt;
    }
    if (ChunkTagIs(tag, "smp"))
        return PictureRead::RawOrJpeg;
    return std::nullopt;
}
