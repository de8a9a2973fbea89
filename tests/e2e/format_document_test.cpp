// docs/format.md is enough to write files the player reads: a model and
// scripts are written here byte by byte from the document's tables alone,
// by a writer of its own that shares nothing with the project's writers,
// and the player's loaders must read back what the tables say was written.
#include "codec/celp_decoder.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "render/face_rig.h"
#include "store/zqmmf.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/render/face_fixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Little-endian fields, as section "Conventions" of the document says.
void Put16(Bytes& out, int32_t value)
{
    const auto v = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, int64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

void PutBytes(Bytes& out, const Bytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A three-letter tag in a four-byte field, zero-terminated.
void PutTag(Bytes& out, const char* tag)
{
    char field[4] = {};
    std::strncpy(field, tag, 3);
    out.insert(out.end(), field, field + 4);
}

void PutFixed16(Bytes& out, double value)
{
    Put32(out, static_cast<int64_t>(value * 65536.0));
}

// A chunk file: 8-byte file header (tag, chunk count), then chunks of a
// 16-byte header (tag, info, size, reserved) and their payloads.
class CDocumentWriter
{
public:
    explicit CDocumentWriter(const char* tag) : m_tag(tag) {}

    // counted: false for a mask chunk attached to the picture before it.
    void Chunk(const char* tag, uint32_t info, const Bytes& payload, bool counted = true)
    {
        PutTag(m_body, tag);
        Put32(m_body, info);
        Put32(m_body, static_cast<int64_t>(payload.size()));
        Put32(m_body, 0);
        PutBytes(m_body, payload);
        m_nChunks += counted ? 1 : 0;
    }

    std::string Save(const std::string& path) const
    {
        Bytes file;
        PutTag(file, m_tag);
        Put32(file, m_nChunks);
        PutBytes(file, m_body);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return path;
    }

private:
    const char* m_tag;
    int32_t m_nChunks = 0;
    Bytes m_body;
};

constexpr uint32_t kJpegStorage = 0x10000000; // info bits 31-28 = 1
constexpr uint32_t kMaskFollows = 0x01000000; // info bits 27-24 non-zero

// A raw picture payload: width, height, format, packed rows, then slack.
Bytes RawPicture(int32_t width, int32_t height, int32_t format, int bytesPerPixel, size_t slack = 0)
{
    Bytes out;
    Put32(out, width);
    Put32(out, height);
    Put32(out, format);
    for (int i = 0; i < width * height * bytesPerPixel; ++i)
        out.push_back(static_cast<uint8_t>(i * 7 + 3));
    out.insert(out.end(), slack, 0);
    return out;
}

Bytes Zeros(size_t count)
{
    return Bytes(count, 0);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte i of a picture's pixels, wherever the picture keeps them.
uint8_t PixelByte(const _ZQImage* picture, size_t i)
{
    CZQMMFView view(picture->hStore);
    const uint8_t value = static_cast<const uint8_t*>(view.Get(picture->pPixels))[i];
    view.Release();
    return value;
}

// The anchor and the pupils written besides the fixture's landmarks.
constexpr double kAnchorX = 10.25;
constexpr double kAnchorY = 20.75;
constexpr double kPupilX[2] = {116.5, 204.0};
constexpr double kPupilY = 170.5;
// Landmarks are written a quarter pixel right of the fixture's.
constexpr double kLandmarkShift = 0.25;

// The control-point record of "ctf", 1996 bytes.
Bytes ControlPointRecord()
{
    Bytes out;
    Put16(out, 2); // kind
    Put16(out, 0); // reserved
    for (int i = 0; i < 12; ++i)
        Put16(out, 0); // boxes
    for (const RigPoint& p : kFixtureLandmarks)
    {
        PutFixed16(out, p.x + kLandmarkShift);
        PutFixed16(out, p.y);
    }
    PutFixed16(out, kAnchorX);
    PutFixed16(out, kAnchorY);
    for (int i = kLandmarkCount + 1; i < 244; ++i)
    {
        Put32(out, 0);
        Put32(out, 0);
    }
    for (double x : kPupilX)
    {
        PutFixed16(out, x);
        PutFixed16(out, kPupilY);
    }
    return out;
}

TEST(FormatDocumentTest, AModelWrittenFromTheTablesLoadsWithItsPicturesAndLandmarks)
{
    ScopedTmpDir tmp;
    CDocumentWriter writer("xm0");
    constexpr uint8_t kMaskLevel = 200;
    writer.Chunk("for", kJpegStorage | kMaskFollows,
                 SolidJpeg(kFixtureWidth, kFixtureHeight, 0x40, 0x80, 0xC0));
    writer.Chunk("msk", kJpegStorage, GreyJpeg(kFixtureWidth, kFixtureHeight, kMaskLevel), false);
    writer.Chunk("bak", kJpegStorage, SolidJpeg(160, 200, 0xC0, 0x80, 0x40));
    writer.Chunk("eye", 0, RawPicture(8, 8, 0, 4));
    // Format 1 may carry 4 - 3 = 1 byte of slack.
    writer.Chunk("tee", 0, RawPicture(10, 6, 1, 3, 1));
    writer.Chunk("ton", 0, RawPicture(6, 4, 0, 4));
    writer.Chunk("ctf", 0, ControlPointRecord());
    const std::string path = writer.Save(tmp.Path() + "/doc.vxm");

    CContentStore store;
    store.ResetContent();
    CModelLoader loader;
    loader.AttachModel(&store.model);
    ASSERT_TRUE(loader.LoadModel(path.c_str()));
    const FaceModel& model = store.model;
    ASSERT_NE(model.pForeground, nullptr);
    EXPECT_EQ(model.pForeground->nWidth, kFixtureWidth);
    EXPECT_EQ(model.pForeground->nHeight, kFixtureHeight);
    // The attached mask's byte 0 became the foreground's alpha.
    ASSERT_EQ(model.pForeground->nFormat, 0);
    EXPECT_NEAR(PixelByte(model.pForeground, 3), kMaskLevel, 2);
    ASSERT_NE(model.pBackground, nullptr);
    EXPECT_EQ(model.pBackground->nWidth, 160);
    const struct
    {
        const _ZQImage* picture;
        int width, height, format;
    } raws[] = {{model.pEye, 8, 8, 0}, {model.pTeeth, 10, 6, 1}, {model.pTongue, 6, 4, 0}};
    for (const auto& raw : raws)
    {
        ASSERT_NE(raw.picture, nullptr);
        EXPECT_EQ(raw.picture->nWidth, raw.width);
        EXPECT_EQ(raw.picture->nHeight, raw.height);
        EXPECT_EQ(raw.picture->nFormat, raw.format);
        // Packed rows, top row first: pixel byte i is what was written.
        EXPECT_EQ(PixelByte(raw.picture, 0), 3);
        EXPECT_EQ(PixelByte(raw.picture, 5), static_cast<uint8_t>(5 * 7 + 3));
    }

    const _VXPCControlPoint& points = model.ctrlPoints;
    EXPECT_EQ(points.nKind, 2);
    for (int i = 0; i < kLandmarkCount; ++i)
    {
        EXPECT_EQ(points.points[i].x,
                  static_cast<Fixed16>((kFixtureLandmarks[i].x + kLandmarkShift) * 65536.0));
        EXPECT_EQ(points.points[i].y, static_cast<Fixed16>(kFixtureLandmarks[i].y * 65536.0));
    }
    EXPECT_EQ(points.points[kLandmarkCount].x, static_cast<Fixed16>(kAnchorX * 65536.0));
    const FaceRig rig = BuildFaceRig(points, kFixtureWidth, kFixtureHeight);
    ASSERT_TRUE(rig.bRigged) << rig.strReason;
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_FLOAT_EQ(rig.pupils[eye].x, static_cast<float>(kPupilX[eye]));
        EXPECT_FLOAT_EQ(rig.pupils[eye].y, static_cast<float>(kPupilY));
    }
    store.ReleasePictures();
}

TEST(FormatDocumentTest, ARawPictureOutsideTheSizeRuleIsLeftOut)
{
    ScopedTmpDir tmp;
    CDocumentWriter writer("xm0");
    writer.Chunk("for", kJpegStorage, SolidJpeg(16, 16, 1, 2, 3));
    // Format 1 allows 1 byte of slack, not 2; format 6 does not exist.
    writer.Chunk("tee", 0, RawPicture(10, 6, 1, 3, 2));
    writer.Chunk("ton", 0, RawPicture(6, 4, 6, 1));
    writer.Chunk("eye", 0, RawPicture(8, 8, 0, 4, 0));
    const std::string path = writer.Save(tmp.Path() + "/doc.vxm");

    CContentStore store;
    store.ResetContent();
    CModelLoader loader;
    loader.AttachModel(&store.model);
    loader.LoadModel(path.c_str());
    EXPECT_NE(store.model.pForeground, nullptr);
    EXPECT_EQ(store.model.pTeeth, nullptr);
    EXPECT_EQ(store.model.pTongue, nullptr);
    EXPECT_NE(store.model.pEye, nullptr);
    store.ReleasePictures();
}

// A 20-byte key, padded with filler bytes to the track's record size.
Bytes KeyRecord(int32_t time, int16_t v0, int16_t v1, int16_t v2, int16_t v3, size_t recordBytes = 20)
{
    Bytes out;
    Put32(out, time);
    out.insert(out.end(), 8, 0); // auxiliary
    for (int16_t v : {v0, v1, v2, v3})
        Put16(out, v);
    out.resize(recordBytes, 0xEE);
    return out;
}

// The voice chunk: the 40-byte header (codec, data size, 28 bytes of delta
// parameters, reserved), then the data.
Bytes VoiceChunk(uint32_t codec, const Bytes& data, const Bytes& deltaParams = Zeros(28))
{
    Bytes out;
    Put32(out, codec);
    Put32(out, static_cast<int64_t>(data.size()));
    PutBytes(out, deltaParams);
    Put32(out, 0);
    PutBytes(out, data);
    return out;
}

// Codes 1, 1, 3, 0, 2 of 2 bits, least significant bits first: by the
// document's step rules they decode to 1, 4, -2, 5, 0.
const Bytes kDeltaCodes = {0x35, 0x02};
constexpr int16_t kDeltaSamples[] = {1, 4, -2, 5, 0};
constexpr int32_t kDeltaSampleCount = 800;

Bytes DeltaParams()
{
    Bytes out;
    Put32(out, 8000);               // sample rate
    Put32(out, 2);                  // code bits
    Put32(out, 0);                  // uniform
    Put32(out, 0);                  // run length
    Put16(out, 16);                 // output bits
    Put16(out, 0);                  // reserved
    Put32(out, kDeltaCodes.size()); // code bytes
    Put32(out, kDeltaSampleCount);  // sample count
    return out;
}

TEST(FormatDocumentTest, AScriptWrittenFromTheTablesLoadsItsKeysTemplatesPictureAndVoice)
{
    ScopedTmpDir tmp;
    CDocumentWriter writer("xs0");
    Bytes head = KeyRecord(1000, 100, -50, 30, 0);
    PutBytes(head, KeyRecord(0, 0, 0, 0, 0)); // stored out of time order
    writer.Chunk("an3", 20, head);
    writer.Chunk("an1", 24, KeyRecord(500, 1000, 0, 0, 0, 24));
    Bytes weights;
    for (int16_t w : {255, 128, 200, 64})
        Put16(weights, w);
    writer.Chunk("awt", 0, weights);

    Bytes expression(656, 0);
    std::memcpy(expression.data(), "smile", 5);
    Bytes corner;
    Put16(corner, -60);
    Put16(corner, -110);
    std::copy(corner.begin(), corner.end(), expression.begin() + 32 + 4 * 48);
    writer.Chunk("exp", 0, expression);

    Bytes comic;
    for (int32_t field : {100, 900, 500, 500, 1})
        Put32(comic, field);
    comic.resize(7288, 0);
    std::memcpy(comic.data() + 20, "Hello", 5);
    writer.Chunk("com", 0, comic);
    writer.Chunk("com", 0, comic);

    writer.Chunk("smp", 7, RawPicture(4, 4, 1, 3));
    writer.Chunk("wac", 0, VoiceChunk(1, kDeltaCodes, DeltaParams()));
    const std::string path = writer.Save(tmp.Path() + "/doc.vxs");

    CContentStore store;
    CScriptLoader loader;
    loader.AttachTargets(&store.tracks, &store.data);
    ASSERT_TRUE(loader.LoadScript(path.c_str()));

    const CVXDOMemKey& headTrack = store.tracks.keyTracks[3];
    ASSERT_EQ(headTrack.GetTotalSize(), 2);
    _VXDOMEMKeyEdit key{};
    headTrack.GetKey(0, &key);
    EXPECT_EQ(key.nTime, 1000);
    EXPECT_EQ(key.wValue[0], 100);
    EXPECT_EQ(key.wValue[1], -50);
    EXPECT_EQ(key.wValue[2], 30);
    ASSERT_EQ(store.tracks.keyTracks[1].GetTotalSize(), 1);
    store.tracks.keyTracks[1].GetKey(0, &key);
    EXPECT_EQ(key.nTime, 500);
    EXPECT_EQ(key.wValue[0], 1000);
    EXPECT_EQ(store.tracks.keyTracks[0].GetTotalSize(), 0);
    EXPECT_EQ(store.tracks.trackWeights[0], 255);
    EXPECT_EQ(store.tracks.trackWeights[1], 128);
    EXPECT_EQ(store.tracks.trackWeights[2], 200);
    EXPECT_EQ(store.tracks.trackWeights[3], 64);

    ASSERT_EQ(store.data.expressions.GetTotalSize(), 1);
    ASSERT_EQ(store.data.comics.GetTotalSize(), 2);
    // The comic block: a 4-byte count, then the templates, each with its
    // number written at 5164.
    DWORD size = 0;
    store.data.comics.GetComic(nullptr, 0, &size);
    ASSERT_EQ(size, 4u + 2 * 7288);
    Bytes block(size);
    ASSERT_NE(store.data.comics.GetComic(block.data(), size, &size), nullptr);
    EXPECT_EQ(block[4 + 7288 + 5164], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 4 + 20)), "Hello");

    EXPECT_EQ(store.data.samples[7].nWidth, 4);
    EXPECT_EQ(store.data.samples[7].nFormat, 1);

    const CZQWave& voice = store.tracks.voiceWave;
    ASSERT_NE(voice.m_pFormat, nullptr);
    EXPECT_EQ(voice.m_pFormat->nSamplesPerSec, 8000u);
    EXPECT_EQ(voice.m_pFormat->wBitsPerSample, 16);
    ASSERT_EQ(voice.m_dwSize, 2u * kDeltaSampleCount);
    void* samples = voice.Lock();
    ASSERT_NE(samples, nullptr);
    int16_t first[std::size(kDeltaSamples)];
    std::memcpy(first, samples, sizeof(first));
    voice.Unlock(samples);
    for (size_t i = 0; i < std::size(kDeltaSamples); ++i)
        EXPECT_EQ(first[i], kDeltaSamples[i]) << "sample " << i;
    store.ReleasePictures();
}

