// pack-script's voice codecs: a WAV packed as AAC comes back through the
// player's own loader at the WAV's rate and channels, close to the original;
// other recordings are decoded first; the options are checked.
#include "tests/e2e/loaded_presentation.h"
#include "tests/e2e/tool_test_support.h"
#include "tests/e2e/wave_file_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace
{

// Sizes the generated signal and is also the length expected back from decoded recordings. It has
// to stay well above 0.75 s, where MeasureSnr's correlation window ends.
constexpr double kSpeechSeconds = 2.0;

// A voiced, speech-like signal: harmonics of a gliding 100-160 Hz pitch
// shaped by three formants, in syllables of a third of a second. Channel c
// speaks a little higher so the channels differ.
std::vector<int16_t> SpeechLike(int rate, int channels)
{
    // For example 44100 Hz gives 88200 frames, which in stereo makes 176400 interleaved samples.
    const auto frames = static_cast<size_t>(kSpeechSeconds * rate);
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    const double formants[] = {500, 1500, 2500};
    for (int c = 0; c < channels; ++c)
    {
        // Phase is summed step by step because the pitch changes with time; multiplying the
        // current pitch by t would give the wrong momentary frequency.
        double phase = 0;
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double pitch = (130 + 30 * std::sin(2 * std::numbers::pi * 0.7 * t)) * (1 + 0.05 * c);
            phase += 2 * std::numbers::pi * pitch / rate;
            double value = 0;
            // Harmonics stop below 0.45 of the rate so that none folds back past half of it. At
            // 8000 Hz the limit is 3600 Hz: a 160 Hz pitch gets 22 harmonics, while at 100 Hz the
            // cap of 30 applies first.
            for (int k = 1; k * pitch < 0.45 * rate && k <= 30; ++k)
            {
                // The floor keeps harmonics between formants audible; each formant adds 1 at its
                // centre and half that 150 Hz away.
                double gain = 0.05;
                for (double formant : formants)
                    gain += 1.0 / (1 + std::pow((k * pitch - formant) / 150, 2));
                value += gain / k * std::sin(k * phase);
            }
            // Rises from 0 at t = 0 to 1 at a sixth of a second and falls back to 0 at a third, so
            // syllables join without clicks.
            const double syllable = 0.5 * (1 - std::cos(2 * std::numbers::pi * 3 * t));
            // The cast does not clamp, so value must stay within about 5.4 in magnitude for 6000
            // times it to fit 16 bits.
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(6000 * syllable * value));
        }
    }
    return samples;
}

