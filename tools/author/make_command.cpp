// cameo-tool make: a photo and a voice (a recording, or a text to speak)
// made into a model and a script that open together, NAME.vxm and
// NAME.vxs, and optionally rendered as a movie.
#include "common/float_cast.h"
#include "image/zoom_resample.h"
#include "tools/author/face_picture.h"
#include "tools/author/landmark_writer.h"
#include "tools/author/speech_synthesis.h"
#include "tools/author/transcript_aligner.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/output_file.h"
#include "tools/common/picture_codec.h"
#include "tools/common/presentation_file.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{

// The largest model picture made unless --size asks otherwise.
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 1024;
// A crop keeps this many face heights of head, hair and shoulders.
constexpr double kCropFaceHeights = 4.0;
// The face's centre sits this many face heights above the crop's centre,
// so the chin and neck are in the picture.
constexpr double kFaceAboveCentre = 0.15;
// Below this many pixels a face rigs poorly.
constexpr int kSmallFacePixels = 64;

struct PictureSize
{
    int nWidth;
    int nHeight;
};

// A rectangle in photo pixels. CropAndScale does no bounds check of its own, so the rectangle must
// lie inside the photo, as CropAroundFace ensures.
struct Region
{
    int nLeft;
    int nTop;
    int nWidth;
    int nHeight;
};

