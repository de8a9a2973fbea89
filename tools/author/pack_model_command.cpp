// cameo-tool pack-model: a character model file from pictures and text.
#include "common/escaped_text.h"
#include "common/little_endian.h"
#include "content/chunk_file.h"
#include "content/face_model.h"
#include "content/model_loader.h"
#include "render/face_rig.h"
#include "tools/author/face_landmarks.h"
#include "tools/author/face_picture.h"
#include "tools/author/landmark_file.h"
#include "tools/author/model_copy.h"
#include "tools/author/pack_input.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/number_text.h"
#include "tools/common/output_file.h"
#include "tools/common/presentation_file.h"
#include "tools/common/tool_error.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace
{

// The room for points in one record. A longer list is refused, since its points would be stored
// past the record's end.
constexpr int kMaxControlPoints = kControlPointCount + kExtraPointCount;
// Layout of the 16-bit control-point record of a "ctl" chunk.
constexpr size_t kCtlBoxesOffset = 4;
constexpr size_t kCtlPointsOffset = 28;
// Two 16-bit numbers, x then y: point 3 starts at byte 28 + 3 * 4 = 40.
constexpr size_t kCtlPointBytes = 4;
// The boxes fill bytes 4 to 27, 24 bytes or three groups of four 16-bit values. The two asserts
// tie the offsets to the struct's box field and to the full record size, so a constant changed
// alone stops the build.
static_assert(kCtlPointsOffset - kCtlBoxesOffset == sizeof(_VXPCControlPoint::boxes));
static_assert(kCtlPointsOffset + kMaxControlPoints * kCtlPointBytes == kCtlRecordBytes);
// Each box group as the player resets it: 0, 0, 255, 255.
constexpr int16_t kDefaultBox[4] = {0, 0, 255, 255};
// A foreground larger than this costs more to draw than any display needs.
constexpr double kLargeForegroundPixels = 2.0e6;
// The value of --landmarks that finds them in the foreground.
constexpr const char* kAutoLandmarks = "auto";
// The options that give a model's pictures and records, which --from keeps.
constexpr const char* kPackedInputs[] = {"--foreground", "--mask",           "--background", "--eye",
                                         "--teeth",      "--control-points", "--tongue",     "--attributes"};

// Builds the whole "ctl" record from a text file of points, one "x y" per line, in file order. The
// record has a fixed size whatever the number of lines. A file with no number lines is accepted
// and gives the default boxes with the points at (0, 0).
ByteBuffer ReadControlPoints(const std::string& path)
{
    // Zero filling matters: bytes 0 to 3 are not written below, and points beyond the end of the
    // list keep these zeros.
    ByteBuffer record(kCtlRecordBytes, 0);
    for (int group = 0; group < kControlBoxCount; ++group)
    {
        // Groups are 8 bytes apart and values 2 bytes apart: value 2 of group 1 goes to byte 4 + 8
        // + 4 = 16 and is 255.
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
        // The range passed is that of int16, so the cast to unsigned keeps the two's complement
        // bits: -2 is stored as 0xFFFE.
        StoreLE16(point, static_cast<uint16_t>(
                             CheckRange(path, line.nLine, "x", line.values[0], INT16_MIN, INT16_MAX)));
        StoreLE16(point + 2, static_cast<uint16_t>(
                                 CheckRange(path, line.nLine, "y", line.values[1], INT16_MIN, INT16_MAX)));
    }
    // The first 68 are the face's landmarks; a shorter list leaves the rest
    // at (0, 0), which the rig then takes for a face drawn wrongly.
    if (!lines.empty() && lines.size() < static_cast<size_t>(kLandmarkCount))
        throw CUsageError(path + ": " + std::to_string(lines.size()) + " control points; the first " +
                          std::to_string(kLandmarkCount) + " are the face's landmarks, so " +
                          std::to_string(static_cast<size_t>(kLandmarkCount) - lines.size()) +
                          " are missing");
    return record;
}

// Joins the numbers of the whole file into one run of 32-bit words; line breaks carry no meaning
// here. Fewer words than the model holds are accepted and give a shorter chunk.
ByteBuffer ReadAttributes(const std::string& path)
{
    ByteBuffer words;
    for (const NumberLine& line : ReadNumberLines(path))
    {
        for (int64_t value : line.values)
        {
            // Tested before a word is added and in bytes, not words. A list that exactly fills the
            // attributes passes; the next number is the one refused.
            if (words.size() >= sizeof(FaceModel::attributes))
                throw CUsageError(path + ": more than " + std::to_string(kAttributeWords) +
                                  " attribute words");
            // The range spans both signed and unsigned 32-bit numbers, so a word may be written
            // either way: -1 and 4294967295 both store 0xFFFFFFFF.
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
    // Pixels are taken as one unbroken run, pixel i at i * step with no use of the pitch, so the
    // picture's rows must follow one another without padding.
    const size_t count = static_cast<size_t>(picture.nWidth) * static_cast<size_t>(picture.nHeight);
    const size_t step = picture.nBytesPerPixel;
    const bool alpha = picture.nFormat == kZQFormatBGRA;
    ByteBuffer levels(count);
    for (size_t i = 0; i < count; ++i)
    {
        const BYTE* pixel = picture.pPixels + i * step;
        // Adding 127 before dividing by 255 rounds to the nearest level: level 200 at alpha 128
        // gives (25600 + 127) / 255 = 100, and 255 at alpha 255 stays 255.
        levels[i] = alpha ? static_cast<uint8_t>((pixel[0] * pixel[3] + 127) / 255) : pixel[0];
    }
    return levels;
}

// The foreground's alpha as mask levels.
ByteBuffer AlphaLevels(const _ZQImage& picture)
{
    // Reads byte 3 of each pixel without looking at the format, so the caller must pass a BGRA
    // picture; with three bytes per pixel the byte would belong to the next pixel. Rows must be
    // unpadded, as in MaskLevels.
    const size_t count = static_cast<size_t>(picture.nWidth) * static_cast<size_t>(picture.nHeight);
    ByteBuffer levels(count);
    for (size_t i = 0; i < count; ++i)
        levels[i] = picture.pPixels[i * picture.nBytesPerPixel + 3];
    return levels;
}

// levels must hold one byte per pixel, width times height, row after row. path serves only to name
// the file in the error; picture gives just the size.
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
    // bJpeg is false for a JPEG that loading had to turn, so such a file is encoded afresh from
    // its upright pixels and does not go in sideways.
    ByteBuffer jpeg = EncodeJpeg(picture.decoded.image, kPictureJpegQuality);
    if (jpeg.empty())
        throw CToolError(picture.strPath, "cannot encode the picture as JPEG");
    return jpeg;
}

// The "ctf" record of landmarks that fit the foreground and rig it.
_VXPCControlPoint LandmarkRecord(const LandmarkSet& landmarks, const _ZQImage& face, const std::string& path)
{
    // Two checks with different scope: first the points as given are held against the picture's
    // size, then the finished record is tested for whether the rig can use it. Both helpers answer
    // with a text, and an empty one means no objection.
    if (const std::string outside = FindPointOutside(landmarks, face.nWidth, face.nHeight); !outside.empty())
        throw CToolError(path, outside);
    const _VXPCControlPoint record = LandmarkControlPoints(landmarks);
    if (const std::string problem = FindControlPointProblem(record, face.nWidth, face.nHeight);
        !problem.empty())
        throw CToolError(path, "the landmarks cannot rig the face: " + problem);
    return record;
}

// The "ctf" payload is the struct just as it lies in memory, so its member layout and the
// machine's byte order become the file's. ReadControlPoints differs: it places each 16-bit number
// itself.
ByteBuffer RecordBytes(const _VXPCControlPoint& record)
{
    ByteBuffer bytes(sizeof(record));
    std::memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

// Warns and lets the packing go on; nothing is scaled. Exactly 2000000 pixels, such as 1600x1250,
// passes in silence, while 2000x1500 is reported as 3.0 megapixels.
void WarnIfLarge(const _ZQImage& face, const std::string& path)
{
    // Multiplied as doubles, since the product of two large int sizes could overflow.
    const double pixels = static_cast<double>(face.nWidth) * static_cast<double>(face.nHeight);
    if (pixels <= kLargeForegroundPixels)
        return;
    std::fprintf(
        stderr,
        "cameo-tool: %s: warning: the foreground is %dx%d (%.1f megapixels); frames over 2 megapixels "
        "cost more than any display needs: scale the photo down first (for example convert PHOTO "
        "-resize 2000000@ SMALLER.jpg) and find its landmarks on the scaled picture\n",
        EscapeControlCharacters(path).c_str(), face.nWidth, face.nHeight, pixels / 1.0e6);
}

// The landmarks --landmarks names: a landmark file, or those found in the
// face picture when it says auto.
LandmarkSet FaceLandmarks(const std::optional<LandmarkSet>& fromFile, const _ZQImage& face,
                          FaceLandmarkOptions options, const std::string& facePath)
{
    if (fromFile)
        return *fromFile;
    // options is this function's own copy, so naming the picture here does not alter the options
    // the caller holds.
    options.strPictureName = facePath;
    return FindFaceLandmarks(face, options).landmarks;
}

// pack-model --from: the model's chunks kept, its control points replaced
// by the landmarks given or found in its foreground.
int PackModelFrom(const CCommandArgs& parsed, const std::string& from, const std::string& out,
                  const std::optional<LandmarkSet>& fromFile, const FaceLandmarkOptions& options)
{
    // These options are refused and not silently ignored, because the pictures and records come
    // from the loaded model and a value given here would have no effect.
    for (const char* option : kPackedInputs)
    {
        if (parsed.Value(option))
            throw CUsageError(std::string("--from keeps the model's pictures and records; ") + option +
                              " cannot go with it");
    }
    const std::string* landmarkPath = parsed.Value("--landmarks");
    if (!landmarkPath)
        throw CUsageError("--from needs --landmarks auto or --landmarks FILE");
    CPresentationFile model;
    if (!model.Load(from))
        throw CToolError(from, model.Error());
    if (model.Kind() != PresentationKind::Model)
        throw CToolError(from, "not a model file");
    const _ZQImage* face = model.Model().pForeground;
    // Tested before the pointer is dereferenced below; both the landmark search and the checks of
    // the landmarks need the foreground's size.
    if (!PictureUsable(face))
        throw CToolError(from, "the model has no foreground picture");
    WarnIfLarge(*face, from);
    const LandmarkSet landmarks = FaceLandmarks(fromFile, *face, options, from);
    // Errors name the source of the points: the landmark file when one was parsed, otherwise the
    // model whose foreground was searched.
    _VXPCControlPoint record = LandmarkRecord(landmarks, *face, fromFile ? *landmarkPath : from);
    // The boxes are the model's own, whatever layout its points followed.
    std::memcpy(record.boxes, model.Model().ctrlPoints.boxes, sizeof(record.boxes));
    WriteModelWithControlPoints(model, record, out);
    return kExitSuccess;
}

// Null means the option was not given. A picture that cannot be read throws instead, so a pointer
// that is not null holds a decoded picture.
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

// Settles the command line first, then the text inputs, then the pictures and their encoding, and
// opens the output last, so a mistake in an input is reported before an output file is created.
// With --from the work branches off early to PackModelFrom and none of the picture options apply.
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
                                     {"--face", false},
                                     {"--landmark-model", false},
                                     {"--from", false},
                                     {"--attributes", false}});
    if (PrintHelpIfAsked(parsed, "pack-model"))
        return kExitSuccess;
    if (!parsed.Operands().empty())
        throw CUsageError("pack-model takes no operands (unexpected " + parsed.Operands().front() + ")");
    const std::string* out = parsed.Value("-o");
    if (!out)
        throw CUsageError("pack-model needs -o OUT");
    RefuseTerminalOutput(*out);
    // The output path is compared with the other arguments before an input is read; out itself is
    // left out of the list, or it would clash with itself.
    RefuseOutputOverInput(*out, parsed.ArgumentsBut(out));
    const std::string* landmarkPath = parsed.Value("--landmarks");
    // A landmark file really named auto is given as ./auto.
    const bool autoLandmarks = landmarkPath && *landmarkPath == kAutoLandmarks;
    if ((parsed.Value("--face") || parsed.Value("--landmark-model")) && !autoLandmarks)
        throw CUsageError("--face and --landmark-model go with --landmarks auto");
    const FaceLandmarkOptions faceOptions = FaceOptionsFrom(parsed);
    std::optional<LandmarkSet> fileLandmarks;
    // Parsed ahead of the --from branch because both ways of packing use it. For auto it stays
    // unset, and FaceLandmarks takes that as the order to search the picture.
    if (landmarkPath && !autoLandmarks)
        fileLandmarks = ParseLandmarks(ReadTextFile(*landmarkPath), *landmarkPath);
    if (const std::string* from = parsed.Value("--from"))
        return PackModelFrom(parsed, *from, *out, fileLandmarks, faceOptions);
    // Needed only past the --from branch, where the foreground comes from the model. Below this
    // check the foreground pointer can be used without a null test.
    if (!parsed.Value("--foreground"))
        throw CUsageError("pack-model needs --foreground");

    // Text inputs first: their mistakes are usage errors, found before any
    // picture is decoded.
    if (landmarkPath && parsed.Value("--control-points"))
        throw CUsageError("--landmarks and --control-points both give the control points; give one");
    std::optional<ByteBuffer> controlPoints;
    if (const std::string* path = parsed.Value("--control-points"))
        controlPoints = ReadControlPoints(*path);
    // Unset and empty differ: without --attributes no "att" chunk is written, while a file without
    // numbers still adds one with no data.
    std::optional<ByteBuffer> attributes;
    if (const std::string* path = parsed.Value("--attributes"))
        attributes = ReadAttributes(*path);

    const std::unique_ptr<CInputPicture> foreground = OptionalPicture(parsed, "--foreground");
    const std::unique_ptr<CInputPicture> mask = OptionalPicture(parsed, "--mask");
    const std::unique_ptr<CInputPicture> background = OptionalPicture(parsed, "--background");
    const std::unique_ptr<CInputPicture> eye = OptionalPicture(parsed, "--eye");
    const std::unique_ptr<CInputPicture> teeth = OptionalPicture(parsed, "--teeth");
    const std::unique_ptr<CInputPicture> tongue = OptionalPicture(parsed, "--tongue");

    // Refers into the picture that foreground owns, which lives until the function returns, after
    // the file is written.
    const _ZQImage& face = foreground->decoded.image;
    WarnIfLarge(face, foreground->strPath);
    // Each of the three branches below fills this, so a model packed here gets a mask. A mask
    // given by option goes first, and the foreground's own alpha is then not used.
    std::optional<ByteBuffer> maskJpeg;
    if (mask)
    {
        const _ZQImage& levels = mask->decoded.image;
        // Mask and foreground are paired pixel by pixel, so their sizes must agree. The decoded,
        // upright sizes are compared: a sideways photo of 400x300 pixels counts as 300x400.
        if (levels.nWidth != face.nWidth || levels.nHeight != face.nHeight)
            throw CToolError(mask->strPath, "the mask is " + std::to_string(levels.nWidth) + "x" +
                                                std::to_string(levels.nHeight) + ", the foreground " +
                                                std::to_string(face.nWidth) + "x" +
                                                std::to_string(face.nHeight));
        // An upright JPEG mask is embedded byte for byte, which spares it a second lossy encoding.
        // Other masks are reduced to one level per pixel first.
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
    if (landmarkPath)
    {
        // The landmarks are looked for in the upright pixels, the same orientation that the
        // embedded foreground has, so their coordinates fit the packed picture.
        const LandmarkSet landmarks = FaceLandmarks(fileLandmarks, face, faceOptions, foreground->strPath);
        landmarkRecord =
            RecordBytes(LandmarkRecord(landmarks, face, autoLandmarks ? foreground->strPath : *landmarkPath));
    }
    // The foreground and background slots take JPEG alone, hence SlotJpeg. Eye, teeth and tongue
    // go through AddPictureChunk and may stay raw, which keeps their alpha.
    const ByteBuffer faceJpeg = SlotJpeg(*foreground);
    const std::optional<ByteBuffer> backgroundJpeg =
        background ? std::optional<ByteBuffer>(SlotJpeg(*background)) : std::nullopt;

    // The encoding is done by now, and the callback just appends chunks. It captures locals by
    // reference, which is sound because WriteChunkFile runs it before returning.
    WriteChunkFile(*out, "xm0",
                   [&](CChunkFileOutput& output)
                   {
                       CheckWritten(output.AddChunk("for", kPictureStorageJpeg, faceJpeg), *out);
                       if (maskJpeg)
                           CheckWritten(output.AddChunk("msk", kPictureStorageJpeg, *maskJpeg), *out);
                       if (backgroundJpeg)
                           CheckWritten(output.AddChunk("bak", kPictureStorageJpeg, *backgroundJpeg), *out);
                       // These pictures need no number, so the low 16 bits of their info word are
                       // 0.
                       if (eye)
                           AddPictureChunk(output, "eye", *eye, 0, *out);
                       if (teeth)
                           AddPictureChunk(output, "tee", *teeth, 0, *out);
                       if (tongue)
                           AddPictureChunk(output, "ton", *tongue, 0, *out);
                       // At most one of "ctl" and "ctf" is written, since --landmarks together
                       // with --control-points was refused above.
                       if (controlPoints)
                           CheckWritten(output.AddChunk("ctl", 0, *controlPoints), *out);
                       if (landmarkRecord)
                           CheckWritten(output.AddChunk("ctf", 0, *landmarkRecord), *out);
                       if (attributes)
                           CheckWritten(output.AddChunk("att", 0, *attributes), *out);
                   });
    return kExitSuccess;
}
