/*
 * Loads voice chunks of four codecs through CScriptLoader and compares the resulting wave with
 * what the codecs or plain arithmetic give. A test writes a small script file with
 * CChunkFileWriter, then either hands its first chunk to LoadVoiceTrack or runs LoadScript over
 * the whole. Both decode into the voice wave of the attached store, which the next successful load
 * replaces and a malformed chunk leaves alone. Deferring splits the work: LoadScript reads the
 * voice, and LoadDeferredVoice decodes it later.
 */
#include "audio/zq_wave.h"
#include "codec/celp_decoder.h"
#include "codec/celp_pitch_table.h"
#include "codec/delta_voice_decoder.h"
#include "content/chunk_file.h"
#include "content/content_store.h"
#include "content/script_loader.h"
#include "content/voice_track.h"
#include "content/voice_track_length.h"
#include "render/wave_duration.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/content/content_test_support.h"
#include "tests/fixtures/adif_test_stream.h"
#include "tests/fixtures/debug_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace
{
// The codec numbers as a voice chunk stores them; 0 and 5, just outside this range, are among the
// malformed cases.
constexpr uint32_t kDelta = 1;
constexpr uint32_t kCelp = 2;
constexpr uint32_t kMusic = 3;
constexpr uint32_t kAmr = 4;

ByteVector ReadAacFixture(const std::string& name)
{
    // Without the variable, paths start at the working directory. A file that is not found gives
    // an empty vector and no error here; the test then fails at its load, since music without data
    // is refused.
    const char* root = std::getenv("CAMEO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/fixtures/aac/" + name, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DeltaCodecParams DeltaParams(WORD outputBits, LONG sampleCount, LONG dataSize)
{
    // Fields not set below stay zero. With 2-bit codes a byte holds four, so 250 bytes of data are
    // 1000 codes.
    DeltaCodecParams params{};
    params.sampleRate = 11025;
    params.codeBits = 2;
    params.outputBits = outputBits;
    params.dataSize = dataSize;
    params.sampleCount = sampleCount;
    return params;
}

ByteVector CodeBytes(size_t count)
{
    // A fixed pattern, the same on every run: 11, 48, 85 and so on, cut to a byte, so that i = 7
    // gives 270 and is stored as 14. Because 37 is odd, all 256 values occur before the pattern
    // repeats.
    ByteVector codes(count);
    for (size_t i = 0; i < count; ++i)
        codes[i] = static_cast<uint8_t>(i * 37 + 11);
    return codes;
}

class VoiceTrackTest : public ContentFileTest
{
protected:
    // The loader writes into the store through these pointers, so the store has to outlive it. It
    // does: m_store is declared before m_loader and is therefore destroyed after it.
    VoiceTrackTest() { m_loader->AttachTargets(&m_store.tracks, &m_store.data); }

    CZQWave& Wave() { return m_store.tracks.voiceWave; }

    // Reads the script's first chunk, a "wac" chunk, through the loader.
    // With a second chunk behind it, checks that exactly the voice chunk was
    // consumed on success.
    BOOL LoadVoice(const CChunkFileWriter& writer)
    {
        CChunkFile file;
        EXPECT_TRUE(file.OpenForRead(Save(writer, "script.vxs").c_str()));
        // LoadVoiceTrack expects the chunk header to be read already and the file to stand right
        // behind it.
        ChunkHeader header{};
        EXPECT_TRUE(file.ReadChunkHeader(&header));
        const BOOL loaded = m_loader->LoadVoiceTrack(&header, &file);
        ChunkHeader next{};
        // A script without a second chunk skips this check. With one, a voice that left bytes
        // unread or took too many would make the next tag something other than "end".
        if (loaded && file.ReadChunkHeader(&next))
        {
            EXPECT_STREQ(next.szTag, "end");
        }
        return loaded;
    }

    BOOL LoadVoice(uint32_t codec, const ByteVector& data, const ByteVector& deltaParams = {})
    {
        return LoadVoice(
            CChunkFileWriter("xs0").AddVoice(codec, data, deltaParams).AddChunk("end", 0, {1, 2}));
    }

    // A copy, so it can still be compared after another load has replaced the wave.
    std::vector<uint8_t> WaveBytes()
    {
        return std::vector<uint8_t>(Wave().m_pData, Wave().m_pData + Wave().m_dwSize);
    }

    CContentStore m_store;
    std::unique_ptr<CScriptLoader> m_loader = std::make_unique<CScriptLoader>();
};

TEST_F(VoiceTrackTest, MalformedChunksFailAndLeaveTheWaveAsItWas)
{
    // Two whole CELP frames of 18 bytes.
    const ByteVector celp = CodeBytes(36);
    // The 40-byte header and its 36 data bytes; a correct chunk would declare 76.
    const ByteVector header40 = VoicePayload(kCelp, 36, {}, celp);
    // In the wrapping case 0xFFFFFFE8 + 40 is 0x100000010, which in 32 bits is 16, just the size
    // the chunk declares, so a check that adds in 32 bits would pass it. The case beyond the end
    // agrees with itself, and only the file is too short. In the last case 0x7FFFFFFF samples of 2
    // bytes exceed a signed 32-bit count.
    const struct
    {
        const char* name;
        CChunkFileWriter script;
    } cases[] = {
        {"dwSize one too large", CChunkFileWriter("xs0").AddChunkWithSize("wac", 0, 40 + 36 + 1, header40)},
        {"dwSize that wraps with 40 added",
         CChunkFileWriter("xs0").AddChunkWithSize("wac", 0, 16, VoicePayload(kCelp, 0xFFFFFFE8u, {}, celp))},
        {"short header", CChunkFileWriter("xs0").AddChunkWithSize(
                             "wac", 0, 40, ByteVector(header40.begin(), header40.begin() + 20))},
        {"data beyond the end of the file",
         CChunkFileWriter("xs0").AddChunkWithSize("wac", 0, 40 + 0x7FFFFF00u,
                                                  VoicePayload(kCelp, 0x7FFFFF00u, {}, celp))},
        {"codec 5", CChunkFileWriter("xs0").AddVoice(5, celp)},
        {"codec 0", CChunkFileWriter("xs0").AddVoice(0, celp)},
        {"delta output width 12",
         CChunkFileWriter("xs0").AddVoice(kDelta, celp, RecordBytes(DeltaParams(12, 100, 36)))},
        {"delta code width 5",
         [&]
         {
             // The rest of the record is in order, so the failure has to come from this one field.
             DeltaCodecParams params = DeltaParams(8, 100, 36);
             params.codeBits = 5;
             return CChunkFileWriter("xs0").AddVoice(kDelta, celp, RecordBytes(params));
         }()},
        // Refused at load as the decoder would refuse them.
        {"delta negative uniform adaptation",
         [&]
         {
             DeltaCodecParams params = DeltaParams(8, 100, 36);
             params.uniformAdaptation = -1;
             return CChunkFileWriter("xs0").AddVoice(kDelta, celp, RecordBytes(params));
         }()},
        {"delta negative run length",
         [&]
         {
             DeltaCodecParams params = DeltaParams(8, 100, 36);
             params.runLength = -1;
             return CChunkFileWriter("xs0").AddVoice(kDelta, celp, RecordBytes(params));
         }()},
        {"delta output too large to count",
         CChunkFileWriter("xs0").AddVoice(kDelta, celp, RecordBytes(DeltaParams(16, 0x7FFFFFFF, 36)))},
    };
    // Gives the wave a format and a 10-byte buffer first, so that a failing load has something to
    // spoil.
    ASSERT_TRUE(Wave().SetStandardFormat(0x100000));
    ASSERT_TRUE(Wave().CreateBuffer(10));
    Wave().m_dwSize = 10;
    // The address is compared as well as the size, to show that the buffer was not given up and
    // made anew.
    const BYTE* pBefore = Wave().m_pData;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadVoice(c.script));
        EXPECT_EQ(Wave().m_pData, pBefore);
        EXPECT_EQ(Wave().m_dwSize, 10u);
        EXPECT_EQ(Wave().m_pFormat->nSamplesPerSec, 8000u);
    }
}

TEST_F(VoiceTrackTest, CelpGives480BytesPerStartedFrame)
{
    // A started frame counts as a whole one: 37 bytes are two frames of 18 and one byte of a
    // third, so 3 * 480 = 1440. A frame is 240 samples of 16 bits, which is 30 ms at 8000 Hz. No
    // data at all is a valid voice of length 0, and it still gets a format.
    const struct
    {
        size_t dataSize;
        DWORD waveBytes;
    } cases[] = {{0, 0}, {18, 480}, {36, 960}, {37, 1440}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataSize);
        ASSERT_TRUE(LoadVoice(kCelp, CodeBytes(c.dataSize)));
        EXPECT_EQ(Wave().m_dwSize, c.waveBytes);
        ASSERT_NE(Wave().m_pFormat, nullptr);
        EXPECT_EQ(Wave().m_pFormat->nSamplesPerSec, 8000u);
        EXPECT_EQ(Wave().m_pFormat->nChannels, 1);
        EXPECT_EQ(Wave().m_pFormat->wBitsPerSample, 16);
    }
}

