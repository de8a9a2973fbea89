// cameo-tool render: a presentation as a movie file, or as numbered PNG
// frames and the voice, frame n showing the pose at --from + n / fps.
#include "content/presentation_sources.h"
#include "platform/stop_interrupted_run.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/number_text.h"
#include "tools/common/output_file.h"
#include "tools/common/picture_codec.h"
#include "tools/common/tool_error.h"
#include "tools/export/frame_args.h"
#include "tools/export/movie_format.h"
#include "tools/export/render_plan.h"
#include "tools/export/video_track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{

constexpr int kDefaultFps = 30;
constexpr int kMaxFps = 240;
constexpr int kMaxCrf = 63;
constexpr char kDefaultPreset[] = "veryfast";
// Length of a presentation with neither a voice nor keys.
constexpr double kStillSeconds = 1.0;
constexpr double kMsPerSecond = 1000.0;
// Leeway for a length that is a whole number of frames but for rounding.
constexpr double kFrameCountLeeway = 1e-9;
// Without a voice, the last key sets the length up to an hour; beyond it a
// stray key would make a render of days, so the end must be given.
constexpr uint32_t kMaxUnboundedKeyedMs = 3600 * 1000;

std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The value of a whole-number option. The default is returned without a range check, which lets a
// caller pass one outside nMin to nMax to mean "not given", as --crf does with -1.
int64_t WholeOption(const CCommandArgs& parsed, const char* szOption, int64_t nDefault, int64_t nMin,
                    int64_t nMax)
{
    const std::string* text = parsed.Value(szOption);
    if (!text)
        return nDefault;
    int64_t value = 0;
    if (!ParseWholeNumber(*text, &value) || value < nMin || value > nMax)
        throw CUsageError(std::string(szOption) + " needs a whole number from " + std::to_string(nMin) +
                          " to " + std::to_string(nMax) + ", not '" + *text + "'");
    return value;
}

// The voice's sample frames, 0 without a usable voice.
int64_t VoiceFrames(const CZQWave& voice)
{
    // The format is checked first because the block size divides here and the sample rate divides
    // in RunRenderCommand. A partial sample frame at the end is dropped by the integer division.
    const WAVEFORMATEX* format = voice.m_pFormat;
    if (!format || format->nBlockAlign == 0 || format->nSamplesPerSec == 0)
        return 0;
    return voice.m_dwSize / format->nBlockAlign;
}

// The voice's sample frame at nMs, at most nFrames.
int64_t VoiceFrameAt(const WAVEFORMATEX& format, int64_t nFrames, uint32_t nMs)
{
    // The product is taken in 64 bits: an hour at 48000 Hz is 3600000 * 48000, far beyond 32 bits.
    // The division rounds down, so 1500 ms at 22050 Hz is sample frame 33075.
    return std::min<int64_t>(int64_t(nMs) * format.nSamplesPerSec / int64_t(kMsPerSecond), nFrames);
}

// The size of the frames: asked for or as rendered, a movie's rounded
// down to even (4:2:0 video has no odd sizes).
void PlanSize(const CCommandArgs& parsed, const CFrameRenderer& renderer, RenderPlan* pPlan)
{
    int width = renderer.Width();
    int height = renderer.Height();
    if (const std::string* size = parsed.Value("--size"))
    {
        ParseSizeOption("--size", *size, &width, &height);
        pPlan->bScale = true;
    }
    if (const std::string* fit = parsed.Value("--fit"))
        pPlan->fit = ParseFitOption("--fit", *fit);
    if (!pPlan->bFrameFiles)
    {
        if (width < 2 || height < 2)
            throw CUsageError("a movie needs a size of at least 2x2");
        // Rounding down keeps a movie within the size asked for or rendered: 641x481 becomes
        // 640x480. Without --size bScale stays false, so an odd rendered size is cropped by a
        // column or row rather than resampled.
        width -= width % 2;
        height -= height % 2;
    }
    pPlan->nWidth = width;
    pPlan->nHeight = height;
    // Compared after the rounding, so a --size that ends up equal to the rendered size costs no
    // resampling and no scaled picture in the memory estimate.
    if (width == renderer.Width() && height == renderer.Height())
        pPlan->bScale = false;
}

} // namespace

