// cameo-tool lipsync and pack-script --lipsync on a voice of tone bursts:
// the keys, time lines and packed track the author gets, and the usage
// errors.
#include "tests/e2e/tool_test_support.h"
#include "tests/e2e/wave_file_fixture.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <sstream>

namespace
{

constexpr DWORD kRate = 16000;
// Bursts of a buzz with vowel-like resonances that glide down by 30 % as a
// voice's do (a steady sound is a tone, which keeps the mouth shut): 300 ms
// on, 400 ms off, four times, 2.8 s in all.
constexpr int kBursts = 4;
constexpr double kOnSeconds = 0.3;
constexpr double kPeriodSeconds = 0.7;

std::vector<int16_t> BurstSamples()
{
    std::vector<int16_t> samples(static_cast<size_t>(kBursts * kPeriodSeconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double inBurst = std::fmod(t, kPeriodSeconds);
        // The phase of a frequency falling linearly to 70 % over the burst.
        const double glide = inBurst - 0.15 * inBurst * inBurst / kOnSeconds;
        if (inBurst < kOnSeconds)
            samples[i] = static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * 700 * glide) +
                                              3000 * std::sin(2 * std::numbers::pi * 1200 * glide));
    }
    return samples;
}

std::string SaveBurstWav(const std::string& path)
{
    return SaveWavSamples(path, kRate, 1, BurstSamples());
}

// The same bursts as 32-bit samples under an extensible format chunk, as
// sox writes samples wider than 16 bits; the player's wave reader takes only
// the plain PCM chunk.
std::string SaveExtensibleBurstWav(const std::string& path)
{
    std::string data;
    const auto put = [&data](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            data.push_back(static_cast<char>(value >> (8 * i)));
    };
    const std::vector<int16_t> samples = BurstSamples();
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 4);
    data += "RIFF";
    put(4 + 8 + 40 + 8 + dataBytes, 4);
    data += "WAVEfmt ";
    put(40, 4);
    put(0xFFFE, 2);    // WAVE_FORMAT_EXTENSIBLE
    put(1, 2);         // mono
    put(kRate, 4);     // rate
    put(kRate * 4, 4); // bytes a second
    put(4, 2);         // block align
    put(32, 2);        // container bits
    put(22, 2);        // extra bytes
    put(32, 2);        // valid bits
    put(4, 4);         // front centre
    put(1, 4);         // PCM subformat GUID 00000001-0000-0010-8000-00aa00389b71
    put(0x00100000, 4);
    put(0xaa000080, 4);
    put(0x719b3800, 4);
    data += "data";
    put(dataBytes, 4);
    for (int16_t sample : samples)
        put(static_cast<uint32_t>(static_cast<int32_t>(sample) * 65536), 4);
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

struct KeyLine
{
    long track, time, jaw, width, v2, v3;
};

std::vector<KeyLine> ParseKeys(const std::string& text)
{
    std::vector<KeyLine> keys;
    std::istringstream in(text);
    KeyLine k{};
    while (in >> k.track >> k.time >> k.jaw >> k.width >> k.v2 >> k.v3)
        keys.push_back(k);
    return keys;
}

class ToolLipSyncTest : public ToolTest
{
};

TEST_F(ToolLipSyncTest, ExtensibleWavGivesTheKeysOfThePlainOne)
{
    const ToolRun plain = Run({"lipsync", SaveBurstWav(PathOf("voice.wav"))});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const ToolRun extensible = Run({"lipsync", SaveExtensibleBurstWav(PathOf("wide.wav"))});
    ASSERT_EQ(extensible.status, 0) << extensible.err;
    EXPECT_EQ(extensible.out, plain.out);
}

TEST_F(ToolLipSyncTest, KeysOpenInEachBurstAndCloseBetween)
{
    const ToolRun run = Run({"lipsync", SaveBurstWav(PathOf("voice.wav"))});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<KeyLine> keys = ParseKeys(run.out);
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<long>(keys.size()));
    EXPECT_EQ(keys.front().time, 0);
    long previous = -1;
    for (const KeyLine& k : keys)
    {
        EXPECT_EQ(k.track, 0);
        EXPECT_GT(k.time, previous);
        EXPECT_GE(k.jaw, 0);
        EXPECT_LE(k.jaw, 1000);
        EXPECT_EQ(k.v2, 0);
        EXPECT_EQ(k.v3, 0);
        previous = k.time;
    }
    // Every burst opens the mouth, every gap between them shuts it.
    for (int burst = 0; burst < kBursts; ++burst)
    {
        const long start = static_cast<long>(burst * kPeriodSeconds * 1000);
        long open = 0;
        long inGap = -1; // the jaw of the last key before the middle of the gap
        for (const KeyLine& k : keys)
        {
            if (k.time >= start && k.time < start + 300)
                open = std::max(open, k.jaw);
            if (k.time <= start + 500)
                inGap = k.jaw;
        }
        EXPECT_GT(open, 300) << "burst " << burst;
        EXPECT_EQ(inGap, 0) << "gap after burst " << burst;
    }
}