TEST_F(VoiceTrackTest, PartialLastCelpFrameIsPaddedWithZeros)
{
    // One whole frame of 18 bytes and the first 2 bytes of another.
    const ByteVector data = CodeBytes(20);
    ASSERT_TRUE(LoadVoice(kCelp, data));

    // The decoder's own output for the first frame and for the last two
    // bytes followed by 16 zero bytes.
    const CCelpPitchTable pitchTable;
    // Decoding directly needs the pitch table, which the object above holds until the test ends;
    // the load before it had to manage without.
    const int config = kCelp16BitConfig;
    CelpDecoderState* state = nullptr;
    ASSERT_EQ(CelpCreate(&config, &state), kCelpOk);
    std::vector<int16_t> expected(2 * kCelpFrameSamples);
    // Zeroed as a whole, so the 16 bytes behind the two copied into the second frame are the
    // padding.
    BYTE frames[2][kCelpFrameBytes] = {};
    std::memcpy(frames[0], data.data(), 18);
    std::memcpy(frames[1], data.data() + 18, 2);
    // Both frames go through one state in stream order, because a CELP decoder carries its history
    // from frame to frame. A fresh state for the second frame would give other samples.
    for (int frame = 0; frame < 2; ++frame)
    {
        CelpFrameParams params{};
        CelpUnpackFrame(frames[frame], &params);
        CelpDecodeFrame(state, &params, expected.data() + frame * kCelpFrameSamples);
    }
    CelpDestroy(state);

    ASSERT_EQ(Wave().m_dwSize, 960u);
    // The wave is a run of bytes; copying it into 16-bit samples allows a comparison sample by
    // sample.
    std::vector<int16_t> decoded(2 * kCelpFrameSamples);
    std::memcpy(decoded.data(), Wave().m_pData, 960);
    EXPECT_EQ(decoded, expected);
}

