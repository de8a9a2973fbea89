// Compares the decoder with the double-precision reference decoder in
// celp_reference.py on a pseudo-random frame stream.
#include "codec/celp_decoder.h"
#include "codec/celp_pitch_table.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Handed to the child process so that python3 runs in the same environment as the test.
extern char** environ;

namespace
{

constexpr int kFrames = 400;     // 12 s of speech
constexpr int kToleranceLsb = 1; // single against double precision

// Deterministic frame bytes (xorshift64).
std::vector<BYTE> RandomFrames(int frames)
{
    // The seed must not be zero, as shifts and XORs would then give zero for ever.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    std::vector<BYTE> bytes(static_cast<size_t>(frames) * kCelpFrameBytes);
    for (BYTE& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<BYTE>(x >> 56);
    }
    return bytes;
}

// Runs the reference decoder; false when python3 cannot be started.
bool RunReference(const std::vector<std::string>& args, int& exitCode)
{
    // The pointers lead into the strings of args, which therefore have to live until the process
    // is started. The list must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // Searches PATH for the program and returns an error number directly, zero meaning success.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    // A child ended by a signal gives -1. That still counts as started, so the test fails on the
    // exit code instead of being skipped.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode != 127; // the shell convention for "command not found"
}

} // namespace

TEST(CelpReference, MatchesReferenceDecoder)
{
    const char* source = std::getenv("CAMEO_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "CAMEO_SOURCE_DIR is not set";
    const std::string dir = std::string(source) + "/tests/codec/";

    ScopedTmpDir tmp;
    const std::string framesPath = tmp.Path() + "/frames.bin";
    const std::string samplesPath = tmp.Path() + "/reference.raw";
    const std::vector<BYTE> frames = RandomFrames(kFrames);
    {
        std::ofstream f(framesPath, std::ios::binary);
        f.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
        ASSERT_TRUE(f.good());
    }
    int exitCode = 0;
    if (!RunReference(
            {"python3", dir + "celp_reference.py", dir + "celp_fs1016_tables.txt", framesPath, samplesPath},
            exitCode))
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(exitCode, 0);

    std::ifstream in(samplesPath, std::ios::binary);
    const std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(raw.size(), static_cast<size_t>(kFrames) * kCelpFrameSamples * 2);

    const CCelpPitchTable pitchTable;
    ASSERT_TRUE(pitchTable.Ready());
    const int config = kCelp16BitConfig;
    CelpDecoderState* state = nullptr;
    ASSERT_EQ(CelpCreate(&config, &state), kCelpOk);
    int worst = 0;
    int differing = 0;
    int clipped = 0;
    for (int n = 0; n < kFrames; ++n)
    {
        CelpFrameParams params;
        ASSERT_EQ(CelpUnpackFrame(frames.data() + n * kCelpFrameBytes, &params), kCelpOk);
        int16_t samples[kCelpFrameSamples];
        ASSERT_EQ(CelpDecodeFrame(state, &params, samples), kCelpOk);
        for (int t = 0; t < kCelpFrameSamples; ++t)
        {
            const size_t at = 2 * (static_cast<size_t>(n) * kCelpFrameSamples + t);
            const int expected = static_cast<int16_t>(static_cast<uint8_t>(raw[at]) |
                                                      (static_cast<uint8_t>(raw[at + 1]) << 8));
            const int diff = std::abs(samples[t] - expected);
            worst = std::max(worst, diff);
            differing += diff != 0;
            clipped += expected == 32767 || expected == -32768;
        }
    }
    EXPECT_EQ(CelpDestroy(state), kCelpOk);
    EXPECT_LE(worst, kToleranceLsb) << differing << " samples differ";
    // The stream must exercise the decoder, not just its clipping.
    EXPECT_LT(clipped, kFrames * kCelpFrameSamples / 10);
    RecordProperty("differing_samples", differing);
    RecordProperty("clipped_samples", clipped);
}
