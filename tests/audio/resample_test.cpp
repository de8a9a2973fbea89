/*
 * Compares the wave resampler with a slow reference and with results worked out by hand. Both
 * conversions go in two stages: the source is up-sampled by a power of two to at least the target
 * rate, then output frames are read from it at quarter-frame positions. The reference has to
 * repeat the rounding of each step, because the results are compared byte for byte. The other
 * tests cover single properties: progress and reports, channel and bit conversion, 32-bit limits
 * and refused input.
 */
#include "audio/standard_formats.h"
#include "audio/zq_wave.h"
#include "tests/audio/wave_test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using WavePtr = std::unique_ptr<CZQWave>;
using Texts = std::vector<std::string>;

// Computed from channels and bits instead of nBlockAlign, which one test sets to 3 for frames of 2
// bytes.
DWORD FrameSize(const WAVEFORMATEX& f)
{
    return f.nChannels * (f.wBitsPerSample / 8u);
}

// The conversion written the plain way, one GetFrame/PutFrame per frame
// access, for comparison with the optimised loops.
WavePtr ReferenceResample(const CZQWave& source, const WAVEFORMATEX& target, DWORD mask)
{
    const WAVEFORMATEX& s = *source.m_pFormat;
    CZQWave up;
    up.SetFormat(&target);
    const DWORD frames = source.m_dwSize / FrameSize(s);
    uint64_t rate = s.nSamplesPerSec;
    // Doubling stops at the first rate not below the target: 8000 Hz for a 22050 Hz target goes
    // over 16000 to 32000. The source rate must not be 0, or the loop would not end.
    while (rate < target.nSamplesPerSec)
        rate *= 2;
    up.SetRate(static_cast<DWORD>(rate));
    // The quotient is a power of two, 32000 / 8000 = 4 in the example, which the halving passes
    // below depend on.
    const DWORD factor = static_cast<DWORD>((s.nSamplesPerSec + rate - 1) / s.nSamplesPerSec);
    up.m_dwSize = FrameSize(target) * factor * frames;
    up.CreateBuffer(up.m_dwSize);
    if (up.SameFormat(&source))
    {
        // The up-sampled wave holds whole frames, so an incomplete frame at the end of the source
        // is left out.
        std::memcpy(up.Lock(), source.Lock(), std::min(up.m_dwSize, source.m_dwSize));
    }
    else
    {
        for (DWORD i = 0; i < frames; ++i)
        {
            const StereoSample v = source.GetFrame(i);
            // Source frames land on multiples of the factor, already in the target's channels and
            // bits; the gaps are filled next.
            up.PutFrame(i * factor, v.nLeft, v.nRight);
        }
        // Coarse to fine: each pass puts the mean of two known frames halfway between them, and
        // the next pass builds on these. With factor 4, step 4 fills frames 2, 6, 10 and step 2
        // the odd ones. With factor 1 there is nothing to fill.
        for (DWORD step = factor; step > 1; step /= 2)
        {
            for (DWORD m = 0; m < factor * frames; m += step)
            {
                StereoSample v = up.GetFrame(m);
                // For the last source frame this reads past the end, which counts as silence, so
                // the wave fades toward zero there.
                v += up.GetFrame(m + step);
                v /= 2;
                up.PutFrame(m + step / 2, v.nLeft, v.nRight);
            }
        }
    }

    auto out = std::make_unique<CZQWave>();
    out->SetFormat(&target);
    // Size in proportion to the two byte rates, rounded to nearest, then up to a whole block. The
    // product can exceed 32 bits, hence the 64-bit arithmetic. The source size includes an
    // incomplete last frame here.
    uint64_t size =
        (static_cast<uint64_t>(target.nAvgBytesPerSec) * source.m_dwSize + s.nAvgBytesPerSec / 2) /
        s.nAvgBytesPerSec;
    size = (size + target.nBlockAlign - 1) / target.nBlockAlign * target.nBlockAlign;
    // The mask is applied after the rounding to blocks, so the size need not be a multiple of a
    // block or frame any more; the frame count below rounds down.
    out->m_dwSize = static_cast<DWORD>(size) & mask;
    out->CreateBuffer(out->m_dwSize);
    const uint64_t count = out->m_dwSize / FrameSize(target);
    const uint64_t upFrames = up.m_dwSize / FrameSize(target);
    for (uint64_t first = 0; first < count; first += 8192)
    {
        // Positions are in quarter frames. The start of a run and the offset within it are rounded
        // down separately, so their sum can be one less than a single division would give. The run
        // length of 8192 must therefore match the tested code.
        const uint64_t base = rate * first * 4 / target.nSamplesPerSec;
        for (uint64_t i = 0; i < std::min<uint64_t>(8192, count - first); ++i)
        {
            const uint64_t p = base + rate * i * 4 / target.nSamplesPerSec;
            StereoSample v;
            // Interpolation needs a right neighbour. Where there is none the sample keeps its
            // initial zero.
            if ((p >> 2) + 1 < upFrames)
            {
                // Four steps of a quarter frame weight the two neighbours: with p & 3 equal to 1
                // the indices are left, left, left, right, that is 3 to 1.
                for (uint64_t k = 0; k < 4; ++k)
                    v += up.GetFrame(static_cast<DWORD>((p + k) >> 2));
                // The shift rounds down, unlike the division by 2 above, which truncates toward
                // zero: a sum of -5 gives -2 here, not -1.
                v.nLeft >>= 2;
                v.nRight >>= 2;
            }
            out->PutFrame(static_cast<DWORD>(first + i), v.nLeft, v.nRight);
        }
    }
    return out;
}