// Reads the --size text, or gives the default size when text is null. The result is the box the
// picture must fit in, not its exact final size.
PictureSize ParseSize(const std::string* text)
{
    if (!text)
        return {kDefaultWidth, kDefaultHeight};
    int width = 0;
    int height = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "640x480" converts two fields and passes, "640x480p"
    // converts three and "640x" one, and both are refused.
    if (std::sscanf(text->c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 16 || height < 16 ||
        width > 8192 || height > 8192)
        throw CUsageError("--size takes WIDTHxHEIGHT, each from 16 to 8192 (got '" + *text + "')");
    return {width, height};
}

// The part of a width x height photo kept around face: the whole photo when
// it fits in size, else a crop of size's shape around the head.
Region CropAroundFace(int width, int height, const FaceBox& face, PictureSize size)
{
    if (width <= size.nWidth && height <= size.nHeight)
        return {0, 0, width, height};
    const double aspect = static_cast<double>(size.nWidth) / size.nHeight;
    // The crop is at least the target height and at least four face heights, but no taller than
    // the photo. With a 4000x3000 photo, a 1280x1024 size and a face 600 high, max(1024, 2400)
    // gives 2400, and the aspect of 1.25 makes the crop 3000 wide.
    double cropHeight =
        std::min<double>(height, std::max<double>(size.nHeight, face.nHeight * kCropFaceHeights));
    double cropWidth = cropHeight * aspect;
    // A photo too narrow for that width sets the width instead, and the height follows from the
    // aspect. If the photo above were 2000 wide, the crop would become 2000x1600.
    if (cropWidth > width)
    {
        cropWidth = width;
        cropHeight = std::min<double>(height, cropWidth / aspect);
    }
    const double centreX = face.nLeft + face.nWidth / 2.0;
    // Y grows downwards, so adding to it moves the crop's centre below the face's. A face with its
    // top at 900 and 600 high has its centre at 1200, and the crop's is at 1290.
    const double centreY = face.nTop + face.nHeight / 2.0 + kFaceAboveCentre * face.nHeight;
    const int w = std::max(1, TruncToInt32(cropWidth));
    const int h = std::max(1, TruncToInt32(cropHeight));
    // Clamping slides the crop back inside the photo when the face is near an edge, so the face
    // may end up off centre. The upper limits cannot be negative, because the crop was held to the
    // photo's width and height above.
    const int left = std::clamp(TruncToInt32(centreX - w / 2.0), 0, width - w);
    const int top = std::clamp(TruncToInt32(centreY - h / 2.0), 0, height - h);
    return {left, top, w, h};
}

// The region scaled to fit in size, keeping its shape.
PictureSize FitSize(const Region& region, PictureSize size)
{
    // The 1.0 means a small region is never enlarged. A 3000x2400 region in 1280x1024 gets a scale
    // of about 0.427 and becomes 1280x1024.
    const double scale = std::min({1.0, static_cast<double>(size.nWidth) / region.nWidth,
                                   static_cast<double>(size.nHeight) / region.nHeight});
    // Rounding could bring the short side of a very long, thin region to 0, so each side is kept
    // to at least 1 pixel.
    return {std::max(1, TruncToInt32(std::lround(region.nWidth * scale))),
            std::max(1, TruncToInt32(std::lround(region.nHeight * scale)))};
}

// The region of photo scaled to size, into out.
void CropAndScale(const _ZQImage& photo, const Region& region, PictureSize size, _ZQImage* out,
                  const std::string& name)
{
    const int channels = static_cast<int>(photo.nBytesPerPixel);
    if (!ImageAlloc(out, size.nWidth, size.nHeight, photo.nFormat))
        throw CToolError(name, "out of memory");
    // Points at the region's first pixel inside the photo. The rows still step by the photo's own
    // pitch, so the crop needs no copy before scaling.
    const unsigned char* from = photo.pPixels + static_cast<size_t>(region.nTop) * photo.nPitch +
                                static_cast<size_t>(region.nLeft) * static_cast<size_t>(channels);
    if (!ZoomResampleRows(region.nWidth, region.nHeight, channels, from, photo.nPitch, size.nWidth,
                          size.nHeight, out->pPixels, out->nPitch))
        throw CToolError(name, "cannot scale the photo");
}

// Takes landmarks found in the full photo to pixels of the cropped and scaled picture. It must get
// the same region and size as CropAndScale, or the points will not match the picture. The set is
// passed by value, so the caller's landmarks stay as they were.
LandmarkSet MovedLandmarks(LandmarkSet set, const Region& region, PictureSize size)
{
    // Each axis has its own scale because FitSize rounds width and height separately.
    const double sx = static_cast<double>(size.nWidth) / region.nWidth;
    const double sy = static_cast<double>(size.nHeight) / region.nHeight;
    const auto move = [&](LandmarkPoint& p)
    {
        // With the region's left at 500 and 3000 pixels scaled to 1280, x = 1700 becomes 1200 *
        // 0.4267 = 512. A point outside the crop is moved to the picture's nearest edge, not
        // dropped.
        p.x = std::clamp((p.x - region.nLeft) * sx, 0.0, size.nWidth - 1.0);
        p.y = std::clamp((p.y - region.nTop) * sy, 0.0, size.nHeight - 1.0);
    };
    for (LandmarkPoint& p : set.landmarks)
        move(p);
    for (LandmarkPoint& p : set.anchors)
        move(p);
    if (set.pupils)
    {
        for (LandmarkPoint& p : *set.pupils)
            move(p);
    }
    return set;
}

// A file that only lives while the command runs: written beside the output
// under a temporary name and never committed.
class CScratchFile
{
public:
    CScratchFile(const std::string& besides, const ByteBuffer& bytes) : m_file(besides)
    {
        m_file.Create();
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.Stream()) != bytes.size())
            throw CToolError(besides, std::string("cannot write: ") + std::strerror(errno));
        // The stream is closed before the constructor returns, because the pack command is given
        // only the path and the bytes must be complete by then.
        m_file.CloseStream();
    }
    const std::string& Path() const { return m_file.TemporaryPath(); }

private:
    COutputFile m_file;
};

// Options that make accepts and hands on unchanged to the script packer. MakeOptions and
// RunMakeCommand both loop over this list, so a new entry is parsed and forwarded without further
// changes.
const char* const kPassedToScript[] = {"--voice", "--text",     "--text-string", "--language",
                                       "--say",   "--say-file", "--say-voice",   "--say-rate"};

std::vector<OptionSpec> MakeOptions()
{
    std::vector<OptionSpec> specs{
        {"-o", false},    {"--render", false}, {"--size", false},          {"--fps", false},
        {"--fit", false}, {"--face", false},   {"--landmark-model", false}};
    for (const char* name : kPassedToScript)
        specs.push_back({name, false});
    return specs;
}