// Checks the arguments, loads the presentation, works out size, time span and voice piece into a
// RenderPlan, and hands it to RenderFrameFiles or RenderMovie. The usage checks that need no
// presentation come before loading, so a mistyped option fails at once.
int RunRenderCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {{"--fps", false},
                                     {"--size", false},
                                     {"--fit", false},
                                     {"--from", false},
                                     {"--to", false},
                                     {"--crf", false},
                                     {"--preset", false},
                                     {"--frames", false},
                                     {"--overwrite", false, true},
                                     {"--quiet", false, true}});
    if (PrintHelpIfAsked(parsed, "render"))
        return kExitSuccess;
    RenderPlan plan;
    const std::string* frameFolder = parsed.Value("--frames");
    plan.bFrameFiles = frameFolder != nullptr;
    plan.bOverwrite = parsed.Value("--overwrite") != nullptr;
    if (plan.bOverwrite && !plan.bFrameFiles)
        throw CUsageError("--overwrite goes with --frames DIR");
    const CommandArgList& operands = parsed.Operands();
    // With --frames the folder is the option's value, so only the model and script are operands; a
    // movie adds its output file as the third.
    if (operands.size() != (plan.bFrameFiles ? 2u : 3u))
        throw CUsageError(plan.bFrameFiles ? "render --frames DIR needs MODEL.vxm SCRIPT.vxs"
                                           : "render needs MODEL.vxm SCRIPT.vxs OUT");
    plan.strOut = plan.bFrameFiles ? *frameFolder : operands[2];
    // The output's own argument is left out of the list it is compared with, since it would
    // otherwise match itself.
    RefuseOutputOverInput(plan.strOut, parsed.ArgumentsBut(plan.bFrameFiles ? frameFolder : &operands[2]));
    plan.nFps = int(WholeOption(parsed, "--fps", kDefaultFps, 1, kMaxFps));
    // -1 stands for no --crf; RenderMovie then takes the default of the chosen movie format.
    plan.nCrf = int(WholeOption(parsed, "--crf", -1, 0, kMaxCrf));
    plan.strPreset = parsed.Value("--preset") ? *parsed.Value("--preset") : kDefaultPreset;
    if (!IsVideoPreset(plan.strPreset))
        throw CUsageError("--preset needs one of ultrafast, superfast, veryfast, faster, fast, medium, slow, "
                          "slower, veryslow, placebo, not '" +
                          plan.strPreset + "'");
    plan.bProgress = !parsed.Value("--quiet") && ::isatty(STDERR_FILENO);
    const MovieFormat* format = plan.bFrameFiles ? nullptr : FindMovieFormat(plan.strOut);
    if (!plan.bFrameFiles && !format)
        throw CToolError(plan.strOut, "unknown movie file extension; use " + MovieExtensionList() + " or -");
    // The option accepts values up to 63, but libx264's scale for this ends at 51, so the tighter
    // limit can be applied only once the output's extension has chosen the encoder.
    if (format && std::string(format->szVideoEncoder) == "libx264" && plan.nCrf > 51)
        throw CUsageError("--crf needs a whole number from 0 to 51 for H.264");

    const CStopPolling polling;
    // Declared before the renderer, and so destroyed after it. The voice used below is also a
    // reference into these sources, which must therefore last until the render returns.
    CPresentationSources frames;
    if (!frames.Load(operands[0], operands[1]))
        throw CToolError(frames.ErrorPath(), frames.Error());
    WarnLoadProblems(operands[1], frames.BlockProblems());
    CFrameRenderer renderer;
    if (!renderer.Prepare(frames.Sources()))
        throw CToolError(operands[0], "cannot render the frames");
    // The renderer must be prepared first, because its width and height are the default size. The
    // PNG size check in turn needs the planned size.
    PlanSize(parsed, renderer, &plan);
    if (plan.bFrameFiles)
        RefuseOversizePng(plan.strOut, plan.nWidth, plan.nHeight);

    // The whole voice, else up to the last key, else a second; --from and
    // --to cut a part of it.
    const CZQWave& voice = frames.Store().tracks.voiceWave;
    const int64_t voiceFrames = VoiceFrames(voice);
    const uint32_t keyedMs = renderer.KeyedLengthMs();
    // A voice of 66150 sample frames at 22050 Hz makes 3 seconds, whatever the keys say; the keyed
    // length counts only when there is no voice.
    const double lengthSeconds = voiceFrames ? double(voiceFrames) / voice.m_pFormat->nSamplesPerSec
                                 : keyedMs   ? keyedMs / kMsPerSecond
                                             : kStillSeconds;
    const std::string* from = parsed.Value("--from");
    const std::string* to = parsed.Value("--to");
    if (!voiceFrames && keyedMs > kMaxUnboundedKeyedMs && !to)
        throw CUsageError("the script has no voice and its last key is " +
                          SecondsText(keyedMs / kMsPerSecond) +
                          " s in; give --to SECONDS to say where the render ends");
    plan.nFromMs = from ? ParseSecondsOption("--from", *from) : 0;
    const uint32_t toMs = to ? ParseSecondsOption("--to", *to) : 0;
    // --to can only shorten the render: a time past the end of the voice or the last key is cut
    // back to that length.
    const double endSeconds = to ? std::min(toMs / kMsPerSecond, lengthSeconds) : lengthSeconds;
    const double seconds = endSeconds - plan.nFromMs / kMsPerSecond;
    // Catches --from at or after --to as well as --from at or past the end, since endSeconds is
    // the earlier of the two. Later steps rely on a positive length.
    if (seconds <= 0)
        throw CUsageError("--from must be before --to and before the end (" + SecondsText(lengthSeconds) +
                          " s)");
    // A part of a frame at the end gets a whole one: 1.01 s at 30 fps is 30.3 and gives 31 frames.
    // The leeway keeps a product such as 75.00000000000001 at 75, and the lower bound of 1 covers
    // a span so short that the leeway takes it to 0.
    plan.nFrames = std::max<int64_t>(1, int64_t(std::ceil(seconds * plan.nFps - kFrameCountLeeway)));

    void* locked = voiceFrames ? voice.Lock() : nullptr;
    // Unlocks the voice when the function is left, also by an exception. The plan points straight
    // into the locked bytes, so the lock has to last through the whole render, and the return
    // expression below is evaluated before this destructor runs.
    struct CUnlock
    {
        const CZQWave& wave;
        void* p;
        ~CUnlock()
        {
            if (p)
                wave.Unlock(p);
        }
    } unlock{voice, locked};
    if (locked)
    {
        const WAVEFORMATEX& format = *voice.m_pFormat;
        // Both ends are cut on whole sample frames. For 16-bit mono at 22050 Hz, --from 1 and --to
        // 2.5 give frames 22050 to 55125, which is 33075 frames or 66150 bytes. The end cannot
        // fall before the start, as the length was found positive above.
        const int64_t first = VoiceFrameAt(format, voiceFrames, plan.nFromMs);
        const int64_t end = to ? VoiceFrameAt(format, voiceFrames, toMs) : voiceFrames;
        plan.pVoiceFormat = voice.m_pFormat;
        plan.pVoice = static_cast<const BYTE*>(locked) + first * format.nBlockAlign;
        plan.dwVoiceBytes = DWORD((end - first) * format.nBlockAlign);
    }
    return plan.bFrameFiles ? RenderFrameFiles(plan, renderer) : RenderMovie(plan, renderer);
}
