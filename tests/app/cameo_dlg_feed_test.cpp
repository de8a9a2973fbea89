/*
 * Writes small model and script files, lets the dialog load them and feed its player, then reads
 * back what the player was given. Most tests do this with run.Init(), and one takes the steps by
 * hand to change the model between loading and feeding. Expected values are mostly taken from the
 * loaded model and the dialog's members, because the player is handed pointers to them.
 */
#include "tests/app/cameo_dlg_harness.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A plain copy of a logged property that can be compared and printed, so whole logs can be checked
// as vectors.
struct Property
{
    unsigned nId;
    unsigned nValue;
    long lExtra;

    bool operator==(const Property&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages, where a property then
// reads like (34, 1, 0) instead of raw bytes.
void PrintTo(const Property& p, std::ostream* os)
{
    *os << "(" << p.nId << ", " << p.nValue << ", " << p.lExtra << ")";
}

std::vector<Property> PropertyLog(const CVXPlayerObject& player)
{
    std::vector<Property> log;
    for (const PlayerProperty& p : player.GetPropertyLog())
        log.push_back({p.nId, p.nValue, p.lExtra});
    return log;
}

// Properties carry pointers in their long field, so expected pointers are turned into the same
// type before comparing.
long Address(const void* p)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(p));
}

// Counts pixels row by row. In an image 8 wide, index 10 is row 1, column 2. Rows are stepped by
// nPitch, not by width, because a row may end in padding, and the pixel size comes from the image,
// so masks and colour pictures both work.
const BYTE* PixelAt(const _ZQImage& image, int index)
{
    return image.pPixels + (index / image.nWidth) * image.nPitch +
           (index % image.nWidth) * image.nBytesPerPixel;
}

class PlayerFeedTest : public ::testing::Test
{
protected:
    // Returns what the writer's Save gives back, which the tests pass on as the path to load. Rows
    // that use the same name in one test write to the same path, one after the other.
    std::string Save(const std::string& name, const CChunkFileWriter& writer)
    {
        return writer.Save(m_tmp.Path() + "/" + name);
    }

    ScopedTmpDir m_tmp;
};

