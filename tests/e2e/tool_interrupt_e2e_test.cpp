// cameo-tool ended by a signal: SIGINT, SIGTERM and SIGHUP remove what the run
// made and exit 130, 143 and 129; a run killed outright leaves its run folder, which
// the next run removes, but never the folder of a run that still lives.
#include "tests/e2e/child_process.h"
#include "tests/e2e/tool_test_support.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

constexpr uint32_t kMusicCodec = 3;
// Seconds of voice: long enough that the run is still converting when the
// test, slowed by a loaded machine, signals it. A sanitizer build converts
// an hour in about four seconds when idle.
constexpr int kLongVoiceSeconds = 3600;
// Generous, for a loaded machine: the tool ends within a second when idle.
constexpr auto kExitTimeout = 20s;
constexpr auto kStartTimeout = 60s;

class ToolInterruptTest : public ToolTest
{
protected:
    // A script whose voice is kLongVoiceSeconds of AAC: a one-second stream
    // over and over, which is one longer stream.
    std::string LongVoiceScript()
    {
        const char* source = std::getenv("CAMEO_SOURCE_DIR");
        const ByteVector second = ReadBytes(std::string(source) + "/tests/fixtures/aac/tone_mono_22050.aac");
        ByteVector voice;
        for (int i = 0; i < kLongVoiceSeconds; ++i)
            voice.insert(voice.end(), second.begin(), second.end());
        return Save(CChunkFileWriter("xs0").AddVoice(kMusicCodec, voice), "long.vxs");
    }

    std::unique_ptr<CChildProcess> StartVoice(const std::string& script, const std::string& output)
    {
        return std::make_unique<CChildProcess>(
            CAMEO_TOOL_PATH, std::vector<std::string>{"voice", script, output},
            std::vector<std::string>{"TMPDIR=" + m_tmp.Path()},
            m_tmp.Path() + "/" + fs::path(output).filename().string() + ".stderr");
    }

    std::set<std::string> RunFolders() const
    {
        std::set<std::string> folders;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_tmp.UserFolder() + "ZQTMP", error))
        {
            if (entry.path().filename().string().starts_with("VX_"))
                folders.insert(entry.path().string());
        }
        return folders;
    }

    // Waits until a run folder not in known holds a WAV file being written.
    std::string WaitForConversion(const std::set<std::string>& known)
    {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (const std::string& folder : RunFolders())
            {
                if (known.count(folder) != 0)
                    continue;
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(folder, error))
                {
                    const std::string name = entry.path().filename().string();
                    if (name.starts_with("wv") && entry.file_size(error) > 0)
                        return folder;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        return {};
    }
};

TEST_F(ToolInterruptTest, SignalRemovesTheRunsFilesAndExitsWithItsStatus)
{
    const std::string script = LongVoiceScript();
    const struct
    {
        int signalNumber;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.signalNumber);
        auto tool = StartVoice(script, PathOf("out.wav"));
        ASSERT_FALSE(WaitForConversion({}).empty()) << "no conversion seen";
        tool->Signal(c.signalNumber);
        int status = 0;
        ASSERT_TRUE(
            tool->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout), &status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(LeftUnderTemporaryPath(m_tmp.Path()), std::vector<std::string>{});
        EXPECT_EQ(WorkFiles(), std::vector<std::string>{"long.vxs"});
        fs::remove(m_tmp.Path() + "/out.wav.stderr");
    }
}

TEST_F(ToolInterruptTest, NextRunRemovesTheFolderOfAKilledRunButNotOfALiveOne)
{
    const std::string script = LongVoiceScript();
    auto killed = StartVoice(script, PathOf("killed.wav"));
    const std::string killedFolder = WaitForConversion({});
    ASSERT_FALSE(killedFolder.empty());
    killed->Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(
        killed->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout), &status));
    ASSERT_TRUE(fs::exists(killedFolder));

    // A live run, held still so that it cannot finish meanwhile.
    auto live = StartVoice(script, PathOf("live.wav"));
    const std::string liveFolder = WaitForConversion({killedFolder});
    ASSERT_FALSE(liveFolder.empty());
    live->Signal(SIGSTOP);

    const ToolRun next = Run({"info", script});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(fs::exists(killedFolder));
    EXPECT_TRUE(fs::exists(liveFolder + "/run.lock"));

    live->Signal(SIGCONT);
    live->Signal(SIGTERM);
    ASSERT_TRUE(live->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout), &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_FALSE(fs::exists(liveFolder));
    for (const char* name : {"/killed.wav.stderr", "/live.wav.stderr"})
        fs::remove(m_tmp.Path() + name);
    // The killed run's partial output next to its final name is its own
    // leftover in the user's folder, not a temporary file; remove it.
    for (const std::string& name : WorkFiles())
    {
        if (name != "long.vxs")
            fs::remove(PathOf(name));
    }
}

} // namespace

namespace
{

TEST_F(ToolInterruptTest, PlayerStartRemovesTheFolderOfADeadRun)
{
    const std::string parent = m_tmp.UserFolder() + "ZQTMP";
    const std::string dead = parent + "/VX_1";
    fs::create_directories(dead);
    for (const std::string& folder : {m_tmp.UserFolder(), parent, dead})
        fs::permissions(folder, fs::perms::owner_all);
    for (const char* name : {"/run.lock", "/ac1.tmp", "/wv2.tmp"})
        WriteFileBytes(dead + name, {1});

    // With nothing to play the player ends at once, after its start.
    CChildProcess player(CAMEO_PLAYER_PATH, {}, {"TMPDIR=" + m_tmp.Path(), "SDL_VIDEODRIVER=offscreen"},
                         m_tmp.Path() + "/player.stderr");
    int status = 0;
    ASSERT_TRUE(player.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout), &status));
    EXPECT_FALSE(fs::exists(dead));
    fs::remove(m_tmp.Path() + "/player.stderr");
}

} // namespace
