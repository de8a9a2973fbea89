// cameo-tool info: what each file holds and what the player's loaders make
// of it, as one JSON document.
#include "content/chunk_file.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/tool_error.h"
#include "tools/inspect/info_sections.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{

// Gives no size for a path that cannot be examined or is not a regular file, because st_size of a
// pipe or device does not tell how much it holds.
std::optional<uint64_t> FileSize(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

// How a picture chunk stores its picture, told by its info word's top
// bits; null for chunks that hold no picture.
const char* PictureStorageName(PresentationKind kind, const ChunkEntry& entry)
{
    static const char* const kScriptPictureTags[] = {"smp"};
    // A mask chunk counts as a picture whatever the file's kind. The tag lists below add the other
    // picture chunks, chosen by kind because the tags of models and scripts differ.
    bool picture = entry.bMask;
    if (kind == PresentationKind::Model)
    {
        for (const char* tag : kModelPictureTags)
            picture = picture || ChunkTagIs(entry.szTag, tag);
    }
    else if (kind == PresentationKind::Script)
    {
        for (const char* tag : kScriptPictureTags)
            picture = picture || ChunkTagIs(entry.szTag, tag);
    }
    if (!picture)
        return nullptr;
    switch (entry.dwInfo & kPictureStorageMask)
    {
    case kPictureStorageJpeg:
        return "jpeg";
    case kPictureStorageRaw:
        return "raw";
    // Storage bits that match neither form give null, the same answer as for a chunk without a
    // picture.
    default:
        return nullptr;
    }
}

void WriteChunks(CJsonWriter& json, const CPresentationFile& file)
{
    json.Key("chunks");
    json.BeginArray();
    for (const ChunkEntry& entry : file.Chunks())
    {
        json.BeginObject();
        json.Key("tag");
        // The tag is a fixed field that may fill its whole width without a NUL, so strnlen bounds
        // the length by the field's size.
        json.String(std::string_view(entry.szTag, strnlen(entry.szTag, sizeof(entry.szTag))));
        json.Key("info");
        json.UInt(entry.dwInfo);
        json.Key("size");
        json.UInt(entry.dwSize);
        json.Key("offset");
        json.UInt(entry.nOffset);
        json.Key("mask");
        json.Bool(entry.bMask);
        json.Key("storage");
        if (const char* storage = PictureStorageName(file.Kind(), entry))
            json.String(storage);
        else
            json.Null();
        json.EndObject();
    }
    json.EndArray();
}

// Null for an unknown kind, which the caller writes as a JSON null.
const char* KindName(PresentationKind kind)
{
    switch (kind)
    {
    case PresentationKind::Model:
        return "model";
    case PresentationKind::Script:
        return "script";
    case PresentationKind::Unknown:
        break;
    }
    return nullptr;
}

// Also called for a file that failed to load: path, kind, tag, size and chunks are still written,
// while the model and script sections need a loaded file.
void WriteFile(CJsonWriter& json, const CPresentationFile& file)
{
    const bool script = file.Loaded() && file.Kind() == PresentationKind::Script;
    const std::optional<uint64_t> size = FileSize(file.Path());
    std::optional<double> duration;
    if (script)
        duration = VoiceDuration(file);
    std::optional<uint64_t> bitRate;
    // The rate of the whole file over the length of its voice: 40000 bytes lasting 20 seconds give
    // 40000 * 8 / 20 = 16000 bits per second. The test for a duration above zero rules out a
    // missing one and a division by zero, so the fallback of 1 is not reached.
    if (size && duration.value_or(0) > 0)
        bitRate =
            static_cast<uint64_t>(std::llround(static_cast<double>(*size) * 8.0 / duration.value_or(1)));

    json.BeginObject();
    json.Key("path");
    json.String(file.Path());
    json.Key("kind");
    if (const char* kind = KindName(file.Kind()))
        json.String(kind);
    else
        json.Null();
    json.Key("tag");
    json.String(file.Tag());
    json.Key("size");
    WriteOptional(json, size);
    json.Key("duration");
    WriteOptional(json, duration);
    json.Key("bit_rate");
    WriteOptional(json, bitRate);
    json.Key("chunk_count");
    json.Int(file.HeaderChunkCount());
    WriteChunks(json, file);
    if (file.Loaded() && file.Kind() == PresentationKind::Model)
        WriteModelSection(json, file.Model());
    if (script)
        WriteScriptSection(json, file);
    json.Key("error");
    // An empty error text means the load went well and is written as null.
    if (file.Error().empty())
        json.Null();
    else
        json.String(file.Error());
    json.EndObject();
}

} // namespace

// Writes the value alone, so the caller must have written its key first. Null keeps an unknown
// value distinct from a real 0.
void WriteOptional(CJsonWriter& json, const std::optional<double>& value)
{
    if (value)
        json.Double(*value);
    else
        json.Null();
}

void WriteOptional(CJsonWriter& json, const std::optional<uint64_t>& value)
{
    if (value)
        json.UInt(*value);
    else
        json.Null();
}

// The document is built in memory and printed once after the last file, while errors go out
// through ReportToolError as they occur. One failed file makes the exit status a failure but does
// not stop the others.
int RunInfoCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {});
    if (PrintHelpIfAsked(parsed, "info"))
        return kExitSuccess;
    if (parsed.Operands().empty())
        throw CUsageError("info needs at least one FILE");

    CJsonWriter json;
    json.BeginObject();
    json.Key("files");
    json.BeginArray();
    int status = kExitSuccess;
    for (const std::string& path : parsed.Operands())
    {
        // A new object for each path, so nothing of one file's content carries over into the next
        // entry.
        CPresentationFile file;
        if (!file.Load(path))
        {
            ReportToolError(CToolError(path, file.Error()));
            status = kExitFailure;
        }
        // Outside the failure branch on purpose: a failed file gets its entry too, so the array
        // matches the operands one for one and in order.
        WriteFile(json, file);
    }
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
    return status;
}