// The loader holds the table while it decodes: nobody has to build it
// first, it is gone again afterwards, and one a caller built stays.
TEST_F(VoiceTrackTest, CelpHoldsThePitchTableWhileItDecodes)
{
    // A table left by an earlier test would hide whether the loader builds its own.
    ASSERT_EQ(CelpGetPitchTable(), nullptr);
    EXPECT_TRUE(LoadVoice(kCelp, CodeBytes(36)));
    EXPECT_EQ(CelpGetPitchTable(), nullptr);

    ASSERT_EQ(CelpBuildPitchTable(), kCelpOk);
    EXPECT_TRUE(LoadVoice(kCelp, CodeBytes(36)));
    EXPECT_NE(CelpGetPitchTable(), nullptr);
    // Freed here, or the first check of this test would fail when it is repeated in the same
    // process.
    CelpFreePitchTable();
}

TEST_F(VoiceTrackTest, DeltaTrackTakesItsFormatFromTheParameters)
{
    // The 250 bytes hold 1000 codes, and each gives one sample of one byte.
    ASSERT_TRUE(LoadVoice(kDelta, CodeBytes(250), RecordBytes(DeltaParams(8, 1000, 250))));
    EXPECT_EQ(Wave().m_dwSize, 1000u);
    const WAVEFORMATEX& format = *Wave().m_pFormat;
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.wBitsPerSample, 8);
    EXPECT_EQ(format.nBlockAlign, 1);
    EXPECT_EQ(format.nAvgBytesPerSec, 11025u);

    // The same codes at 16 bits: 1000 * 2 = 2000 bytes, and 11025 * 2 = 22050 bytes per second.
    ASSERT_TRUE(LoadVoice(kDelta, CodeBytes(250), RecordBytes(DeltaParams(16, 1000, 250))));
    EXPECT_EQ(Wave().m_dwSize, 2000u);
    EXPECT_EQ(Wave().m_pFormat->nBlockAlign, 2);
    EXPECT_EQ(Wave().m_pFormat->nAvgBytesPerSec, 22050u);
}