// AMR-NB storage format: magic, then frames of a header byte (frame type in
// bits 6-3) and the type's payload.
Bytes AmrFrames(int frames)
{
    Bytes out = {'#', '!', 'A', 'M', 'R', '\n'};
    for (int i = 0; i < frames; ++i)
    {
        out.push_back(static_cast<uint8_t>(7 << 3 | 0x04)); // 12.2 kbit/s, quality bit
        out.insert(out.end(), 31, 0);
    }
    return out;
}

TEST(FormatDocumentTest, EachVoiceCodecDecodesToTheLengthItsTableGives)
{
    ScopedTmpDir tmp;
    const Bytes aac =
        ReadFile(std::string(CAMEO_TEST_SOURCE_DIR) + "/tests/fixtures/aac/tone_mono_22050.aac");
    ASSERT_FALSE(aac.empty());
    const struct
    {
        const char* name;
        uint32_t codec;
        Bytes data;
        DWORD rate;
        DWORD minSamples; // per channel
        DWORD maxSamples;
    } cases[] = {
        // Three whole 18-byte frames and a partial one: 4 x 240 samples.
        {"celp", 2, Zeros(3 * 18 + 5), 8000, 960, 960},
        // Ten frames of 160 samples.
        {"amr", 4, AmrFrames(10), 8000, 1600, 1600},
        // One second at 22050 Hz, give or take the codec's framing.
        {"aac", 3, aac, 22050, 22050 - 2048, 22050 + 2048},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDocumentWriter writer("xs0");
        writer.Chunk("wac", 0, VoiceChunk(c.codec, c.data));
        const std::string path = writer.Save(tmp.Path() + "/" + c.name + ".vxs");
        CContentStore store;
        CScriptLoader loader;
        loader.AttachTargets(&store.tracks, &store.data);
        ASSERT_TRUE(loader.LoadScript(path.c_str()));
        const CZQWave& voice = store.tracks.voiceWave;
        ASSERT_NE(voice.m_pFormat, nullptr);
        EXPECT_EQ(voice.m_pFormat->nSamplesPerSec, c.rate);
        EXPECT_EQ(voice.m_pFormat->nChannels, 1);
        EXPECT_EQ(voice.m_pFormat->wBitsPerSample, 16);
        EXPECT_GE(voice.m_dwSize / 2, c.minSamples);
        EXPECT_LE(voice.m_dwSize / 2, c.maxSamples);
    }
}

} // namespace
