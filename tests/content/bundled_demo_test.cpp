// The committed demo presentation loads in the player's loaders whole, and
// is the rigged, talking character the examples describe: eye, teeth and
// tongue pictures, an AAC voice the lip sync animates (no mouth keys),
// captions, an expression, and head keys.
#include "codec/celp_decoder.h"
#include "content/chunk_file.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "content/voice_track.h"
#include "render/face_rig.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::string DemoPath(const char* name)
{
    return std::string(std::getenv("CAMEO_SOURCE_DIR")) + "/examples/" + name;
}

// The header of the script's "wac" chunk and its first payload bytes.
struct VoiceChunkStart
{
    VoiceTrackHeader header{};
    unsigned char data[2] = {};
    bool bFound = false;
};

VoiceChunkStart FindVoiceChunk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    VoiceChunkStart voice;
    size_t offset = sizeof(ChunkFileHeader);
    while (offset + sizeof(ChunkHeader) <= bytes.size())
    {
        ChunkHeader chunk;
        std::memcpy(&chunk, bytes.data() + offset, sizeof(chunk));
        offset += sizeof(chunk);
        if (ChunkTagIs(chunk.szTag, "wac") && chunk.dwSize >= sizeof(VoiceTrackHeader) + 2 &&
            offset + chunk.dwSize <= bytes.size())
        {
            std::memcpy(&voice.header, bytes.data() + offset, sizeof(voice.header));
            std::memcpy(voice.data, bytes.data() + offset + sizeof(voice.header), sizeof(voice.data));
            voice.bFound = true;
            return voice;
        }
        offset += chunk.dwSize;
    }
    return voice;
}

TEST(BundledDemoTest, ModelAndScriptLoadCompletely)
{
    ScopedTmpDir tmp;
    CContentStore store;
    store.ResetContent();
    CModelLoader modelLoader;
    modelLoader.AttachModel(&store.model);
    ASSERT_TRUE(modelLoader.LoadModel(DemoPath("demo.vxm").c_str()));
    const FaceModel& model = store.model;
    ASSERT_NE(model.pForeground, nullptr);
    ASSERT_NE(model.pMask, nullptr);
    ASSERT_NE(model.pBackground, nullptr);
    EXPECT_NE(model.pEye, nullptr);
    EXPECT_NE(model.pTeeth, nullptr);
    EXPECT_NE(model.pTongue, nullptr);
    EXPECT_EQ(model.pMask->nWidth, model.pForeground->nWidth);
    EXPECT_EQ(model.pMask->nHeight, model.pForeground->nHeight);
    const FaceRig rig = BuildFaceRig(model.ctrlPoints, model.pForeground->nWidth, model.pForeground->nHeight);
    EXPECT_TRUE(rig.bRigged) << rig.strReason;

    {
        CScriptLoader scriptLoader;
        scriptLoader.AttachTargets(&store.tracks, &store.data);
        ASSERT_TRUE(scriptLoader.LoadScript(DemoPath("demo.vxs").c_str()));
    }
    const CZQWave& voice = store.tracks.voiceWave;
    ASSERT_NE(voice.m_pFormat, nullptr);
    // espeak-ng's rate, kept by the AAC voice; several seconds of speech.
    EXPECT_EQ(voice.m_pFormat->nSamplesPerSec, 22050u);
    EXPECT_EQ(voice.m_pFormat->nChannels, 1u);
    EXPECT_GT(voice.m_dwSize, 5u * 22050 * 2);
    // The mouth is left to the lip sync; the head moves, the face smiles
    // and the speech has its captions.
    EXPECT_EQ(store.tracks.keyTracks[0].GetTotalSize(), 0);
    EXPECT_GT(store.tracks.keyTracks[3].GetTotalSize(), 1);
    EXPECT_GT(store.tracks.keyTracks[4].GetTotalSize(), 1);
    EXPECT_EQ(store.data.expressions.GetTotalSize(), 1);
    EXPECT_GE(store.data.comics.GetTotalSize(), 2);
    store.ReleasePictures();

    const VoiceChunkStart chunk = FindVoiceChunk(DemoPath("demo.vxs"));
    ASSERT_TRUE(chunk.bFound);
    EXPECT_EQ(chunk.header.codec, VoiceCodecType::Music);
    // An ADTS stream: every frame starts with the 12-bit sync word.
    EXPECT_EQ(chunk.data[0], 0xFF);
    EXPECT_EQ(chunk.data[1] & 0xF0, 0xF0);
}

} // namespace
