/*
 * Runs the dialog's initialisation without a window over small model, script and crop files and
 * checks what reached the frame player, its API object and the model store. Each test writes its
 * files into a scratch folder, passes their paths in the command-line record and then starts the
 * initialisation, which does the loading. Broken input is judged by the exact text on stderr
 * together with what was still loaded. The last test tears the dialog down itself and looks for
 * pointers that are not null.
 */
#include "codec/celp_decoder.h"
#include "tests/app/cameo_dlg_harness.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

// Bytes falling from 200: byte 0 is 200, byte 47 is 153, byte 99 is 101. Up to 256 bytes no value
// repeats, so a block read from a wrong offset compares unequal. Size 0 gives an empty vector.
ByteVector CountingBytes(size_t size)
{
    ByteVector bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(200 - i);
    return bytes;
}

class PlayerPresentationTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_tmp.Path() + "/" + name; }

    // A new fixture object is built for each test, so files are shared between the cases of one
    // test but not between tests.
    ScopedTmpDir m_tmp;
};

TEST_F(PlayerPresentationTest, CropFileGivesTheFramePlayerItsCropSettings)
{
    const ByteVector postCrop = PostCropRecord(320, 240);
    struct Case
    {
        const char* name;
        size_t nCropBytes; // 0: no crop file on the command line
        bool bForeground;  // a 16 x 8 "for" picture
        bool bPostCrop;    // a "psc" chunk of 320 x 240
        bool bApplied;
        int nWidth;
        int nHeight;
    };
    // The expected size shows the precedence: with both a "psc" record and a foreground the
    // record's 320 x 240 wins, with the foreground alone its 16 x 8 counts, with neither the size
    // stays 0 x 0. Below 48 crop bytes nothing is applied, even though the model holds both.
    const Case cases[] = {
        {"no crop file", 0, true, true, false, 0, 0},
        {"47 bytes", 47, true, true, false, 0, 0},
        {"48 bytes with a post-crop record", 48, true, true, true, 320, 240},
        {"100 bytes: the first 48 count", 100, true, false, true, 16, 8},
        {"no post-crop record, no foreground", 48, false, false, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChunkFileWriter model("xm0");
        if (c.bForeground)
            model.AddJpegPicture("for", SolidJpeg(16, 8, 9, 9, 9));
        if (c.bPostCrop)
            model.AddChunk("psc", 0, postCrop);
        // Every case overwrites the same model file; the run of the case before has been torn down
        // by then, at the end of its loop pass.
        PresentationFiles files{.model = model.Save(PathOf("m.vxm"))};
        const ByteVector crop = CountingBytes(c.nCropBytes);
        if (c.nCropBytes != 0)
        {
            WriteFileBytes(PathOf("c.bin"), crop);
            files.crop = PathOf("c.bin");
        }
        CDialogRun run(files);
        run.Init();

        const CVXCameoAPI& api = run.m_dlg.m_api;
        EXPECT_EQ(api.HasCropInfo(), c.bApplied);
        if (c.bApplied)
        {
            // Applied cases have at least 48 crop bytes, so the end iterator is valid. In the
            // 100-byte case the remaining 52 bytes must not show up in the settings.
            EXPECT_EQ(ByteVector(api.GetCropInfo().begin(), api.GetCropInfo().end()),
                      ByteVector(crop.begin(), crop.begin() + 48));
        }
        // A "psc" chunk alone does not set the flag: the first two cases have one, but without an
        // accepted crop file they expect 0.
        EXPECT_EQ(api.GetPostCropFlag(), c.bApplied && c.bPostCrop ? 1 : 0);
        if (api.GetPostCropFlag())
        {
            EXPECT_EQ(ByteVector(api.GetPostCrop().begin(), api.GetPostCrop().end()), postCrop);
        }
        EXPECT_EQ(api.GetImageInfo().x, c.nWidth);
        EXPECT_EQ(api.GetImageInfo().y, c.nHeight);
    }
}

TEST_F(PlayerPresentationTest, MissingOrBrokenFilesLeaveTheirRecordsEmptyAndAreToldOnStderr)
{
    // The tag is the one script files carry, so the file exists and can be read but is refused as
    // a model.
    WriteFileBytes(PathOf("bad.vxm"), ByteVector{'x', 's', '0', 0, 1, 0, 0, 0});
    CDialogRun run(
        {.model = PathOf("bad.vxm"), .script = PathOf("missing.vxs"), .crop = PathOf("missing.bin")});
    testing::internal::CaptureStderr();
    run.Init();
    // The comparison is exact, so it also fixes the order of the messages: model, script, crop
    // file. A failure in one file does not keep the next from being tried.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cameo: " + PathOf("bad.vxm") + ": not a model file (file tag \"xs0\")\n" +
                  "cameo: " + PathOf("missing.vxs") + ": No such file or directory\n" +
                  "cameo: " + PathOf("missing.bin") + ": No such file or directory\n");
    EXPECT_TRUE(run.m_dlg.LoadFailed());
    EXPECT_EQ(run.Model().pForeground, nullptr);
    EXPECT_FALSE(run.m_dlg.m_api.HasCropInfo());
    // Failed loading still leaves a working player, just with nothing to show.
    EXPECT_TRUE(run.m_dlg.m_player.IsInitialized());
}