TEST_F(ToolLipSyncTest, TimeLinesHaveOneRowPerFrame)
{
    const std::string wav = SaveBurstWav(PathOf("voice.wav"));
    const ToolRun tsv = Run({"lipsync", wav, "--format", "tsv", "--fps", "25"});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    std::istringstream lines(tsv.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header, "time\tjaw_open\tmouth_width");
    std::vector<double> times;
    double t = 0;
    long jaw = 0;
    long width = 0;
    while (lines >> t >> jaw >> width)
        times.push_back(t);
    // 2.8 s and the closing hop after it, at 25 frames a second.
    ASSERT_EQ(times.size(), 71u);
    EXPECT_DOUBLE_EQ(times[1] - times[0], 0.04);

    const ToolRun json = Run({"lipsync", wav, "--format=json", "--fps=25", "-o", PathOf("curve.json")});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "");
    const JsonView document = JsonView::Parse(ReadText(PathOf("curve.json")));
    EXPECT_EQ(document["fps"].Number(), 25);
    ASSERT_EQ(document["frames"].Size(), times.size());
    EXPECT_DOUBLE_EQ(document["frames"][1]["time"].Number(), 0.04);
}

TEST_F(ToolLipSyncTest, AWavWithoutSamplesGivesAnEmptyCurve)
{
    const std::string wav = SaveWavSamples(PathOf("empty.wav"), kRate, 1, {});
    const ToolRun keys = Run({"lipsync", wav});
    ASSERT_EQ(keys.status, 0) << keys.err;
    EXPECT_EQ(keys.out, "");
    const ToolRun tsv = Run({"lipsync", wav, "--format", "tsv"});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(tsv.out, "time\tjaw_open\tmouth_width\n");
    const ToolRun json = Run({"lipsync", wav, "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(JsonView::Parse(json.out)["frames"].Size(), 0u);
}

TEST_F(ToolLipSyncTest, PackScriptWritesTheKeysOfItsVoiceIntoTrackZero)
{
    const std::string wav = SaveBurstWav(PathOf("voice.wav"));
    const ToolRun pack = Run({"pack-script", "-o", PathOf("talk.vxs"), "--voice", wav, "--lipsync"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"talk.vxs", "voice.wav"}));
    // The packed voice, decoded as the player decodes it, gives the keys the
    // track holds.
    const ToolRun keys = Run({"lipsync", PathOf("talk.vxs")});
    ASSERT_EQ(keys.status, 0) << keys.err;
    const ToolRun info = Run({"info", PathOf("talk.vxs")});
    ASSERT_EQ(info.status, 0) << info.err;
    const JsonView document = JsonView::Parse(info.out);
    const JsonView& track = document["files"][0]["script"]["tracks"][0];
    EXPECT_EQ(track["key_count"].Number(), static_cast<double>(ParseKeys(keys.out).size()));
    EXPECT_GE(track["key_count"].Number(), 8);

    // Packed to standard output, the voice is analysed the same way.
    const ToolRun piped = Run({"pack-script", "-o", "-", "--voice", wav, "--lipsync"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ByteVector(piped.out.begin(), piped.out.end()), ReadBytes(PathOf("talk.vxs")));
}

TEST_F(ToolLipSyncTest, UsageAndInputErrors)
{
    const std::string wav = SaveBurstWav(PathOf("voice.wav"));
    WriteFileBytes(PathOf("keys.txt"), {'0', ' ', '0', ' ', '5', ' ', '0', ' ', '0', ' ', '0', '\n'});
    const struct
    {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"lipsync"}, 2, "lipsync needs exactly one INPUT"},
        {{"lipsync", wav, "--format", "xml"}, 2, "--format is keys, tsv or json"},
        {{"lipsync", wav, "--fps", "0"}, 2, "--fps takes a whole number from 1 to 1000"},
        {{"lipsync", PathOf("missing.wav")}, 1, "missing.wav"},
        {{"lipsync", PathOf("keys.txt")}, 1, "keys.txt"},
        {{"pack-script", "-o", PathOf("x.vxs"), "--lipsync"}, 2, "--lipsync needs a --voice"},
        {{"pack-script", "-o", PathOf("x.vxs"), "--voice", wav, "--lipsync=yes"}, 2, "takes no value"},
        {{"pack-script", "-o", PathOf("x.vxs"), "--voice", wav, "--keys", PathOf("keys.txt"), "--lipsync"},
         2,
         "--lipsync writes track 0"},
    };
    for (const auto& c : cases)
    {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"keys.txt", "voice.wav"}));
}

} // namespace
