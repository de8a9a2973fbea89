// `cameo-tool render --frames DIR`: every frame as the PNG `frame --at`
// writes for its time, and the voice that goes with them, made on every
// core. A stopped or failed run removes what it wrote.
#include "platform/stop_interrupted_run.h"
#include "platform/stop_request.h"
#include "tools/common/tool_error.h"
#include "tools/common/wave_output.h"
#include "tools/export/frame_pipeline.h"
#include "tools/export/player_picture.h"
#include "tools/export/render_plan.h"
#include "tools/export/render_progress.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr char kVoiceName[] = "voice.wav";

std::string FrameName(int64_t nFrame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(nFrame + 1));
    return name;
}

// The folder, made when missing (and then removed again with the files if
// the run does not finish).
class CFrameFolder
{
public:
    explicit CFrameFolder(const std::string& path) : m_strPath(path)
    {
        if (::mkdir(path.c_str(), 0777) == 0)
        {
            m_bMade = true;
            return;
        }
        const int error = errno;
        struct stat info = {};
        if (error != EEXIST)
            throw CToolError(path, std::string("cannot create the folder: ") + std::strerror(error));
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            throw CToolError(path, "not a directory");
    }

    ~CFrameFolder()
    {
        if (m_bKept)
            return;
        for (size_t i = 0; i < m_names.size(); ++i)
        {
            if (m_written[i])
                ::unlink(PathOf(m_names[i]).c_str());
        }
        if (m_bMade)
            ::rmdir(m_strPath.c_str());
    }

    CFrameFolder(const CFrameFolder&) = delete;
    CFrameFolder& operator=(const CFrameFolder&) = delete;

    std::string PathOf(const std::string& name) const { return m_strPath + "/" + name; }
    // The files the run writes, named before the workers start; each
    // worker marks its own, so no two touch the same flag.
    void WillWrite(std::vector<std::string> names)
    {
        m_names = std::move(names);
        m_written.assign(m_names.size(), 0);
    }
    const std::string& Name(size_t i) const { return m_names[i]; }
    void Written(size_t i) { m_written[i] = 1; }
    void Keep() { m_bKept = true; }

private:
    std::string m_strPath;
    bool m_bMade = false;
    bool m_bKept = false;
    std::vector<std::string> m_names;
    std::vector<uint8_t> m_written;
};

} // namespace

int RenderFrameFiles(const RenderPlan& plan, const CFrameRenderer& renderer)
{
    CFrameFolder folder(plan.strOut);
    std::vector<std::string> names;
    for (int64_t frame = 0; frame < plan.nFrames; ++frame)
        names.push_back(FrameName(frame));
    names.push_back(kVoiceName);
    folder.WillWrite(std::move(names));

    if (plan.pVoiceFormat)
    {
        WriteWaveBytes(folder.PathOf(kVoiceName), plan.pVoiceFormat, plan.pVoice, plan.dwVoiceBytes);
        folder.Written(size_t(plan.nFrames));
    }

    const int workers = RenderWorkerCount(plan, renderer, 0);
    std::vector<CPlayerPictureWork> work(static_cast<size_t>(workers));
    const FrameShape shape = PlanFrameShape(plan);
    CRenderProgress progress(plan.nFrames, stderr, plan.bProgress);
    FramePipelineJob job;
    job.nFrames = plan.nFrames;
    job.nWorkers = workers;
    job.nSlots = workers;
    job.produce = [&](int worker, int64_t frame, int)
    {
        const std::string path = folder.PathOf(folder.Name(size_t(frame)));
        WritePngFile(path, MakePlayerPicture(renderer, FrameTimeMs(plan, frame), shape, 1,
                                             &work[size_t(worker)], path));
        folder.Written(size_t(frame));
    };
    job.consume = [&](int64_t frame, int) { progress.Update(frame + 1); };
    job.stop = [] { return StopRequested(); };
    if (!RunFramePipeline(job) || StopRequested())
        return InterruptedExitStatus(StopSignal());
    progress.Finish();
    folder.Keep();
    // What an earlier, longer run or one with a voice left would be taken
    // for part of this one.
    int64_t stale = plan.nFrames;
    while (::unlink(folder.PathOf(FrameName(stale)).c_str()) == 0)
        ++stale;
    if (!plan.pVoiceFormat)
        ::unlink(folder.PathOf(kVoiceName).c_str());
    return kExitSuccess;
}