// With the temporary folder unusable, the JPEG picture of the model and the
// voice track of the script fail with file errors: one message names both
// files and the cause, and what was read before the errors is still played.
TEST_F(PlayerPresentationTest, FileErrorEscapingALoaderIsReportedAndLoadingGoesOn)
{
    // The file name is appended below without a separator, so this path has to end in one for the
    // file to lie inside the folder.
    const std::string userFolder = m_tmp.UserFolder();
    std::filesystem::create_directories(userFolder);
    std::filesystem::permissions(userFolder, std::filesystem::perms::owner_all);
    // A file where the folder of the temporary files would go.
    WriteFileBytes(userFolder + "ZQTMP", ByteVector{1});

    CChunkFileWriter model("xm0");
    // Chunk order matters: the attribute words come before the picture whose loading fails, so
    // they have been read when the error ends the model. The script is built the same way, with
    // its key track before the voice.
    model.AddChunk("att", 0, AttributeWords({77})).AddJpegPicture("for", SolidJpeg(4, 4, 1, 2, 3));
    CChunkFileWriter script("xs0");
    script.AddKeyTrack(0, 20, {KeyRecord(5, 1, 1)}).AddVoice(4, ByteVector(64, 0x3C));
    CDialogRun run({.model = model.Save(PathOf("m.vxm")), .script = script.Save(PathOf("s.vxs"))});
    testing::internal::CaptureStderr();
    run.Init();
    // Taken while the run is still alive, so output of the teardown is not part of the text.
    const std::string err = testing::internal::GetCapturedStderr();

    // A line each on stderr, then the box (on stderr without a display).
    const std::string refused = userFolder + "ZQTMP: refused as a temporary folder: it is not a directory";
    const std::string lines = "cameo: " + PathOf("m.vxm") + ": not loaded completely: " + refused +
                              "\ncameo: " + PathOf("s.vxs") + ": not loaded completely: " + refused + "\n";
    const std::string box = "The model file \"" + PathOf("m.vxm") +
                            "\" was not loaded completely: " + refused + ".\nThe script file \"" +
                            PathOf("s.vxs") + "\" was not loaded completely: " + refused + ".\n";
    EXPECT_EQ(err, lines + box);
    EXPECT_TRUE(run.m_dlg.LoadFailed());
    const CCameoDlgHarness& dlg = run.m_dlg;
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(dlg.m_pAnimData, nullptr);
    EXPECT_EQ(dlg.m_pAnimData->pTrack0->nKeys, 1);
    unsigned nValue = 0;
    long lExtra = 0;
    // Property 7 gives back the first attribute word, the 77 written above, which shows that the
    // partly loaded model was handed to the player.
    ASSERT_TRUE(dlg.m_player.GetPlayerProperty(7, &nValue, &lExtra));
    EXPECT_EQ(nValue, 77u);
    EXPECT_TRUE(dlg.m_player.GetPlayerProperty(12, &nValue, &lExtra));
}

TEST_F(PlayerPresentationTest, TeardownReleasesThePicturesAndBlocks)
{
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", SolidJpeg(4, 4, 1, 2, 3)).AddJpegPicture("msk", GreyJpeg(4, 4, 200));
    CChunkFileWriter script("xs0");
    // The "exp" and "com" payloads are exactly one template long. The picture needs 2 x 2 x 3 = 12
    // bytes of BGR, and its last argument, 5, is the sample slot looked at below.
    script.AddChunk("exp", 0, ByteVector(kExpressionTemplateBytes, 1))
        .AddChunk("com", 0, ByteVector(kComicTemplateBytes, 2))
        .AddRawPicture("smp", 2, 2, kZQFormatBGR, ByteVector(12, 3), 5);
    // Declared before the dialog, which keeps a pointer to it, so that it is destroyed after the
    // dialog. CDialogRun is not used here because its destructor would call OnDestroy a second
    // time.
    CCameoCommandLineInfo info;
    FillCommandLine(info, {.model = model.Save(PathOf("m.vxm")), .script = script.Save(PathOf("s.vxs"))});
    CCameoDlgHarness dlg;
    dlg.m_pCmdInfo = &info;
    dlg.OnInitDialog();
    // Without these two checks the null pointers after the teardown could also mean that nothing
    // had been loaded.
    ASSERT_NE(dlg.m_pComics, nullptr);
    ASSERT_NE(dlg.m_store.data.samples[5].pPixels, nullptr);

    dlg.OnDestroy();
    EXPECT_FALSE(dlg.m_player.IsInitialized());
    EXPECT_EQ(dlg.m_player.GetFace(), nullptr);
    EXPECT_EQ(dlg.m_pAnimData, nullptr);
    EXPECT_EQ(dlg.m_pExpressions, nullptr);
    EXPECT_EQ(dlg.m_pComics, nullptr);
    EXPECT_EQ(dlg.m_canvasImage.pPixels, nullptr);
    EXPECT_EQ(dlg.m_faceImage.pPixels, nullptr);
    EXPECT_EQ(dlg.m_store.model.pForeground, nullptr);
    EXPECT_EQ(dlg.m_store.model.pMask, nullptr);
    EXPECT_EQ(dlg.m_store.data.samples[5].pPixels, nullptr);
    // The pitch table is reached through a free function and not through the dialog, so the
    // teardown has to release decoder state outside the object too.
    EXPECT_EQ(CelpGetPitchTable(), nullptr);
}

} // namespace