// Signal-to-noise ratio in dB of decoded against original, channel by
// channel, after finding the decoder's delay (within 4096 frames either way)
// by correlation on channel 0. The first and last 0.1 s are left out.
double MeasureSnr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int rate,
                  int channels)
{
    const auto frameCount = [&](const std::vector<int16_t>& s)
    { return s.size() / static_cast<size_t>(channels); };
    const auto at = [&](const std::vector<int16_t>& s, int64_t frame, int c) -> double
    {
        // Frames outside the recording count as silence, which lets the lag search run past both
        // ends. At 8000 Hz the window starts at frame 4000, so lag -4096 begins at frame -96.
        if (frame < 0 || static_cast<size_t>(frame) >= frameCount(s))
            return 0;
        return s[static_cast<size_t>(frame) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    };
    const int64_t window = rate / 4;
    const int64_t start = rate / 2;
    int64_t bestLag = 0;
    // Starts below any possible sum so that the first lag is taken even when decoded is silent; on
    // a tie the earliest lag stays.
    double best = -1e300;
    for (int64_t lag = -4096; lag <= 4096; ++lag)
    {
        double sum = 0;
        for (int64_t i = start; i < start + window; ++i)
            sum += at(original, i, 0) * at(decoded, i + lag, 0);
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    const auto edge = static_cast<int64_t>(rate / 10);
    // An original of 0.2 s or less leaves no frames to compare, and the result is then minus
    // infinity.
    const auto end = static_cast<int64_t>(frameCount(original)) - edge;
    double signal = 0;
    double noise = 0;
    for (int c = 0; c < channels; ++c)
    {
        for (int64_t i = edge; i < end; ++i)
        {
            const double x = at(original, i, c);
            // A positive lag means the decoded sound comes late. The lag from channel 0 serves the
            // other channels too, so a shift between channels counts as noise.
            const double e = x - at(decoded, i + bestLag, c);
            signal += x * x;
            noise += e * e;
        }
    }
    // All channels go into one ratio; a signal energy 100 times the noise gives 20 dB. The floor
    // of 1 avoids dividing by zero when the samples match exactly.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

using ToolVoiceCodecTest = ToolTest;

// Each row is packed, loaded and compared in turn. The ASSERT checks guard what later lines
// dereference or reinterpret and end the whole test, while a low SNR is recorded and the next row
// still runs.
TEST_F(ToolVoiceCodecTest, AacVoiceOfAWavDecodesInThePlayerToItsRateAndChannels)
{
    struct Case
    {
        int rate;
        int channels;
        const char* bitRate; // null: the default
        double minSnr;       // dB, a few below what FFmpeg 5.1's encoder gives
    };
    // Bit rates are given both with a k suffix and as a plain number, so both spellings of the
    // option are exercised.
    const Case cases[] = {
        {8000, 1, nullptr, 25}, {16000, 1, "24k", 8},    {16000, 1, nullptr, 19},  {22050, 1, nullptr, 16},
        {44100, 1, "32k", 11},  {44100, 1, nullptr, 11}, {48000, 1, "64k", 12},    {48000, 1, "96k", 23},
        {48000, 2, "64k", 10},  {48000, 2, nullptr, 12}, {48000, 2, "128000", 15}, {44100, 2, "96k", 11},
    };
    for (const Case& c : cases)
    {
        // Rate, channels and bit rate together are unique per row, so the files and recorded
        // properties do not collide.
        const std::string name = std::to_string(c.rate) + "-" + std::to_string(c.channels) + "-" +
                                 (c.bitRate ? c.bitRate : "default");
        SCOPED_TRACE(name);
        const std::vector<int16_t> original = SpeechLike(c.rate, c.channels);
        const std::string wav = SaveWavSamples(PathOf(name + ".wav"), static_cast<DWORD>(c.rate),
                                               static_cast<WORD>(c.channels), original);
        const std::string out = PathOf(name + ".vxs");
        std::vector<std::string> args = {"pack-script", "-o", out, "--voice", wav};
        if (c.bitRate)
            args.insert(args.end(), {"--bitrate", c.bitRate});
        const ToolRun pack = Run(args);
        ASSERT_EQ(pack.status, 0) << pack.err;
        EXPECT_EQ(pack.err, "");

        const CLoadedScript loaded(out);
        ASSERT_TRUE(loaded.loaded);
        const CZQWave& wave = loaded.store.tracks.voiceWave;
        ASSERT_NE(wave.m_pFormat, nullptr);
        EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, static_cast<DWORD>(c.rate));
        EXPECT_EQ(wave.m_pFormat->nChannels, c.channels);
        ASSERT_EQ(wave.m_pFormat->wBitsPerSample, 16);
        void* locked = wave.Lock();
        ASSERT_NE(locked, nullptr);
        const auto* first = static_cast<const int16_t*>(locked);
        // Copied before Unlock, since the locked pointer should not be used after it. m_dwSize is
        // in bytes, hence the halving.
        const std::vector<int16_t> decoded(first, first + wave.m_dwSize / 2);
        wave.Unlock(locked);
        // Within a frame or two of the original's length.
        EXPECT_NEAR(static_cast<double>(decoded.size()) / c.channels,
                    static_cast<double>(original.size()) / c.channels, 2048);
        const double snr = MeasureSnr(original, decoded, c.rate, c.channels);
        std::printf("AAC %d Hz, %d channel(s), %s: SNR %.1f dB\n", c.rate, c.channels,
                    c.bitRate ? c.bitRate : "default", snr);
        // Run forks, and text still buffered here would be inherited by the child and written a
        // second time when its freopen flushes stdout.
        std::fflush(stdout);
        RecordProperty(name, std::to_string(snr));
        EXPECT_GE(snr, c.minSnr);
    }
}

TEST_F(ToolVoiceCodecTest, OtherRecordingsAreDecodedFirst)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    const std::string wav = SaveWavSamples(PathOf("speech.wav"), 44100, 2, SpeechLike(44100, 2));
    for (const char* extension : {"flac", "ogg"})
    {
        SCOPED_TRACE(extension);
        const std::string recording = PathOf(std::string("speech.") + extension);
        // The quotes keep a temporary path with spaces in one piece for the shell.
        ASSERT_EQ(std::system(("sox '" + wav + "' '" + recording + "'").c_str()), 0);
        for (const char* codec : {"aac", "amr"})
        {
            SCOPED_TRACE(codec);
            const std::string out = PathOf(std::string(extension) + "-" + codec + ".vxs");
            const ToolRun pack =
                Run({"pack-script", "-o", out, "--voice", recording, "--voice-codec", codec});
            ASSERT_EQ(pack.status, 0) << pack.err;
            const CLoadedScript loaded(out);
            ASSERT_TRUE(loaded.loaded);
            const WAVEFORMATEX* format = loaded.store.tracks.voiceWave.m_pFormat;
            ASSERT_NE(format, nullptr);
            // AAC keeps the recording's 44100 Hz, while AMR comes back at 8000 Hz.
            EXPECT_EQ(format->nSamplesPerSec, std::string(codec) == "amr" ? 8000u : 44100u);
            // Dividing bytes by bytes per second gives the duration whatever the rate and channel
            // count, so one check fits both codecs. For 16-bit mono at 8000 Hz, 32000 bytes make 2
            // s.
            const double seconds =
                static_cast<double>(loaded.store.tracks.voiceWave.m_dwSize) / format->nAvgBytesPerSec;
            EXPECT_NEAR(seconds, kSpeechSeconds, 0.05);
        }
    }
}

} // namespace
