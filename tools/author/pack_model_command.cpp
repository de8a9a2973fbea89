// cameo-tool pack-model: a character model file from pictures and text.
#include "common/little_endian.h"
#include "content/chunk_file.h"
#include "content/face_model.h"
#include "content/model_loader.h"
#include "render/face_rig.h"
#include "tools/author/landmark_file.h"
#include "tools/author/pack_input.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/number_text.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace
{

constexpr int kMaxControlPoints = kControlPointCount + kExtraPointCount;
// Layout of the 16-bit control-point record of a "ctl" chunk.
constexpr size_t kCtlBoxesOffset = 4;
constexpr size_t kCtlPointsOffset = 28;
constexpr size_t kCtlPointBytes = 4;
static_assert(kCtlPointsOffset - kCtlBoxesOffset == sizeof(_VXPCControlPoint::boxes));
static_assert(kCtlPointsOffset + kMaxControlPoints * kCtlPointBytes == kCtlRecordBytes);
// Each box group as the player resets it: 0, 0, 255, 255.
constexpr int16_t kDefaultBox[4] = {0, 0, 255, 255};

ByteBuffer ReadControlPoints(const std::string& path)
{
    ByteBuffer record(kCtlRecordBytes, 0);
    for (int group = 0; group < kControlBoxCount; ++group)
    {
        for (int i = 0; i < 4; ++i)
            StoreLE16(record.data() + kCtlBoxesOffset + 8 * group + 2 * i,
                      static_cast<uint16_t>(kDefaultBox[i]));
    }
    const std::vector<NumberLine> lines = ReadNumberLines(path);
    if (lines.size() > static_cast<size_t>(kMaxControlPoints))
        throw CUsageError(path + ": " + std::to_string(lines.size()) + " control points, at most " +
                          std::to_string(kMaxControlPoints));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const NumberLine& line = lines[i];
        if (line.values.size() != 2)
            throw CUsageError(path + ":" + std::to_string(line.nLine) +
                              ": a control point is two numbers, x y");
        // The 244 points and the two further points follow one another.
        BYTE* point = record.data() + kCtlPointsOffset + i * kCtlPointBytes;
        StoreLE16(point, static_cast<uint16_t>(
                             CheckRange(path, line.nLine, "x", line.values[0], INT16_MIN, INT16_MAX)));
        StoreLE16(point + 2, static_cast<uint16_t>(
                                 CheckRange(path, line.nLine, "y", line.values[1], INT16_MIN, INT16_MAX)));
    }
    return record;
}

ByteBuffer ReadAttributes(const std::string& path)
{
    ByteBuffer words;
    for (const NumberLine& line : ReadNumberLines(path))
    {
        for (int64_t value : line.values)
        {
            if (words.size() >= sizeof(FaceModel::attributes))
                throw CUsageError(path + ": more than " + std::to_string(kAttributeWords) +
                                  " attribute words");
            const int64_t word = CheckRange(path, line.nLine, "attribute", value, INT32_MIN, UINT32_MAX);
            const size_t at = words.size();
            words.resize(at + 4);
            StoreLE32(words.data() + at, static_cast<uint32_t>(word));
        }
    }
    return words;
}

// The mask's level of each pixel: its first channel, the byte the player
// takes as alpha, scaled by the picture's own alpha when it has one, so a
// transparent pixel is never opaque.
ByteBuffer MaskLevels(const _ZQImage& picture)
{
    const size_t count = static_cast<size_t>(picture.nWidth) * static_cast<size_t>(picture.nHeight);
    const size_t step = picture.nBytesPerPixel;
    const bool alpha = picture.nFormat == kZQFormatBGRA;
    ByteBuffer levels(count);
    for (size_t i = 0; i < count; ++i)
    {
        const BYTE* pixel = picture.pPixels + i * step;
        levels[i] = alpha ? static_cast<uint8_t>((pixel[0] * pixel[3] + 127) / 255) : pixel[0];
    }
    return levels;
}

// The foreground's alpha as mask levels.
ByteBuffer AlphaLevels(const _ZQImage& picture)
{
    const size_t count = static_cast<size_t>(picture.nWidth) * static_cast<size_t>(picture.nHeight);
    ByteBuffer levels(count);
    for (size_t i = 0; i < count; ++i)
        levels[i] = picture.pPixels[i * picture.nBytesPerPixel + 3];
    return levels;
}

ByteBuffer MaskJpeg(const _ZQImage& picture, const ByteBuffer& levels, const std::string& path)
{
    ByteBuffer jpeg = EncodeGreyJpeg(picture.nWidth, picture.nHeight, levels.data(), kMaskJpegQuality);
    if (jpeg.empty())
        throw CToolError(path, "cannot encode the mask as JPEG");
    return jpeg;
}

// The JPEG a JPEG-only slot embeds: the file itself, or the picture encoded.
ByteBuffer SlotJpeg(const CInputPicture& picture)
{
    if (picture.bJpeg)
        return picture.bytes;
    ByteBuffer jpeg = EncodeJpeg(picture.decoded.image, kPictureJpegQuality);
    if (jpeg.empty())
        throw CToolError(picture.strPath, "cannot encode the picture as JPEG");
    return jpeg;
}