TEST_F(VoiceTrackTest, DeltaCodeCountLargerThanTheDataIsClippedToIt)
{
    ASSERT_TRUE(LoadVoice(kDelta, CodeBytes(250), RecordBytes(DeltaParams(16, 1000, 250))));
    const std::vector<uint8_t> exact = WaveBytes();
    // The record claims 100000 bytes where the chunk has 250. The same output as before shows that
    // the claim neither fails the load nor makes the decoder read past the data.
    ASSERT_TRUE(LoadVoice(kDelta, CodeBytes(250), RecordBytes(DeltaParams(16, 1000, 100000))));
    EXPECT_EQ(WaveBytes(), exact);
}

TEST_F(VoiceTrackTest, AmrTrackDecodesAsTheLibraryDecodesIt)
{
    const AmrFrames frames = EncodeAmrFrames(std::vector<Mode>(50, MR122));
    ASSERT_TRUE(LoadVoice(kAmr, AmrFile(Concatenate(frames))));

    // AMR is lossy, so the wave is held against the library's own decoding of the same frames and
    // not against the samples that were encoded.
    const std::vector<int16_t> expected = DecodeAmrDirectly(frames);
    ASSERT_EQ(Wave().m_dwSize, expected.size() * sizeof(int16_t));
    const WAVEFORMATEX& format = *Wave().m_pFormat;
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.wBitsPerSample, 16);
    std::vector<int16_t> decoded(expected.size());
    std::memcpy(decoded.data(), Wave().m_pData, Wave().m_dwSize);
    EXPECT_EQ(decoded, expected);
}

TEST_F(VoiceTrackTest, MusicTrackLoadsInTheStreamsFormatWithEveryFrame)
{
    // Each stream holds whole frames of 1024 samples; all but the decoder's
    // start-up frame come out, wherever the last read of the file falls.
    const struct
    {
        const char* name;
        WORD channels;
        DWORD rate;
    } cases[] = {{"tone_stereo_44100.aac", 2, 44100}, {"tone_mono_22050.aac", 1, 22050}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ByteVector aac = ReadAacFixture(c.name);
        // Counts the ADTS frames by walking their headers. The 13-bit frame length is the low 2
        // bits of byte 3, all of byte 4 and the top 3 bits of byte 5: 0x80, 0x2E, 0x7F give 0 +
        // 368 + 3 = 371. It includes the header, so adding it leads straight to the next frame.
        size_t frames = 0;
        for (size_t at = 0; at + 6 < aac.size(); ++frames)
            at += static_cast<size_t>((aac[at + 3] & 3) << 11 | aac[at + 4] << 3 | aac[at + 5] >> 5);
        ASSERT_TRUE(LoadVoice(kMusic, aac));
        const WAVEFORMATEX& format = *Wave().m_pFormat;
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        EXPECT_EQ(format.wBitsPerSample, 16);
        // The factor 2 is the bytes of a sample. Ten stereo frames, for example, give 9 * 1024 * 2
        // * 2 = 36864 bytes.
        EXPECT_EQ(Wave().m_dwSize, (frames - 1) * 1024 * 2 * c.channels);
    }
}

