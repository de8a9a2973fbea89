// The recording decoder reads only the bytes it is given: a playlist or a
// list of files under a recording's name is refused, and no file it names
// is opened (inotify records every open in the folder).
#include "codec/wave_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/author/audio_file_decoder.h"
#include "tools/common/tool_error.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace
{

// Records the names opened in a folder from its start on.
class COpenRecorder
{
public:
    // Non-blocking, so that Opened can read until the queue is empty instead of waiting for the
    // next event.
    explicit COpenRecorder(const std::string& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~COpenRecorder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    COpenRecorder(const COpenRecorder&) = delete;
    COpenRecorder& operator=(const COpenRecorder&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Reading takes the events out of the queue, so a call returns just the names opened since the
    // call before.
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> names;
        // The kernel writes inotify_event records straight into this buffer, so it needs their
        // alignment. 4096 bytes are enough for at least one record with the longest file name.
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0)
        {
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event for the watched folder itself has no name and is left out.
                if (event->len > 0)
                    names.emplace_back(event->name);
                // Records differ in length: len counts the name with its padding, so it is added
                // to the fixed part to reach the next record.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
};

// The working folder for one test, as a list's relative names are read
// against it.
class CWorkingFolder
{
public:
    explicit CWorkingFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // The folder is restored here, so an object of this class has to be declared after the
    // ScopedTmpDir it points into; it is then destroyed first.
    ~CWorkingFolder() { std::filesystem::current_path(m_previous); }
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

void SaveTone(const std::string& path)
{
    const WAVEFORMATEX format = MakePcmFormat(1, 8000, 16);
    std::vector<int16_t> samples(8000);
    // A sawtooth from -10000 to 9500 that repeats after 40 samples, 200 times in the one second
    // written.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i % 40) * 500 - 10000);
    WaveFileWriter writer;
    ASSERT_EQ(writer.Open(path.c_str(), &format), S_OK);
    UINT written = 0;
    // The size is in bytes: 8000 samples of 16 bits make 16000.
    ASSERT_EQ(writer.Write(UINT(samples.size() * 2), reinterpret_cast<const BYTE*>(samples.data()), &written),
              S_OK);
    ASSERT_EQ(writer.Close(), S_OK);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(AudioFileDecoderTest, ListsOfOtherFilesAreRefusedAndNothingTheyNameIsOpened)
{
    ScopedTmpDir tmp;
    SaveTone(tmp.Path() + "/secret.wav");
    const CWorkingFolder working(tmp.Path());
    // Started after the tone was saved, so that writing secret.wav does not count as an open.
    const COpenRecorder recorder(tmp.Path());
    ASSERT_TRUE(recorder.IsOpen());
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"voice.wav", "ffconcat version 1.0\nfile secret.wav\n"},
        {"voice.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsecret.wav\n#EXT-X-ENDLIST\n"},
        {"voice.m4a", "#EXTM3U\n#EXTINF:1,\nfile:secret.wav\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Bytes(c.text);
        // The constructor and Run are both inside, so the refusal may come from either.
        EXPECT_THROW(
            {
                CAudioFileDecoder decoder(bytes, c.name);
                decoder.Run(8000, 1, [](const float* const*, int) {});
            },
            CToolError);
        EXPECT_EQ(recorder.Opened(), std::vector<std::string>{});
    }

    // The recording itself, handed over as bytes, decodes without any file
    // being opened.
    std::ifstream in(tmp.Path() + "/secret.wav", std::ios::binary);
    const std::vector<uint8_t> wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Throws away the event caused by the test's own stream above; the check at the end then sees
    // only what the decoder opened.
    recorder.Opened();
    CAudioFileDecoder decoder(wav, "secret.wav");
    int frames = 0;
    decoder.Run(8000, 1, [&](const float* const*, int count) { frames += count; });
    // The output rate equals the recording's, so one second at 8000 Hz must give 8000 frames, with
    // none lost at the end.
    EXPECT_EQ(frames, 8000);
    EXPECT_EQ(recorder.Opened(), std::vector<std::string>{});
}

} // namespace
