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
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr char kVoiceName[] = "voice.wav";
// Names the folder as one this program writes frames into; the lock on it
// keeps a second run out while one writes.
constexpr char kMarkerName[] = ".cameo-frames";
constexpr char kMarkerText[] = "frames written by cameo-tool render --frames\n";

std::string FrameName(int64_t nFrame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(nFrame + 1));
    return name;
}

bool IsEmptyFolder(int dirFd)
{
    const int fd = ::dup(dirFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// The folder, made when missing, marked and locked as this program's frames
// folder. A folder that holds other files is refused unless the run may
// overwrite them. A run that does not finish removes what it wrote, its
// marker and a folder it made; only a folder marked before the run has the
// frames of earlier runs removed.
class CFrameFolder
{
public:
    CFrameFolder(const std::string& path, bool bOverwrite) : m_strPath(path)
    {
        if (::mkdir(path.c_str(), 0777) == 0)
            m_bMade = true;
        else if (errno != EEXIST)
            throw CToolError(path, std::string("cannot create the folder: ") + std::strerror(errno));
        m_dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_dirFd < 0)
            throw CToolError(path, errno == ENOTDIR ? "not a directory" : std::strerror(errno));
        struct stat marker = {};
        m_bMarkedBefore = ::fstatat(m_dirFd, kMarkerName, &marker, AT_SYMLINK_NOFOLLOW) == 0;
        if (!m_bMarkedBefore && !bOverwrite && !IsEmptyFolder(m_dirFd))
            throw CToolError(path, "holds files that are not frames of cameo-tool; name an empty or new "
                                   "folder, or give --overwrite");
        Mark();
    }

    ~CFrameFolder()
    {
        if (!m_bKept)
        {
            const int64_t started = m_nStarted.load();
            for (int64_t frame = 0; frame < started; ++frame)
                ::unlinkat(m_dirFd, FrameName(frame).c_str(), 0);
            if (m_bVoiceWritten)
                ::unlinkat(m_dirFd, kVoiceName, 0);
            if (m_bMarkerMade)
                ::unlinkat(m_dirFd, kMarkerName, 0);
        }
        if (m_markerFd >= 0)
            ::close(m_markerFd);
        if (m_dirFd >= 0)
            ::close(m_dirFd);
        if (m_bMade && !m_bKept)
            ::rmdir(m_strPath.c_str());
    }

    CFrameFolder(const CFrameFolder&) = delete;
    CFrameFolder& operator=(const CFrameFolder&) = delete;

    std::string PathOf(const std::string& name) const { return m_strPath + "/" + name; }
    void VoiceWritten() { m_bVoiceWritten = true; }
    // A frame a worker begins: the frames before the highest begun are the
    // ones a run that does not finish removes, named only then.
    void Starting(int64_t nFrame)
    {
        int64_t started = m_nStarted.load();
        while (started <= nFrame && !m_nStarted.compare_exchange_weak(started, nFrame + 1))
        {
        }
    }
    // Keeps the run's files; in a folder marked before, removes what an
    // earlier, longer run or one with a voice left, which would be taken for
    // part of this one.
    void Keep(int64_t nFrames, bool bVoice)
    {
        m_bKept = true;
        if (!m_bMarkedBefore)
            return;
        for (int64_t stale = nFrames; ::unlinkat(m_dirFd, FrameName(stale).c_str(), 0) == 0; ++stale)
        {
        }
        if (!bVoice)
            ::unlinkat(m_dirFd, kVoiceName, 0);
    }

private:
    void Mark()
    {
        const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
        m_markerFd = ::openat(m_dirFd, kMarkerName, flags | O_CREAT | O_EXCL, 0666);
        m_bMarkerMade = m_markerFd >= 0;
        if (m_markerFd < 0 && errno == EEXIST)
            m_markerFd = ::openat(m_dirFd, kMarkerName, flags);
        if (m_markerFd < 0)
            throw CToolError(PathOf(kMarkerName), std::string("cannot open: ") + std::strerror(errno));
        if (::flock(m_markerFd, LOCK_EX | LOCK_NB) != 0)
        {
            // The run that holds the lock owns the marker, whoever made it.
            m_bMarkerMade = false;
            throw CToolError(m_strPath, "another render is writing frames into this folder");
        }
        if (m_bMarkerMade)
        {
            const size_t length = sizeof(kMarkerText) - 1;
            if (::write(m_markerFd, kMarkerText, length) != ssize_t(length))
                throw CToolError(PathOf(kMarkerName), std::string("cannot write: ") + std::strerror(errno));
        }
    }

    std::string m_strPath;
    int m_dirFd = -1;
    int m_markerFd = -1;
    bool m_bMade = false;
    bool m_bMarkedBefore = false;
    bool m_bMarkerMade = false;
    bool m_bKept = false;
    bool m_bVoiceWritten = false;
    std::atomic<int64_t> m_nStarted{0};
};

} // namespace

int RenderFrameFiles(const RenderPlan& plan, const CFrameRenderer& renderer)
{
    CFrameFolder folder(plan.strOut, plan.bOverwrite);
    if (plan.pVoiceFormat)
    {
        WriteWaveBytes(folder.PathOf(kVoiceName), plan.pVoiceFormat, plan.pVoice, plan.dwVoiceBytes);
        folder.VoiceWritten();
    }
    if (StopRequested())
        return InterruptedExitStatus(StopSignal());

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
        const std::string path = folder.PathOf(FrameName(frame));
        folder.Starting(frame);
        WritePngFile(path, MakePlayerPicture(renderer, FrameTimeMs(plan, frame), shape, 1,
                                             &work[size_t(worker)], path));
    };
    job.consume = [&](int64_t frame, int) { progress.Update(frame + 1); };
    job.stop = [] { return StopRequested(); };
    if (!RunFramePipeline(job) || StopRequested())
        return InterruptedExitStatus(StopSignal());
    progress.Finish();
    folder.Keep(plan.nFrames, plan.pVoiceFormat != nullptr);
    return kExitSuccess;
}