TEST_F(VoiceTrackTest, AdifMusicTrackLoadsEveryBlockCloseToItsSource)
{
    const struct
    {
        int rate;
        int channels;
    } cases[] = {{22050, 1}, {44100, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const AdifTestStream adif = MakeAdifTestStream(c.rate, c.channels, 1.5);
        ASSERT_TRUE(LoadVoice(kMusic, adif.bytes));
        const WAVEFORMATEX& format = *Wave().m_pFormat;
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, static_cast<DWORD>(c.rate));
        EXPECT_EQ(format.wBitsPerSample, 16);
        // The start-up block is left out as for ADTS: the rest lines up with
        // the source and ends less than a block after it.
        const size_t samples = Wave().m_dwSize / sizeof(int16_t);
        EXPECT_EQ(samples, (adif.blockBytes.size() - 1) * 1024 * c.channels);
        // The last block is filled up, so the wave may be longer than the source, but by less than
        // one block. A mono source of 33075 samples needs 33 blocks, or 33792 samples, 717 more
        // than it has.
        ASSERT_GE(samples, adif.source.size());
        ASSERT_LT(samples - adif.source.size(), 1024u * c.channels);
        const auto* pDecoded = reinterpret_cast<const int16_t*>(Wave().m_pData);
        double dSignal = 0;
        double dNoise = 0;
        // Samples are compared at the same index, so output that was shifted against the source
        // would count as noise and pull the ratio down, even if it sounded right.
        for (size_t i = 0; i < adif.source.size(); ++i)
        {
            dSignal += static_cast<double>(adif.source[i]) * adif.source[i];
            dNoise += (static_cast<double>(pDecoded[i]) - adif.source[i]) * (pDecoded[i] - adif.source[i]);
        }
        // The lower bound of 1 keeps a perfect decode from dividing by zero. A ratio of 25 dB
        // means the signal has about 316 times the energy of the error.
        const double dSnr = 10 * std::log10(dSignal / std::max(dNoise, 1.0));
        // The encoder's own loss at this rate sets the floor (about 33 dB).
        EXPECT_GT(dSnr, 25.0);
    }
}

// A voice chunk of one codec for a table of cases: its data and, for the
// delta codec, its parameter record.
struct CodedVoiceCase
{
    const char* name;
    uint32_t codec;
    ByteVector data;
    // Left empty for the other codecs; the header's record then stays zero.
    ByteVector deltaParams;
};

// What the header and the coded frames tell of a voice's length is what
// decoding it gives, for every codec; raw-block music is known only decoded.
TEST_F(VoiceTrackTest, LengthFromTheCodedDataIsTheDecodedLength)
{
    const AmrFrames amr = EncodeAmrFrames(std::vector<Mode>(37, MR122));
    // The partial CELP case has 8 started frames, so 240 ms. The delta cases are 12345 and 9000
    // samples at 11025 Hz, about 1119.7 and 816.3 ms: neither is a whole number, so the two ways
    // of timing have to round alike too.
    const CodedVoiceCase cases[] = {
        {"celp whole frames", kCelp, CodeBytes(18 * 40), {}},
        {"celp partial frame", kCelp, CodeBytes(18 * 7 + 5), {}},
        {"delta 8-bit", kDelta, CodeBytes(250), RecordBytes(DeltaParams(8, 12345, 250))},
        {"delta 16-bit past its codes", kDelta, CodeBytes(250), RecordBytes(DeltaParams(16, 9000, 100000))},
        {"amr", kAmr, AmrFile(Concatenate(amr)), {}},
        {"aac stereo", kMusic, ReadAacFixture("tone_stereo_44100.aac"), {}},
        {"aac mono", kMusic, ReadAacFixture("tone_mono_22050.aac"), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadVoice(c.codec, c.data, c.deltaParams));
        // Put together from the case by hand: the duration is worked out from the header and the
        // data alone, without the loader or its wave.
        VoiceTrackHeader header{};
        header.codec = static_cast<VoiceCodecType>(c.codec);
        header.dataSize = static_cast<DWORD>(c.data.size());
        if (!c.deltaParams.empty())
            std::memcpy(&header.deltaParams, c.deltaParams.data(), sizeof(header.deltaParams));
        const std::optional<uint32_t> nMs = CodedVoiceDurationMs(header, c.data.data());
        ASSERT_TRUE(nMs.has_value());
        EXPECT_GT(*nMs, 0u);
        EXPECT_EQ(*nMs, WaveDurationMs(&Wave()));
    }
    // An ADIF stream has one header at its start and no frame headers to count, so there is no
    // value to give, which is different from a length of 0.
    const AdifTestStream adif = MakeAdifTestStream(22050, 1, 0.5);
    VoiceTrackHeader header{};
    header.codec = VoiceCodecType::Music;
    header.dataSize = static_cast<DWORD>(adif.bytes.size());
    EXPECT_FALSE(CodedVoiceDurationMs(header, adif.bytes.data()).has_value());
}

