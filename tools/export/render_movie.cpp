// The movie side of `cameo-tool render`: frames made on every core,
// converted to YUV on the same threads, encoded and muxed in order on this
// one, with the voice interleaved.
#include "platform/stop_interrupted_run.h"
#include "platform/stop_request.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"
#include "tools/export/frame_converter.h"
#include "tools/export/frame_pipeline.h"
#include "tools/export/movie_error.h"
#include "tools/export/movie_writer.h"
#include "tools/export/player_picture.h"
#include "tools/export/render_plan.h"
#include "tools/export/render_progress.h"

#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{

// Frames the ring holds beyond one per worker, so the encoder rarely waits.
constexpr int kSpareSlots = 2;
// Bytes of a 4:2:0 frame per pixel, each worker filling one slot.
constexpr double kYuvBytesPerPixel = 1.5;

} // namespace

// Sets up the output, the encoder and one set of working pictures per worker, then lets
// RunFramePipeline make the frames. The output file is committed only after the writer has
// finished and no stop was requested; an earlier return or exception leaves it uncommitted.
int RenderMovie(const RenderPlan& plan, const CFrameRenderer& renderer)
{
    const MovieFormat* format = FindMovieFormat(plan.strOut);
    MovieSettings settings;
    settings.pFormat = format;
    settings.video = {plan.nWidth, plan.nHeight, plan.nFps, plan.nCrf >= 0 ? plan.nCrf : format->nDefaultCrf,
                      plan.strPreset};
    // A piece shorter than one sample frame gives a movie without a voice, and a block size of 0
    // is ruled out before the division.
    if (plan.pVoiceFormat && plan.dwVoiceBytes >= plan.pVoiceFormat->nBlockAlign &&
        plan.pVoiceFormat->nBlockAlign)
        settings.voice = {plan.pVoiceFormat, plan.pVoice, plan.dwVoiceBytes / plan.pVoiceFormat->nBlockAlign};

    const bool toStandardOutput = plan.strOut == "-";
    if (toStandardOutput && ::isatty(STDOUT_FILENO))
        throw CToolError(plan.strOut, "standard output is a terminal; redirect it or name a file");
    // Lives outside the try block, so that the writer, which writes to this file's descriptor, is
    // destroyed before the file is committed or dropped.
    std::optional<COutputFile> file;
    int fd = STDOUT_FILENO;
    if (!toStandardOutput)
    {
        file.emplace(plan.strOut);
        file->Create();
        fd = ::fileno(file->Stream());
    }

    const int workers = RenderWorkerCount(plan, renderer, kYuvBytesPerPixel);
    const FrameShape shape = PlanFrameShape(plan);
    try
    {
        CMovieWriter writer(settings, fd);
        std::vector<AvFramePtr> slots;
        // Eight workers get ten slots: one for each to fill and two that can wait for the encoder.
        for (int i = 0; i < workers + kSpareSlots; ++i)
            slots.push_back(NewVideoFrame(plan.nWidth, plan.nHeight));
        // Each worker has its own pictures and its own converter, indexed by the worker number, so
        // making a frame needs no lock. Only the renderer is shared, and it is const.
        std::vector<CPlayerPictureWork> work(static_cast<size_t>(workers));
        std::vector<std::unique_ptr<CFrameConverter>> converters;
        for (int i = 0; i < workers; ++i)
            converters.push_back(std::make_unique<CFrameConverter>(plan.nWidth, plan.nHeight));

        CRenderProgress progress(plan.nFrames, stderr, plan.bProgress);
        FramePipelineJob job;
        job.nFrames = plan.nFrames;
        job.nWorkers = workers;
        job.nSlots = int(slots.size());
        job.produce = [&](int worker, int64_t frame, int slot)
        {
            // The resampler gets a single thread because the frames themselves already run in
            // parallel.
            const _ZQImage& picture = MakePlayerPicture(renderer, FrameTimeMs(plan, frame), shape, 1,
                                                        &work[size_t(worker)], plan.strOut);
            if (!converters[size_t(worker)]->Convert(picture, slots[size_t(slot)].get()))
                throw CToolError(plan.strOut, "cannot convert the frame for the video encoder");
        };
        job.consume = [&](int64_t frame, int slot)
        {
            // A slot's picture has to be handed to the writer here, as the slot is filled again
            // for a later frame.
            writer.WriteFrame(slots[size_t(slot)].get());
            progress.Update(frame + 1);
        };
        job.stop = [] { return StopRequested(); };
        if (!RunFramePipeline(job))
            return InterruptedExitStatus(StopSignal());
        writer.Finish();
        progress.Finish();
    }
    catch (const CMovieError& error)
    {
        // A CMovieError is turned into the CToolError that callers expect, with the output's name
        // added.
        throw CToolError(plan.strOut, error.what());
    }
    // A stop can also arrive while the writer finishes, after the pipeline's last look, so it is
    // checked once more before the commit.
    if (StopRequested())
        return InterruptedExitStatus(StopSignal());
    if (file)
        file->Commit();
    return kExitSuccess;
}
