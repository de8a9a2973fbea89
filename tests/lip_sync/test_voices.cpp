/*
 * Turns a spoken voice into the wave a codec would deliver, by way of an encoder, a script file on
 * disk and the presentation loader. DecodedVoice leads: the Wav case only wraps the samples, while
 * the others are brought to 8000 Hz mono, encoded, saved as a script with one voice and loaded
 * again. EncodeDelta follows the decoder's state sample by sample, so its step and accumulator
 * rules have to match the decoder's, or the decoded wave drifts away from the input.
 */
#include "tests/lip_sync/test_voices.h"

#include "audio/standard_formats.h"
#include "codec/delta_codec_params.h"
#include "content/voice_track.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/lip_sync/celp_test_encoder.h"
#include "tools/author/voice_input.h"
#include "tools/common/presentation_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

constexpr uint32_t kCodedRate = 8000;
constexpr int kDeltaCodeBits = 4;
// M = 2^(N-1) for 4-bit codes: the sign bit, and 8 magnitudes.
constexpr int kDeltaSignBit = 8;
// The step-exponent table of 4-bit codes and the step's start and floor.
constexpr int kDeltaStepExponent[kDeltaSignBit] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr double kDeltaStartStep = kDeltaSignBit - 0.6;
constexpr double kDeltaStepFloor = kDeltaSignBit - 1;
// Codes that would grow the step past this are not used: one code at a time
// cannot see that a runaway step leaves no small corrections.
constexpr double kDeltaStepCeiling = 16384;

// The samples of a 16-bit wave.
std::vector<int16_t> WaveSamples(const CZQWave& wave)
{
    void* locked = wave.Lock();
    if (!locked)
        return {};
    std::vector<int16_t> samples(wave.m_dwSize / sizeof(int16_t));
    std::memcpy(samples.data(), locked, samples.size() * sizeof(int16_t));
    wave.Unlock(locked);
    return samples;
}

// The voice at 8000 Hz mono, converted as the tool converts a WAV file.
std::vector<int16_t> At8k(const SpokenVoice& voice)
{
    const std::unique_ptr<CZQWave> wave = MakeWave(voice.samples, voice.nRate, 1);
    const std::unique_ptr<CZQWave> converted(wave->ConvertTo(kStandardFormat8kMono16, kAllSizes, nullptr));
    return converted ? WaveSamples(*converted) : std::vector<int16_t>{};
}

} // namespace

const char* TestCodecName(TestCodec codec)
{
    switch (codec)
    {
    case TestCodec::Wav:
        return "WAV";
    case TestCodec::Amr:
        return "AMR";
    case TestCodec::Delta:
        return "delta";
    case TestCodec::Celp:
        return "CELP";
    }
    return "?";
}

std::unique_ptr<CZQWave> MakeWave(const std::vector<int16_t>& samples, uint32_t nRate, uint16_t nChannels)
{
    auto wave = std::make_unique<CZQWave>();
    const WAVEFORMATEX format = MakePcmFormat(nChannels, nRate, 16);
    const auto bytes = static_cast<DWORD>(samples.size() * sizeof(int16_t));
    if (!wave->SetFormat(&format) || !wave->CreateBuffer(bytes))
        return nullptr;
    wave->m_dwSize = bytes;
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (bytes > 0)
        std::memcpy(wave->m_pData, samples.data(), bytes);
    return wave;
}

std::vector<uint8_t> EncodeDelta(const std::vector<int16_t>& samples)
{
    // Two codes share a byte and an odd count is rounded up: 5 samples take 3 bytes, the last high
    // half staying 0.
    std::vector<uint8_t> codes((samples.size() + 1) / 2, 0);
    double step = kDeltaStartStep;
    int32_t accumulator = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The search works on the rounded step, while step itself stays fractional: 7.4 is used as
        // 7.
        const auto si = static_cast<int32_t>(step + 0.5);
        int best = 0;
        // Code 0 is the starting choice. It shrinks the step, so the ceiling test below never bars
        // it and there is always a code to fall back on.
        int32_t bestDelta = si / kDeltaSignBit;
        for (int code = 0; code < 2 * kDeltaSignBit; ++code)
        {
            const int m = code % kDeltaSignBit;
            if (step * std::pow(1.1, kDeltaStepExponent[m]) > kDeltaStepCeiling && kDeltaStepExponent[m] > 0)
                continue;
            const int32_t magnitude = (m + 1) * si / kDeltaSignBit;
            const int32_t delta = code >= kDeltaSignBit ? -magnitude : magnitude;
            if (std::abs(samples[i] - (accumulator + delta)) <
                std::abs(samples[i] - (accumulator + bestDelta)))
            {
                best = code;
                bestDelta = delta;
            }
        }
        accumulator += bestDelta;
        // A first sample of 100 is out of reach, so code 7 wins with a delta of 7; the step grows
        // from 7.4 by 1.1^8 to about 15.9, and the next sample can move by 16. Codes of small
        // magnitude divide the step by 1.1, down to the floor of 7.
        step = std::max(step * std::pow(1.1, kDeltaStepExponent[best % kDeltaSignBit]), kDeltaStepFloor);
        // The earlier sample goes in the low half: code 7 and then code 9 make 0x97.
        codes[i / 2] |= static_cast<uint8_t>(best << (4 * (i % 2)));
    }
    return codes;
}

std::unique_ptr<CZQWave> DecodedVoice(const SpokenVoice& voice, TestCodec codec, const std::string& folder)
{
    if (codec == TestCodec::Wav)
        return MakeWave(voice.samples, voice.nRate, 1);
    const std::vector<int16_t> samples = At8k(voice);
    if (samples.empty())
        return nullptr;

    CChunkFileWriter script("xs0");
    if (codec == TestCodec::Amr)
    {
        script.AddVoice(static_cast<uint32_t>(VoiceCodecType::Amr),
                        EncodeAmrNb(samples.data(), samples.size()));
    }
    else if (codec == TestCodec::Celp)
    {
        script.AddVoice(static_cast<uint32_t>(VoiceCodecType::Celp), EncodeCelp(samples));
    }
    else
    {
        const std::vector<uint8_t> codes = EncodeDelta(samples);
        DeltaCodecParams params{};
        params.sampleRate = kCodedRate;
        params.codeBits = kDeltaCodeBits;
        params.outputBits = 16;
        // dataSize counts bytes and sampleCount samples: 801 samples give 401 bytes, and only the
        // sample count tells that the last half byte is padding.
        params.dataSize = static_cast<LONG>(codes.size());
        params.sampleCount = static_cast<LONG>(samples.size());
        script.AddVoice(static_cast<uint32_t>(VoiceCodecType::Delta), codes, RecordBytes(params));
    }
    const std::string path = script.Save(folder + "/voice.vxs");

    CPresentationFile file;
    if (!file.Load(path))
    {
        ADD_FAILURE() << "the script does not load: " << file.Error();
        return nullptr;
    }
    const CZQWave& decoded = file.Tracks().voiceWave;
    // WaveSamples reads 16-bit values and MakeWave is told one channel, so another layout would be
    // misread.
    if (!decoded.m_pFormat || decoded.m_pFormat->wBitsPerSample != 16 || decoded.m_pFormat->nChannels != 1)
        return nullptr;
    // The store goes with the file, so the samples are copied out.
    return MakeWave(WaveSamples(decoded), decoded.m_pFormat->nSamplesPerSec, 1);
}