struct Source
{
    DWORD rate;
    WORD channels;
    WORD bits;
};

class ResampleMatchesReferenceTest : public testing::TestWithParam<Source>
{
};

// Every standard target from each source layout, over enough frames that
// the larger outputs span several runs.
TEST_P(ResampleMatchesReferenceTest, EveryStandardTarget)
{
    const Source src = GetParam();
    const WAVEFORMATEX format = PcmFormat(src.rate, src.channels, src.bits);
    CZQWave source;
    // One byte more than 3001 frames, so the incomplete frame at the end is covered for every
    // layout wider than a byte.
    FillWave(source, format, Noise(3001 * FrameSize(format) + 1, src.rate));
    for (const StandardFormat& row : kStandardFormats)
    {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << row.dwCode);
        const WavePtr converted(source.ConvertTo(row.dwCode, 0xFFFFFFFF, nullptr));
        ASSERT_NE(converted, nullptr);
        // The target is the format the conversion chose for the code, so both waves are built for
        // the same record.
        const WavePtr expected = ReferenceResample(source, *converted->m_pFormat, 0xFFFFFFFF);
        EXPECT_TRUE(converted->SameFormat(expected.get()));
        ASSERT_EQ(converted->m_dwSize, expected->m_dwSize);
        EXPECT_TRUE(WaveBytes(*converted) == WaveBytes(*expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ResampleMatchesReferenceTest,
                         testing::Values(Source{8000, 1, 16}, Source{11025, 2, 8}, Source{22050, 1, 8},
                                         Source{44100, 2, 16}, Source{48000, 1, 16}, Source{16000, 2, 32},
                                         Source{32000, 3, 16}, Source{12000, 1, 24}),
                         [](const testing::TestParamInfo<Source>& info)
                         {
                             // The test framework accepts letters, digits and underscores in these
                             // names and needs them unique; the first is "8000Hz1ch16bit".
                             return std::to_string(info.param.rate) + "Hz" +
                                    std::to_string(info.param.channels) + "ch" +
                                    std::to_string(info.param.bits) + "bit";
                         });

TEST(ResampleTest, OddTargetsAndMasksMatchTheReference)
{
    CZQWave source;
    FillWave(source, PcmFormat(11025, 2, 16), Noise(4 * 20000, 9));
    WAVEFORMATEX odd = PcmFormat(7000, 2, 8);
    odd.nAvgBytesPerSec = 12345; // the output size follows the record as given
    odd.nBlockAlign = 3;
    // The unmasked size is (12345 x 80000 + 22050) / 44100 = 22395 bytes, already a multiple of 3.
    // The second mask leaves 0 bytes, which must still give a wave and not null; the third leaves
    // 891, or 445 frames and a spare byte.
    for (DWORD mask : {0xFFFFFFFFu, 0xFFFF0000u, 0x3FFu})
    {
        SCOPED_TRACE(mask);
        const WavePtr converted(source.Resample(&odd, mask, nullptr));
        ASSERT_NE(converted, nullptr);
        const WavePtr expected = ReferenceResample(source, odd, mask);
        ASSERT_EQ(converted->m_dwSize, expected->m_dwSize);
        EXPECT_TRUE(WaveBytes(*converted) == WaveBytes(*expected));
    }
}

// Low byte first, in two's complement: -5 becomes 0xFB, 0xFF. Values must fit in 16 bits, as
// higher bits are dropped.
Bytes Samples16(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
    {
        out.push_back(static_cast<BYTE>(v));
        out.push_back(static_cast<BYTE>(v >> 8));
    }
    return out;
}

TEST(ResampleTest, UpsamplingByFourFillsByHalvingAndReportsProgress)
{
    CZQWave source;
    FillWave(source, PcmFormat(8000, 1, 16), Samples16({400, -800, 1203}));
    ReportCapture reports;
    RecordingProgress progress;
    const WavePtr out(source.ConvertTo(0x40, 0xFFFFFFFF, &progress));
    ASSERT_NE(out, nullptr);
    // (44100 x 6 + 8000) / 16000 = 17, rounded up to 18 bytes.
    EXPECT_EQ(out->m_dwSize, 18u);
    // Up-sampled to 32000 Hz: the sources at 0, 4, 8, the midpoints at 2, 6,
    // 10 (10 from 1203 and the silence past the end), then the quarters;
    // means truncate toward zero ((-800 + 201) / 2 = -299). Output frame j
    // lies at p = 4 x 32000 x j / 22050 quarter frames.
    const int up[] = {400, 100, -200, -500, -800, -299, 201, 702, 1203, 902, 601, 300};
    for (DWORD j = 0; j < 9; ++j)
    {
        const uint64_t p = 32000ull * j * 4 / 22050;
        const uint64_t at = p >> 2;
        // Frame 1 lies at p = 5, so at = 1 with fraction 1: (3 x 100 + 1 x -200) >> 2 = 25. Frame
        // 8 lies at p = 46, so at = 11, the last up-sampled frame, and the result is 0.
        const int expected =
            at + 1 < 12 ? static_cast<int>(((4 - (p & 3)) * up[at] + (p & 3) * up[at + 1])) >> 2 : 0;
        EXPECT_EQ(out->GetFrame(j).nLeft, expected) << "frame " << j;
    }
    constexpr int M = RecordingProgress::kStateMark;
    // The order of the calls is checked as well as the values. The leading 10 belongs to
    // up-sampling frame by frame; a plain byte copy starts with 20, as the next test shows.
    EXPECT_EQ(progress.m_events, (std::vector<int>{10, M, 50, 30, 50, M, 100, M, 100, M}));
    EXPECT_EQ(reports.Texts(), Texts{"Up sampling ok !"});
}

TEST(ResampleTest, HalvingTheRateTakesEverySecondFrame)
{
    Bytes data;
    for (int i = 0; i < 1001; ++i)
    {
        const Bytes s = Samples16({i * 37 - 18000});
        data.insert(data.end(), s.begin(), s.end());
    }
    CZQWave source;
    FillWave(source, PcmFormat(44100, 1, 16), data);
    RecordingProgress progress;
    const WavePtr out(source.ConvertTo(0x40, 0xFFFFFFFF, &progress));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(progress.m_events.front(), 20); // stage 1 is a byte copy
    // (44100 x 2002 + 44100) / 88200 = 1001 bytes, rounded up to 1002, which is 501 frames.
    ASSERT_EQ(out->m_dwSize, 1002u);
    // No up-sampling is needed, and p = 44100 x 4 x j / 22050 = 8j falls exactly on source frame
    // 2j, so no neighbour is mixed in.
    for (DWORD j = 0; j < 500; ++j)
        ASSERT_EQ(out->GetFrame(j), source.GetFrame(2 * j)) << j;
    EXPECT_EQ(out->GetFrame(500), StereoSample{}); // frame 1000 has no right neighbour
}

TEST(ResampleTest, SameFormatCopiesAllButTheLastFrame)
{
    CZQWave source;
    FillWave(source, PcmFormat(44100, 2, 16), Noise(4 * 100, 3));
    const WavePtr out(source.ConvertTo(0x800, 0xFFFFFFFF, nullptr));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->m_dwSize, source.m_dwSize);
    const Bytes in = WaveBytes(source);
    const Bytes got = WaveBytes(*out);
    // The last 4 bytes are one stereo frame of 16 bits. It has no right neighbour and becomes
    // silence even when nothing is converted.
    EXPECT_TRUE(std::equal(got.begin(), got.end() - 4, in.begin()));
    EXPECT_EQ(Bytes(got.end() - 4, got.end()), Bytes(4, 0));
}

TEST(ResampleTest, ChannelsAreDroppedOrDuplicated)
{
    CZQWave stereo;
    FillWave(stereo, PcmFormat(22050, 2, 16), Samples16({100, -5, 200, -6, 300, -7}));
    const WavePtr mono(stereo.ConvertTo(0x40, 0xFFFFFFFF, nullptr));
    ASSERT_NE(mono, nullptr);
    // The left channel is kept, not a mean of both: 100 and -5 give 100. The last frame is silent
    // for want of a right neighbour.
    EXPECT_EQ(WaveBytes(*mono), Samples16({100, 200, 0}));

    CZQWave single;
    FillWave(single, PcmFormat(22050, 1, 16), Samples16({100, 200, 300}));
    const WavePtr both(single.ConvertTo(0x80, 0xFFFFFFFF, nullptr));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(WaveBytes(*both), Samples16({100, 100, 200, 200, 0, 0}));

    // 8-bit stereo keeps left in the first byte of a frame, right in the second.
    const WavePtr bytes(stereo.ConvertTo(0x20, 0xFFFFFFFF, nullptr));
    ASSERT_NE(bytes, nullptr);
    // Eight bits are the high byte plus 128: 100 gives 128, -5 gives -1 + 128 = 127, and the
    // silent last frame is 128.
    EXPECT_EQ(WaveBytes(*bytes), (Bytes{128, 127, 128, 127, 128, 128}));
}

TEST(ResampleTest, SixteenBitExtremesMapOntoEightBits)
{
    CZQWave source;
    // The zero frame gives the first one its right neighbour; without it the extremes would come
    // out as silence.
    FillWave(source, PcmFormat(44100, 2, 16), Samples16({-32768, 32767, 0, 0}));
    const WavePtr out(source.ConvertTo(0x200, 0xFFFFFFFF, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(WaveBytes(*out), (Bytes{0, 255, 128, 128}));
    // Reading back gives (255 - 128) x 256 = 32512, since the low byte of 32767 is lost.
    EXPECT_EQ(out->GetFrame(0), (StereoSample{-32768, 32512}));
}

TEST(ResampleTest, ElevenToNinetySixKilohertzSpansRunsWithoutWrapping)
{
    // A slow ramp: positions that wrapped at a run boundary would jump back.
    Bytes data;
    for (int i = 0; i < 2000; ++i)
    {
        const Bytes s = Samples16({i * 16 - 16000});
        data.insert(data.end(), s.begin(), s.end());
    }
    CZQWave source;
    FillWave(source, PcmFormat(11025, 1, 16), data);
    const WavePtr out(source.ConvertTo(0x40000, 0xFFFFFFFF, nullptr));
    ASSERT_NE(out, nullptr);
    const DWORD frames = out->m_dwSize / 2;
    // Ensures a third run. The second one already starts at 176400 x 8192 x 4, about 5.8e9 before
    // the division, which is beyond 32 bits.
    ASSERT_GT(frames, 2 * 8192u);
    int previous = INT32_MIN;
    // The last 20 frames are left out because the ramp falls to silence after the last source
    // frame, over about 9 output frames.
    for (DWORD j = 0; j + 20 < frames; ++j)
    {
        const int v = out->GetFrame(j).nLeft;
        ASSERT_GE(v, previous) << "frame " << j;
        previous = v;
    }
    const WavePtr expected = ReferenceResample(source, *out->m_pFormat, 0xFFFFFFFF);
    EXPECT_TRUE(WaveBytes(*out) == WaveBytes(*expected));
}

TEST(ResampleTest, RefusedInputsGiveNull)
{
    ReportCapture reports;
    CZQWave source;
    FillWave(source, PcmFormat(22050, 1, 16), Samples16({1, 2}));
    EXPECT_EQ(source.ConvertTo(0x3, 0xFFFFFFFF, nullptr), nullptr);
    EXPECT_EQ(source.ConvertTo(0, 0xFFFFFFFF, nullptr), nullptr);
    EXPECT_EQ(source.Resample(nullptr, 0xFFFFFFFF, nullptr), nullptr);

    WAVEFORMATEX target = PcmFormat(22050, 1, 16);
    // The output size is rounded to this value, so 0 would mean a division by zero.
    target.nBlockAlign = 0;
    EXPECT_EQ(source.Resample(&target, 0xFFFFFFFF, nullptr), nullptr);

    CZQWave empty;
    empty.SetStandardFormat(0x40);
    empty.CreateBuffer(0);
    EXPECT_EQ(empty.ConvertTo(0x40, 0xFFFFFFFF, nullptr), nullptr);
    // Done last, since the source is refused from here on. The output size is divided by this
    // rate.
    source.m_pFormat->nAvgBytesPerSec = 0;
    EXPECT_EQ(source.ConvertTo(0x40, 0xFFFFFFFF, nullptr), nullptr);
    // These refusals come before the first stage, so not even its success message is reported.
    EXPECT_TRUE(reports.Texts().empty());
}

TEST(ResampleTest, OversizedBuffersAreRefused)
{
    CZQWave source;
    FillWave(source, PcmFormat(1, 1, 16), Samples16({1, 2, 3, 4}));
    source.m_pFormat->nAvgBytesPerSec = 1;

    // Up-sampling 1 Hz to 3e9 Hz would need more than 32 bits of size.
    WAVEFORMATEX huge = PcmFormat(3000000000u, 1, 16);
    {
        ReportCapture reports;
        // Doubling from 1 Hz passes 2^31, still below 3e9, and ends at 2^32; four frames of 2
        // bytes would then take 2^35 bytes.
        EXPECT_EQ(source.Resample(&huge, 0xFFFFFFFF, nullptr), nullptr);
        EXPECT_EQ(reports.Texts(), Texts{"Insufficient memory when creating up-sampling buffer !"});
    }
    // A small rate but an output size past 32 bits.
    WAVEFORMATEX wide = PcmFormat(2, 1, 16);
    // Up-sampling to 2 Hz takes just 16 bytes and succeeds, so its message comes first. The output
    // would then need 0xFFFFFFFF x 8 bytes, and the second stage refuses.
    wide.nAvgBytesPerSec = 0xFFFFFFFF;
    ReportCapture reports;
    EXPECT_EQ(source.Resample(&wide, 0xFFFFFFFF, nullptr), nullptr);
    EXPECT_EQ(reports.Texts(),
              (Texts{"Up sampling ok !", "Insufficient memory in allocating resampling buffer !"}));
}

TEST(ResampleTest, SourceIsNotChanged)
{
    CZQWave source;
    const Bytes data = Noise(4 * 500, 8);
    FillWave(source, PcmFormat(22050, 2, 16), data);
    // A copy of the record, since the pointer leads to the wave's own format and would show a
    // change on both sides of the comparison.
    const WAVEFORMATEX before = *source.m_pFormat;
    const WavePtr out(source.ConvertTo(0x1000, 0xFFFFFFFF, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(WaveBytes(source), data);
    EXPECT_EQ(std::memcmp(source.m_pFormat, &before, sizeof before), 0);
}

} // namespace