// The "ctf" record of landmarks that fit the foreground and rig it.
ByteBuffer LandmarkRecord(const LandmarkSet& landmarks, const _ZQImage& face, const std::string& path)
{
    if (const std::string outside = FindPointOutside(landmarks, face.nWidth, face.nHeight); !outside.empty())
        throw CToolError(path, outside);
    const _VXPCControlPoint record = LandmarkControlPoints(landmarks);
    if (const std::string problem = FindControlPointProblem(record, face.nWidth, face.nHeight);
        !problem.empty())
        throw CToolError(path, "the landmarks cannot rig the face: " + problem);
    ByteBuffer bytes(sizeof(record));
    std::memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

std::unique_ptr<CInputPicture> OptionalPicture(const CCommandArgs& parsed, const char* option)
{
    const std::string* path = parsed.Value(option);
    if (!path)
        return nullptr;
    auto picture = std::make_unique<CInputPicture>();
    LoadInputPicture(*path, picture.get());
    return picture;
}

} // namespace

int RunPackModelCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {{"-o", false},
                                     {"--foreground", false},
                                     {"--mask", false},
                                     {"--background", false},
                                     {"--eye", false},
                                     {"--teeth", false},
                                     {"--tongue", false},
                                     {"--control-points", false},
                                     {"--landmarks", false},
                                     {"--attributes", false}});
    if (PrintHelpIfAsked(parsed, "pack-model"))
        return kExitSuccess;
    if (!parsed.Operands().empty())
        throw CUsageError("pack-model takes no operands (unexpected " + parsed.Operands().front() + ")");
    const std::string* out = parsed.Value("-o");
    if (!out)
        throw CUsageError("pack-model needs -o OUT");
    RefuseTerminalOutput(*out);
    if (!parsed.Value("--foreground"))
        throw CUsageError("pack-model needs --foreground");

    // Text inputs first: their mistakes are usage errors, found before any
    // picture is decoded.
    std::optional<ByteBuffer> controlPoints;
    if (const std::string* path = parsed.Value("--control-points"))
        controlPoints = ReadControlPoints(*path);
    std::optional<ByteBuffer> attributes;
    if (const std::string* path = parsed.Value("--attributes"))
        attributes = ReadAttributes(*path);
    const std::string* landmarkPath = parsed.Value("--landmarks");
    if (landmarkPath && controlPoints)
        throw CUsageError("--landmarks and --control-points both give the control points; give one");
    std::optional<LandmarkSet> landmarks;
    if (landmarkPath)
    {
        landmarks = ParseLandmarks(ReadTextFile(*landmarkPath), *landmarkPath);
    }

    const std::unique_ptr<CInputPicture> foreground = OptionalPicture(parsed, "--foreground");
    const std::unique_ptr<CInputPicture> mask = OptionalPicture(parsed, "--mask");
    const std::unique_ptr<CInputPicture> background = OptionalPicture(parsed, "--background");
    const std::unique_ptr<CInputPicture> eye = OptionalPicture(parsed, "--eye");
    const std::unique_ptr<CInputPicture> teeth = OptionalPicture(parsed, "--teeth");
    const std::unique_ptr<CInputPicture> tongue = OptionalPicture(parsed, "--tongue");

    const _ZQImage& face = foreground->decoded.image;
    std::optional<ByteBuffer> maskJpeg;
    if (mask)
    {
        const _ZQImage& levels = mask->decoded.image;
        if (levels.nWidth != face.nWidth || levels.nHeight != face.nHeight)
            throw CToolError(mask->strPath, "the mask is " + std::to_string(levels.nWidth) + "x" +
                                                std::to_string(levels.nHeight) + ", the foreground " +
                                                std::to_string(face.nWidth) + "x" +
                                                std::to_string(face.nHeight));
        maskJpeg = mask->bJpeg ? mask->bytes : MaskJpeg(levels, MaskLevels(levels), mask->strPath);
    }
    else if (face.nFormat == kZQFormatBGRA)
    {
        // A JPEG foreground loses its alpha; it becomes the mask instead.
        maskJpeg = MaskJpeg(face, AlphaLevels(face), foreground->strPath);
    }
    else
    {
        // The player takes a face without a mask as wholly transparent, so a
        // foreground with no alpha of its own is given an opaque mask.
        const ByteBuffer opaque(static_cast<size_t>(face.nWidth) * static_cast<size_t>(face.nHeight),
                                kOpaqueLevel);
        maskJpeg = MaskJpeg(face, opaque, foreground->strPath);
    }
    std::optional<ByteBuffer> landmarkRecord;
    if (landmarks)
        landmarkRecord = LandmarkRecord(*landmarks, face, *landmarkPath);
    const ByteBuffer faceJpeg = SlotJpeg(*foreground);
    const std::optional<ByteBuffer> backgroundJpeg =
        background ? std::optional<ByteBuffer>(SlotJpeg(*background)) : std::nullopt;

    WriteChunkFile(*out, "xm0",
                   [&](CChunkFileOutput& output)
                   {
                       CheckWritten(output.AddChunk("for", kPictureStorageJpeg, faceJpeg), *out);
                       if (maskJpeg)
                           CheckWritten(output.AddChunk("msk", kPictureStorageJpeg, *maskJpeg), *out);
                       if (backgroundJpeg)
                           CheckWritten(output.AddChunk("bak", kPictureStorageJpeg, *backgroundJpeg), *out);
                       if (eye)
                           AddPictureChunk(output, "eye", *eye, 0, *out);
                       if (teeth)
                           AddPictureChunk(output, "tee", *teeth, 0, *out);
                       if (tongue)
                           AddPictureChunk(output, "ton", *tongue, 0, *out);
                       if (controlPoints)
                           CheckWritten(output.AddChunk("ctl", 0, *controlPoints), *out);
                       if (landmarkRecord)
                           CheckWritten(output.AddChunk("ctf", 0, *landmarkRecord), *out);
                       if (attributes)
                           CheckWritten(output.AddChunk("att", 0, *attributes), *out);
                   });
    return kExitSuccess;
}
