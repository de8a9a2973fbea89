// The committed demo presentation loads in the player's loaders whole.
#include "codec/celp_decoder.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

// CAMEO_SOURCE_DIR must be set in the environment to the root of the source tree before the test
// runs.
std::string DemoPath(const char* name)
{
    return std::string(std::getenv("CAMEO_SOURCE_DIR")) + "/examples/" + name;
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
    // The pictures are dereferenced below, so a missing one has to end the test here.
    ASSERT_NE(model.pForeground, nullptr);
    ASSERT_NE(model.pMask, nullptr);
    ASSERT_NE(model.pBackground, nullptr);
    EXPECT_EQ(model.pMask->nWidth, model.pForeground->nWidth);
    EXPECT_EQ(model.pMask->nHeight, model.pForeground->nHeight);

    // The pitch table has to exist before the script's voice is loaded. The inner block destroys
    // the script loader before the table is freed.
    CelpBuildPitchTable();
    {
        CScriptLoader scriptLoader;
        scriptLoader.AttachTargets(&store.tracks, &store.data);
        ASSERT_TRUE(scriptLoader.LoadScript(DemoPath("demo.vxs").c_str()));
    }
    CelpFreePitchTable();
    const CZQWave& voice = store.tracks.voiceWave;
    ASSERT_NE(voice.m_pFormat, nullptr);
    // At 8000 Hz and 2 bytes a sample, the size check that follows asks for more than 80000 bytes,
    // which is five seconds of mono.
    EXPECT_EQ(voice.m_pFormat->nSamplesPerSec, 8000u);
    // Several seconds of speech and a handful of keys.
    EXPECT_GT(voice.m_dwSize, 5u * 8000 * 2);
    EXPECT_GT(store.tracks.keyTracks[0].GetTotalSize(), 0);
    // The pictures are released explicitly, after the last use of the model.
    store.ReleasePictures();
}

} // namespace