// Messages go to stderr, which leaves stdout free of them.
void Report(const std::string& text)
{
    std::fprintf(stderr, "cameo-tool make: %s\n", text.c_str());
}

} // namespace

// Checks the arguments, prepares the picture and landmarks, packs the script and then the model,
// and finally calls render if a movie was asked for. Bad usage and failures leave as exceptions;
// the return value is the exit status.
int RunMakeCommand(const CommandArgList& args, int (*render)(const CommandArgList&))
{
    const CCommandArgs parsed(args, MakeOptions());
    if (PrintHelpIfAsked(parsed, "make"))
        return kExitSuccess;
    if (parsed.Operands().size() != 1)
        throw CUsageError("make needs exactly one PHOTO");
    const std::string* name = parsed.Value("-o");
    if (!name || name->empty())
        throw CUsageError("make needs -o NAME (the stem of NAME.vxm and NAME.vxs)");
    const bool said = parsed.Value("--say") || parsed.Value("--say-file");
    // The two sides are equal when both kinds of voice are given or neither is, so this one test
    // demands exactly one of them.
    if (said == (parsed.Value("--voice") != nullptr))
        throw CUsageError("make needs a voice: --voice RECORDING, or --say TEXT or --say-file FILE");
    if ((parsed.Value("--fps") || parsed.Value("--fit")) && !parsed.Value("--render"))
        throw CUsageError("--fps and --fit are for --render");
    const PictureSize size = ParseSize(parsed.Value("--size"));
    // Nothing is taken from this call; if it throws, the command ends before the photo is loaded
    // or a file written.
    SpeechOptionsOf(parsed);
    const std::string modelPath = *name + ".vxm";
    const std::string scriptPath = *name + ".vxs";
    const std::string& photoPath = parsed.Operands().front();

    // Everything about the photo is settled before anything is written.
    CPicture photo;
    bool fromModel = false;
    LoadFacePicture(photoPath, &photo, &fromModel);
    if (fromModel)
        throw CToolError(photoPath, "make takes a photo; pack-model --from rigs a model file");
    FaceLandmarkOptions faceOptions = FaceOptionsFrom(parsed);
    faceOptions.strPictureName = photoPath;
    const FaceLandmarkResult found = FindFaceLandmarks(photo.image, faceOptions);
    // nFace counts from 1, as the report below prints it, so the index is one less.
    const FaceBox& face = found.faces[static_cast<size_t>(found.nFace - 1)];
    Report("face " + std::to_string(found.nFace) + " of " + std::to_string(found.faces.size()) + ": " +
           std::to_string(face.nWidth) + "x" + std::to_string(face.nHeight) + " at " +
           std::to_string(face.nLeft) + "," + std::to_string(face.nTop) + " in the " +
           std::to_string(photo.image.nWidth) + "x" + std::to_string(photo.image.nHeight) + " photo");
    const Region region = CropAroundFace(photo.image.nWidth, photo.image.nHeight, face, size);
    const PictureSize fitted = FitSize(region, size);
    CPicture picture;
    CropAndScale(photo.image, region, fitted, &picture.image, photoPath);
    if (region.nWidth != photo.image.nWidth || region.nHeight != photo.image.nHeight ||
        fitted.nWidth != region.nWidth)
        Report("picture: the photo's " + std::to_string(region.nWidth) + "x" +
               std::to_string(region.nHeight) + " at " + std::to_string(region.nLeft) + "," +
               std::to_string(region.nTop) +
               (fitted.nWidth == region.nWidth
                    ? std::string(", not scaled")
                    : " scaled to " + std::to_string(fitted.nWidth) + "x" + std::to_string(fitted.nHeight)));
    const double faceScale = static_cast<double>(fitted.nHeight) / region.nHeight;
    // Judged after scaling, since that is the size the model gets. A face 50 high in a 4000x3000
    // photo yields an unscaled 1280x1024 crop, stays at 50 and brings the warning.
    if (face.nHeight * faceScale < kSmallFacePixels)
        Report("warning: the face is only " + std::to_string(TruncToInt32(face.nHeight * faceScale)) +
               " pixels tall in the picture; a closer photo animates better");

    const ByteBuffer jpeg = EncodeJpeg(picture.image, kPictureJpegQuality);
    if (jpeg.empty())
        throw CToolError(photoPath, "cannot encode the picture");
    const std::string landmarkText = LandmarkJsonText(MovedLandmarks(found.landmarks, region, fitted));
    // Both scratch files must stay in scope until RunPackModelCommand has read them through their
    // paths.
    const CScratchFile foreground(modelPath, jpeg);
    const CScratchFile landmarks(scriptPath, ByteBuffer(landmarkText.begin(), landmarkText.end()));

    CommandArgList scriptArgs{"-o", scriptPath};
    for (const char* option : kPassedToScript)
    {
        // Only options the user gave are forwarded, each as a name followed by its value.
        if (const std::string* value = parsed.Value(option))
            scriptArgs.insert(scriptArgs.end(), {option, *value});
    }
    const bool wordsKnown = said || parsed.Value("--text") || parsed.Value("--text-string");
    const bool aligned = !parsed.Value("--language") || IsAlignedLanguage(*parsed.Value("--language"));
    // A recording with a transcript gets --lipsync, and captions too if its language can be
    // aligned. A recording alone gets neither. Spoken text gets no --lipsync here, only the
    // captions, under the same language condition.
    if (!said && wordsKnown)
        scriptArgs.push_back("--lipsync");
    if (wordsKnown && aligned)
        scriptArgs.insert(scriptArgs.end(), {"--captions", "auto"});
    // The script is packed first, so if this throws no model has been written.
    RunPackScriptCommand(scriptArgs);
    try
    {
        RunPackModelCommand(
            {"-o", modelPath, "--foreground", foreground.Path(), "--landmarks", landmarks.Path()});
    }
    catch (...)
    {
        // The two files are meant as a pair, so a script whose model could not be made is taken
        // away before the error is passed on.
        std::filesystem::remove(scriptPath);
        throw;
    }

    CPresentationFile script;
    // The script is read back only for the summary line. If it does not load, the line is left out
    // and the command goes on.
    if (script.Load(scriptPath))
    {
        const CZQWave& voice = script.Tracks().voiceWave;
        // Length is data bytes over bytes per second: 88200 bytes at 44100 per second are 2.00 s.
        // The checks avoid a missing format and a division by zero.
        const double seconds = voice.m_pFormat && voice.m_pFormat->nAvgBytesPerSec
                                   ? static_cast<double>(voice.m_dwSize) / voice.m_pFormat->nAvgBytesPerSec
                                   : 0.0;
        const auto captions =
            std::count_if(script.Chunks().begin(), script.Chunks().end(),
                          [](const ChunkEntry& c) { return std::memcmp(c.szTag, "com", 3) == 0; });
        char line[160];
        std::snprintf(line, sizeof line, "voice %.2f s, %s, %ld caption%s", seconds,
                      said || (wordsKnown && aligned) ? "mouth keyed from its words"
                                                      : "mouth from the voice's sound as it plays",
                      static_cast<long>(captions), captions == 1 ? "" : "s");
        Report(line);
    }
    Report("wrote " + modelPath + " and " + scriptPath);

    if (const std::string* movie = parsed.Value("--render"))
    {
        CommandArgList renderArgs{modelPath, scriptPath, *movie, "--quiet"};
        for (const char* option : {"--fps", "--fit"})
        {
            if (const std::string* value = parsed.Value(option))
                renderArgs.insert(renderArgs.end(), {option, *value});
        }
        // Passed on only when the user gave it; the default that ParseSize chose for the picture
        // does not reach the renderer.
        if (const std::string* given = parsed.Value("--size"))
            renderArgs.insert(renderArgs.end(), {"--size", *given});
        // The renderer's status becomes that of the whole command, though the model and script are
        // already written by now.
        return render(renderArgs);
    }
    return kExitSuccess;
}