TEST_F(VoiceTrackTest, MusicTrackRunsTheLoadersPumpBetweenBlocks)
{
    int nPumped = 0;
    m_loader->SetMusicPump([&] { ++nPumped; });
    ASSERT_TRUE(LoadVoice(kMusic, ReadAacFixture("tone_mono_22050.aac")));
    // A lower bound only: it shows that the pump runs throughout the decoding and not just once,
    // without fixing the number of blocks.
    EXPECT_GT(nPumped, 10);
}

TEST_F(VoiceTrackTest, FailedConversionsFailTheTrack)
{
    DebugCapture debug;
    ::testing::internal::CaptureStderr();
    // The signature of a wideband AMR file with no frames behind it, where the voice codec here is
    // narrowband.
    EXPECT_FALSE(LoadVoice(kAmr, ByteVector{'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n'}));
    ::testing::internal::GetCapturedStderr();
    // The pattern holds no ADTS sync word: its byte 0xFF is followed by 0x24, while a sync word
    // needs the next four bits set as well.
    EXPECT_FALSE(LoadVoice(kMusic, CodeBytes(3000)));
    EXPECT_FALSE(LoadVoice(kMusic, {}));
    // ContentFileTest checks that no temporary file is left.
}

TEST_F(VoiceTrackTest, RunFolderIsGoneWithTheLoader)
{
    const ByteVector amr = AmrFile(EncodeAmr122Frames(10));
    EXPECT_TRUE(m_loader->LoadScript(Save(CChunkFileWriter("xs0").AddVoice(kAmr, amr), "a.vxs").c_str()));
    // Ten frames of 160 samples, 2 bytes each, so 320 bytes a frame.
    EXPECT_EQ(Wave().m_dwSize, 10u * 320);
    const ByteVector aac = ReadAacFixture("tone_mono_22050.aac");
    EXPECT_TRUE(m_loader->LoadScript(Save(CChunkFileWriter("xs0").AddVoice(kMusic, aac), "m.vxs").c_str()));
    EXPECT_GT(Wave().m_dwSize, 0u);

    const std::filesystem::path parent = m_tmp.UserFolder() + "ZQTMP";
    ASSERT_TRUE(std::filesystem::is_directory(parent));
    // Two loads by one loader leave one run folder, not one for each load.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), 1) << "one run folder";
    // The folder lasts as long as the loader, not as long as a single load, so destroying the
    // loader is what removes it. The parent folder stays.
    m_loader.reset();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), 0) << "run folder left";
}
// Deferred, a voice timed by its header and frames is read with the script
// and decoded later to the same wave; the chunks after it are read first.
// A voice only decoding can time is decoded with the script.
TEST_F(VoiceTrackTest, ADeferredVoiceDecodesLaterToTheSameWave)
{
    const AmrFrames amr = EncodeAmrFrames(std::vector<Mode>(37, MR122));
    const CodedVoiceCase cases[] = {
        {"celp", kCelp, CodeBytes(18 * 40), {}},
        {"delta", kDelta, CodeBytes(250), RecordBytes(DeltaParams(16, 9000, 250))},
        {"amr", kAmr, AmrFile(Concatenate(amr)), {}},
        {"aac", kMusic, ReadAacFixture("tone_mono_22050.aac"), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The key track stands behind the voice, so finding it loaded shows that the reader got
        // past the voice data without decoding it.
        const std::string path = Save(CChunkFileWriter("xs0")
                                          .AddVoice(c.codec, c.data, c.deltaParams)
                                          .AddKeyTrack(0, 20, {KeyRecord(5, 1, 1)}),
                                      "deferred.vxs");
        // Deferring is still off here, so this load gives the wave and the duration that the
        // deferred one has to match.
        ASSERT_TRUE(m_loader->LoadScript(path.c_str()));
        const std::vector<uint8_t> whole = WaveBytes();
        const uint32_t nWholeMs = WaveDurationMs(&Wave());
        ASSERT_FALSE(whole.empty());

        // Without this the reference wave would still be there: the size check after the deferred
        // load would fail, and the final comparison could pass on old samples.
        Wave().Clear();
        m_loader->DeferVoice(true);
        ASSERT_TRUE(m_loader->LoadScript(path.c_str()));
        EXPECT_TRUE(m_loader->GetProblems().Empty());
        EXPECT_EQ(m_store.tracks.keyTracks[0].GetTotalSize(), 1);
        EXPECT_EQ(Wave().m_dwSize, 0u);
        ASSERT_TRUE(m_loader->HasDeferredVoice());
        // The duration is known before any decoding, from the header and the frames.
        EXPECT_EQ(m_loader->DeferredVoiceDurationMs(), nWholeMs);
        ASSERT_TRUE(m_loader->LoadDeferredVoice());
        EXPECT_FALSE(m_loader->HasDeferredVoice());
        EXPECT_EQ(WaveBytes(), whole);
        // Switched back, or the next case's reference load would be deferred as well and leave no
        // wave to compare with.
        m_loader->DeferVoice(false);
    }

    m_loader->DeferVoice(true);
    const AdifTestStream adif = MakeAdifTestStream(22050, 1, 0.5);
    ASSERT_TRUE(
        m_loader->LoadScript(Save(CChunkFileWriter("xs0").AddVoice(kMusic, adif.bytes), "adif.vxs").c_str()));
    // Nothing is left to do later, because the wave is already there, although deferring was asked
    // for.
    EXPECT_FALSE(m_loader->HasDeferredVoice());
    EXPECT_GT(Wave().m_dwSize, 0u);
}

// A deferred voice that fails is told as the load would have told it.
TEST_F(VoiceTrackTest, ADeferredVoiceFailsWithTheLoadsProblem)
{
    const std::string path = Save(
        CChunkFileWriter("xs0").AddVoice(kDelta, CodeBytes(250), RecordBytes(DeltaParams(16, 9000, 250))),
        "over.vxs");
    // With a budget of 0 the voice cannot fit. The setting stays in force for both loads below.
    m_loader->SetBudget(CLoadBudget(CVoiceBudget(0)));
    // The script as a whole still loads; the voice over its budget is only noted as a problem.
    ASSERT_TRUE(m_loader->LoadScript(path.c_str()));
    ASSERT_EQ(m_loader->GetProblems().All().size(), 1u);
    // Kept as text, because the next load starts with an empty list of problems.
    const std::string told = DescribeLoadProblem(m_loader->GetProblems().All()[0]);

    m_loader->DeferVoice(true);
    ASSERT_TRUE(m_loader->LoadScript(path.c_str()));
    // Reading the voice raises no problem yet; the budget makes itself felt only when it is to be
    // decoded.
    EXPECT_TRUE(m_loader->GetProblems().Empty());
    EXPECT_FALSE(m_loader->LoadDeferredVoice());
    // The failure goes to a list apart from the one LoadScript fills, with the same wording.
    ASSERT_EQ(m_loader->GetVoiceProblems().All().size(), 1u);
    EXPECT_EQ(DescribeLoadProblem(m_loader->GetVoiceProblems().All()[0]), told);
}

} // namespace