// Everything the feed sends, in order, for a model with a foreground,
// control points, "ter", attributes and (in the first case) "erp".
TEST_F(PlayerFeedTest, SendsThePropertiesInOrderFromTheModelsRecords)
{
    struct Case
    {
        const char* name;
        bool bErp;
        std::vector<uint32_t> words;
        std::vector<Property> attributeProperties; // what step 10 sends
    };
    // Most words are 100 plus their index, so a sent value shows its source: 106 is word 6. Words
    // 8 and 9 are percentages that go out on a 0 to 255 scale as properties 10 and 11: 40 becomes
    // 40 * 255 / 100 = 102, and 50 becomes 127, rounded down.
    const std::vector<uint32_t> enabled = {100, 101, 102, 103, 1, 105, 106, 107, 40, 0, 110};
    const std::vector<uint32_t> disabled = {100, 101, 102, 103, 0, 105, 106, 107, 100, 50, 110};
    // In the second row property 21 is absent and 18 and 17 carry 0, while 6 and 5 still carry
    // words 6 and 5. Property 9 is the one that uses both fields, for words 2 and 3.
    const Case cases[] = {
        {"word 4 set, with erp",
         true,
         enabled,
         {{21, 110, 0},
          {2, 1, 0},
          {18, 106, 0},
          {17, 105, 0},
          {6, 106, 0},
          {5, 105, 0},
          {10, 102, 0},
          {11, 0, 0},
          {4, 107, 0},
          {9, 102, 103},
          {7, 100, 0},
          {8, 101, 0}}},
        {"word 4 clear, no erp",
         false,
         disabled,
         {{2, 0, 0},
          {18, 0, 0},
          {17, 0, 0},
          {6, 106, 0},
          {5, 105, 0},
          {10, 255, 0},
          {11, 127, 0},
          {4, 107, 0},
          {9, 102, 103},
          {7, 100, 0},
          {8, 101, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChunkFileWriter model("xm0");
        model.AddJpegPicture("for", SolidJpeg(8, 4, 10, 20, 30))
            .AddChunk("ctf", 1, ByteVector(kCtfRecordBytes, 0))
            .AddChunk("ter", 0, ByteVector(12, 7))
            .AddChunk("att", 0, AttributeWords(c.words));
        // Without this chunk property 35 is still sent, with 0 in place of the address.
        if (c.bErp)
            model.AddChunk("erp", 0, ByteVector(16, 9));
        CDialogRun run({.model = Save("m.vxm", model)});
        run.Init();

        // Read after Init, since the addresses expected below exist only once the model is loaded.
        const FaceModel& m = run.Model();
        // The fixed opening of the feed. Property 19 is 1 here and 0 at the very end, so it
        // encloses the rest, and 16 is sent twice. Comparing the whole list catches a missing,
        // extra or misplaced property.
        std::vector<Property> expected = {
            {19, 1, 0},
            {16, 1, 0},
            {34, 1, 0},
            {32, 0, Address(m.terData)},
            {35, 0, c.bErp ? Address(m.erpData) : 0},
            {13, 0, Address(&run.m_dlg.m_canvasImage)},
            {16, 1, 0},
        };
        expected.insert(expected.end(), c.attributeProperties.begin(), c.attributeProperties.end());
        expected.push_back({12, 0, 0});
        expected.push_back({19, 0, 0});
        EXPECT_EQ(PropertyLog(run.m_dlg.m_player), expected);
    }
}

TEST_F(PlayerFeedTest, WithoutAnyFileThePlayerGetsEmptyContentAndAOnePixelCanvas)
{
    CDialogRun run({});
    run.Init();
    CCameoDlgHarness& dlg = run.m_dlg;
    const CVXPlayerObject& player = dlg.m_player;

    EXPECT_TRUE(player.IsInitialized());
    EXPECT_EQ(player.GetFace(), nullptr);
    EXPECT_EQ(player.GetBackground(), nullptr);
    EXPECT_EQ(player.GetTongue(), nullptr);
    EXPECT_EQ(player.GetComics(), nullptr);
    EXPECT_EQ(player.GetExpressions(), nullptr);
    EXPECT_EQ(player.GetAudio(), &dlg.m_store.tracks.voiceWave);
    // Checked before samples[0] is named below; indexing an empty vector would be undefined.
    ASSERT_NE(player.GetSamples(), nullptr);
    EXPECT_EQ(player.GetSamples(), &dlg.m_store.data.samples[0]);

    // The animation block holds only the fixed record of the empty track 0.
    ASSERT_NE(dlg.m_pAnimData, nullptr);
    EXPECT_EQ(player.GetAnimation(), dlg.m_pAnimData);
    ASSERT_NE(dlg.m_pAnimData->pTrack0, nullptr);
    // Even an empty track 0 has one key, whereas tracks 1 and 3 are left null.
    EXPECT_EQ(dlg.m_pAnimData->pTrack0->nKeys, 1);
    EXPECT_EQ(dlg.m_pAnimData->pTrack3, nullptr);
    EXPECT_EQ(dlg.m_pAnimData->pTrack1, nullptr);

    const _ZQImage& canvas = dlg.m_canvasImage;
    EXPECT_EQ(canvas.nWidth, 1);
    EXPECT_EQ(canvas.nHeight, 1);
    EXPECT_EQ(canvas.nFormat, kZQFormatBGR);
    EXPECT_NE(canvas.pPixels, nullptr);
    // GetPlayerProperty fills both outputs, but for properties 13 and 32 the address in lExtra is
    // what counts.
    unsigned nValue = 0;
    long lExtra = 0;
    ASSERT_TRUE(player.GetPlayerProperty(13, &nValue, &lExtra));
    EXPECT_EQ(lExtra, Address(&canvas));

    // With no model at all, the empty model is still accepted.
    ASSERT_TRUE(player.GetPlayerProperty(32, &nValue, &lExtra));
    EXPECT_EQ(lExtra, Address(run.Model().terData));
    // Once, as there is no tongue picture; with one the model is handed over twice.
    EXPECT_EQ(player.GetModelCalls(), 1);
}

TEST_F(PlayerFeedTest, FaceAlphaComesFromTheMaskOrTheForeground)
{
    struct Case
    {
        const char* name;
        // Adds the pictures of this row to an otherwise empty model.
        std::function<void(CChunkFileWriter&)> add;
        // Expected alpha of face pixel i, from the loaded model.
        std::function<BYTE(const FaceModel&, int)> alpha;
    };
    const ByteVector foreground = EncodeJpeg(8, 4, PatternBgr(8, 4));
    // The small mask is 4 by 2, so it has 8 pixels, and they are used up in reading order, not by
    // position: face pixel 5 in row 0 takes mask pixel 5, which lies in row 1. Face pixels 8 to 31
    // get alpha 0. A 24-bit foreground without a mask gives 0 throughout.
    const Case cases[] = {
        {"mask picture",
         [&](CChunkFileWriter& w)
         { w.AddJpegPicture("for", foreground).AddJpegPicture("msk", EncodeJpeg(8, 4, PatternBgr(8, 4))); },
         [](const FaceModel& m, int i) { return PixelAt(*m.pMask, i)[0]; }},
        {"mask smaller than the face",
         [&](CChunkFileWriter& w)
         { w.AddJpegPicture("for", foreground).AddJpegPicture("msk", EncodeJpeg(4, 2, PatternBgr(4, 2))); },
         [](const FaceModel& m, int i) { return i < 8 ? PixelAt(*m.pMask, i)[0] : BYTE{0}; }},
        {"24-bit foreground, no mask", [&](CChunkFileWriter& w) { w.AddJpegPicture("for", foreground); },
         [](const FaceModel&, int) { return BYTE{0}; }},
        {"32-bit foreground, no mask",
         [&](CChunkFileWriter& w)
         { w.AddJpegPictureWithMask("for", foreground, EncodeJpeg(8, 4, PatternBgr(8, 4))); },
         [](const FaceModel& m, int i) { return PixelAt(*m.pForeground, i)[3]; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChunkFileWriter model("xm0");
        c.add(model);
        CDialogRun run({.model = Save("m.vxm", model)});
        run.Init();

        const FaceModel& m = run.Model();
        ASSERT_NE(m.pForeground, nullptr);
        const _ZQImage& face = run.m_dlg.m_faceImage;
        EXPECT_EQ(run.m_dlg.m_player.GetFace(), &face);
        // The format and size have to match before the loop, which reads a fourth byte per face
        // pixel and uses the same index in the foreground.
        ASSERT_EQ(face.nFormat, kZQFormatBGRA);
        ASSERT_EQ(face.nWidth, m.pForeground->nWidth);
        ASSERT_EQ(face.nHeight, m.pForeground->nHeight);
        for (int i = 0; i < face.nWidth * face.nHeight; ++i)
        {
            SCOPED_TRACE(i);
            const BYTE* pFace = PixelAt(face, i);
            const BYTE* pFore = PixelAt(*m.pForeground, i);
            // Compared with the loaded picture, not with the pattern it was encoded from, because
            // JPEG does not keep pixel values exactly.
            EXPECT_EQ(pFace[3], c.alpha(m, i));
            EXPECT_EQ(std::vector<BYTE>(pFace, pFace + 3), std::vector<BYTE>(pFore, pFore + 3));
        }
        // The canvas takes the foreground's size.
        EXPECT_EQ(run.m_dlg.m_canvasImage.nWidth, 8);
        EXPECT_EQ(run.m_dlg.m_canvasImage.nHeight, 4);
    }
}

TEST_F(PlayerFeedTest, ModelAndControlPointCalls)
{
    // Two by two pixels of three bytes, 12 in all.
    const ByteVector tongue(2 * 2 * 3, 50);
    struct Case
    {
        const char* name;
        bool bTongue;
        int16_t nKind; // set after loading, as the player may store it
        int nModelCalls;
        int nCtrlPointUpdates;
    };
    const Case cases[] = {
        {"tongue: the model goes twice", true, 2, 2, 1},
        {"no tongue: once", false, 2, 1, 1},
        {"kind 3: no control-point update", false, 3, 1, 0},
        {"kind 3 with a tongue", true, 3, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChunkFileWriter model("xm0");
        model.AddJpegPicture("for", SolidJpeg(4, 4, 1, 2, 3))
            .AddChunk("ctf", 0, ByteVector(kCtfRecordBytes, 0));
        if (c.bTongue)
            model.AddRawPicture("ton", 2, 2, kZQFormatBGR, tongue);
        CDialogRun run({.model = Save("m.vxm", model)});
        CCameoDlgHarness& dlg = run.m_dlg;
        // These steps stand in for Init, which would feed the player before nKind could be
        // changed. Loading comes first because it fills ctrlPoints, and the player is initialized
        // before it is fed.
        dlg.LoadPresentation();
        run.Model().ctrlPoints.nKind = c.nKind;
        dlg.SuspendPlayer();
        dlg.m_player.Initialize(1);
        dlg.FeedPlayer();

        EXPECT_EQ(dlg.m_player.GetModelCalls(), c.nModelCalls);
        EXPECT_EQ(dlg.m_player.GetCtrlPointUpdates(), c.nCtrlPointUpdates);
        // Holds for kind 3 as well: the player still gets the control points, just without the
        // update call.
        EXPECT_EQ(dlg.m_player.GetControlPoints(), &run.Model().ctrlPoints);
        EXPECT_EQ(dlg.m_player.GetTongue(), c.bTongue ? run.Model().pTongue : nullptr);
    }
}

TEST_F(PlayerFeedTest, CtfFlagIsSentAsLoadedAndThenSet)
{
    // The chunk's info word is what the player receives, 0 or 1, but the model's flag reads 1
    // afterwards in both cases. So it has to be sent before it is set.
    for (uint32_t info : {0u, 1u})
    {
        SCOPED_TRACE(info);
        CChunkFileWriter model("xm0");
        model.AddChunk("ctf", info, ByteVector(kCtfRecordBytes, 0));
        CDialogRun run({.model = Save("m.vxm", model)});
        run.Init();
        // 99 is neither of the expected values, so an output left unwritten would show.
        unsigned nValue = 99;
        long lExtra = 99;
        ASSERT_TRUE(run.m_dlg.m_player.GetPlayerProperty(34, &nValue, &lExtra));
        EXPECT_EQ(nValue, info);
        EXPECT_EQ(lExtra, 0);
        EXPECT_EQ(run.Model().bCtfFlag, 1);
    }
}

TEST_F(PlayerFeedTest, ComicDataGoesOnlyWithExpressionData)
{
    struct Case
    {
        const char* name;
        bool bExpression;
        bool bComic;
    };
    const Case cases[] = {
        {"comic without expression", false, true},
        {"expression without comic", true, false},
        {"both", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChunkFileWriter script("xs0");
        if (c.bExpression)
            script.AddChunk("exp", 0, ByteVector(kExpressionTemplateBytes, 0x11));
        if (c.bComic)
            script.AddChunk("com", 0, ByteVector(kComicTemplateBytes, 0x22));
        CDialogRun run({.script = Save("s.vxs", script)});
        run.Init();

        const CCameoDlgHarness& dlg = run.m_dlg;
        EXPECT_EQ(dlg.m_player.GetExpressions(), c.bExpression ? dlg.m_pExpressions : nullptr);
        // A script with comic data alone leaves the player without it; both chunks are needed.
        EXPECT_EQ(dlg.m_player.GetComics(), c.bExpression && c.bComic ? dlg.m_pComics : nullptr);
        if (c.bExpression)
        {
            ASSERT_NE(dlg.m_pExpressions, nullptr);
            // A lower bound, so the buffer may be larger than the single template in the file.
            EXPECT_GE(dlg.m_nExpressionSize, kExpressionTemplateBytes);
        }
    }
}

TEST_F(PlayerFeedTest, AnimationBlockHoldsTheScriptsKeys)
{
    CChunkFileWriter script("xs0");
    // Keys of track 0 have a time and two values, those of track 3 a third value, which is why
    // their sizes in the block differ.
    script.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2), KeyRecord(40, 3, 4)})
        .AddKeyTrack(3, 20, {KeyRecord(10, 5, 6, 7)});
    CDialogRun run({.script = Save("s.vxs", script)});
    run.Init();

    const CCameoDlgHarness& dlg = run.m_dlg;
    ASSERT_NE(dlg.m_pAnimData, nullptr);
    EXPECT_EQ(dlg.m_player.GetAnimation(), dlg.m_pAnimData);
    // Viewed as bytes so that positions inside the block can be checked. With kAnimPtr at 8 the
    // total below is 96 + 40 + 16 + 12 = 164.
    const auto* pBlock = reinterpret_cast<const BYTE*>(dlg.m_pAnimData);
    // 12P + 40 bytes of header and records, 8 per key of track 0, 12 per key of track 3.
    EXPECT_EQ(dlg.m_nAnimSize, 12 * kAnimPtr + 40 + 8 * 2 + 12 * 1);
    const AnimTrack* pTrack0 = dlg.m_pAnimData->pTrack0;
    // The record of track 0 follows directly after six pointers, at byte 48 when a pointer takes
    // 8.
    ASSERT_EQ(reinterpret_cast<const BYTE*>(pTrack0), pBlock + 6 * kAnimPtr);
    ASSERT_EQ(pTrack0->nKeys, 2);
    // The second key was written as (40, 3, 4), so its time is 40 and its value at index 1 is 4.
    const auto* pKeys = static_cast<const AnimKey*>(pTrack0->pKeys);
    EXPECT_EQ(pKeys[1].nTime, 40);
    EXPECT_EQ(pKeys[1].wValue[1], 4);
    ASSERT_NE(dlg.m_pAnimData->pTrack3, nullptr);
    EXPECT_EQ(dlg.m_pAnimData->pTrack3->nKeys, 1);
}

} // namespace
