/*
 * Builds small chunk files, loads them into one heap-allocated model and checks which pictures,
 * records and flags are there afterwards. The fixture attaches the loader to the model once, and
 * each Load saves a file and runs LoadModel on it, so a second load in a test starts from what the
 * first one left. Pictures sit behind raw pointers in the model and are released by the fixture,
 * while records are plain bytes inside it. Return value and model contents are checked apart,
 * since a load that returns FALSE can still have filled part of the model.
 */
#include "content/content_store.h"
#include "content/face_model.h"
#include "content/model_loader.h"
#include "image/decode_work.h"
#include "tests/content/content_test_support.h"

#include <cstring>
#include <memory>

namespace
{

class ModelLoaderTest : public ContentFileTest
{
protected:
    ModelLoaderTest()
    {
        // On the heap on its own, so that a record overrunning the model
        // is caught by the address sanitizer.
        m_model = std::make_unique<FaceModel>();
        // Without this pattern a field that AttachModel fails to clear could pass as zero by luck.
        // The picture slots hold garbage pointers until AttachModel has run, so it can only empty
        // them, not release what they point to.
        std::memset(static_cast<void*>(m_model.get()), 0xAA, sizeof(FaceModel));
        m_loader.AttachModel(m_model.get());
        ResetControlPoints(&m_model->ctrlPoints);
    }

    void TearDown() override
    {
        // The model stores raw pointers, so deleting it would not free its pictures. A picture
        // slot added to FaceModel has to be listed here too, while m_model is still alive.
        for (_ZQImage** slot : {&m_model->pForeground, &m_model->pBackground, &m_model->pMask, &m_model->pEye,
                                &m_model->pTeeth, &m_model->pTongue})
            ReleasePictureSlot(*slot);
        ContentFileTest::TearDown();
    }

    BOOL Load(const CChunkFileWriter& writer)
    {
        return m_loader.LoadModel(Save(writer, "model.vxm").c_str());
    }

    static CChunkFileWriter Model() { return CChunkFileWriter("xm0"); }

    // Declared before m_loader, so the loader is destroyed first and never outlives the model it
    // points to.
    std::unique_ptr<FaceModel> m_model;
    CModelLoader m_loader;
};

// The 1012-byte "ctl" record with point i at (i - 3, 5 + i), the extra
// points at (-1, -2) and (100, 200) and boxes 1..12.
ByteVector CtlRecord()
{
    ByteVector out;
    // The record adds up to 4 + 12 * 2 + 244 * 4 + 4 * 2 = 1012 bytes. This first word matches
    // none of the values expected after the load, so reading from a wrong offset shows.
    AppendLE32(out, 0xDEADBEEF);
    for (int i = 1; i <= 12; ++i)
        AppendLE16(out, static_cast<uint16_t>(i));
    for (int i = 0; i < kControlPointCount; ++i)
    {
        // Point 0 gets x = -3, stored as 0xFFFD, so the loader has to sign-extend the 16-bit value
        // before scaling it.
        AppendLE16(out, static_cast<uint16_t>(i - 3));
        AppendLE16(out, static_cast<uint16_t>(5 + i));
    }
    for (int16_t value : {-1, -2, 100, 200})
        AppendLE16(out, static_cast<uint16_t>(value));
    return out;
}

TEST_F(ModelLoaderTest, AttachEmptiesSlotsAndZeroesRecords)
{
    EXPECT_EQ(m_model->pForeground, nullptr);
    EXPECT_EQ(m_model->pMask, nullptr);
    EXPECT_EQ(m_model->pTongue, nullptr);
    EXPECT_EQ(ByteVector(m_model->terData, m_model->terData + 12), ByteVector(12, 0));
    EXPECT_EQ(RecordBytes(m_model->postCrop), ByteVector(116, 0));
    EXPECT_EQ(ByteVector(m_model->erpData, m_model->erpData + 16), ByteVector(16, 0));
    EXPECT_EQ(RecordBytes(m_model->attributes), ByteVector(128, 0));
    EXPECT_FALSE(m_model->bPostCrop);
    EXPECT_FALSE(m_model->bErpData);
    EXPECT_FALSE(m_model->bCtfFlag);
}

TEST_F(ModelLoaderTest, EveryChunkKindLands)
{
    VXIEPOSTCROPINFO crop{};
    crop.nWidth = 320;
    crop.nHeight = 240;
    ByteVector attributes;
    for (uint32_t i = 0; i < 32; ++i)
        AppendLE32(attributes, 100 + i);
    // Six pixels of four bytes fill a 3 x 2 picture, which is why 24 bytes are compared below.
    const ByteVector bgra = RepeatPixel({1, 2, 3, 4}, 6);
    const BOOL loaded =
        Load(Model()
                 .AddJpegPictureWithMask("for", SolidJpeg(8, 4, 200, 100, 50), GreyJpeg(8, 4, 255))
                 .AddJpegPicture("msk", GreyJpeg(8, 4, 128))
                 .AddJpegPicture("bak", SolidJpeg(16, 16, 0, 0, 0))
                 .AddRawPicture("eye", 3, 2, kZQFormatBGRA, bgra)
                 .AddRawPicture("tee", 3, 2, kZQFormatBGRA, bgra, 0x20000000)
                 .AddJpegPicture("ton", SolidJpeg(2, 2, 9, 9, 9))
                 .AddChunk("psc", 0, RecordBytes(crop))
                 .AddChunk("erp", 0, ByteVector(16, 0x0E))
                 .AddChunk("ter", 0, ByteVector(12, 0x07))
                 .AddChunk("att", 0, attributes)
                 .AddChunk("thm", 0, ByteVector(33, 0xFF)));
    EXPECT_TRUE(loaded);
    ASSERT_NE(m_model->pForeground, nullptr);
    EXPECT_EQ(m_model->pForeground->nFormat, kZQFormatBGRA);
    // Byte 3 is the alpha of the first pixel and comes from the grey 255 mask; the JPEG itself has
    // no alpha, as the BGR tongue below shows.
    EXPECT_EQ(m_model->pForeground->pPixels[3], 255);
    ASSERT_NE(m_model->pMask, nullptr);
    EXPECT_EQ(m_model->pMask->nWidth, 8);
    ASSERT_NE(m_model->pBackground, nullptr);
    EXPECT_EQ(m_model->pBackground->nWidth, 16);
    ASSERT_NE(m_model->pEye, nullptr);
    EXPECT_EQ(ByteVector(m_model->pEye->pPixels, m_model->pEye->pPixels + 24), bgra);
    ASSERT_NE(m_model->pTeeth, nullptr);
    EXPECT_EQ(m_model->pTeeth->nWidth, 3);
    ASSERT_NE(m_model->pTongue, nullptr);
    EXPECT_EQ(m_model->pTongue->nFormat, kZQFormatBGR);
    EXPECT_TRUE(m_model->bPostCrop);
    EXPECT_EQ(m_model->postCrop.nWidth, 320);
    EXPECT_EQ(m_model->postCrop.nHeight, 240);
    EXPECT_TRUE(m_model->bErpData);
    // The last byte or word of a record is checked here and below, so a copy that stops early is
    // noticed; attribute 31 holds 100 + 31 = 131.
    EXPECT_EQ(m_model->erpData[15], 0x0E);
    EXPECT_EQ(m_model->terData[11], 0x07);
    EXPECT_EQ(m_model->attributes[0], 100u);
    EXPECT_EQ(m_model->attributes[31], 131u);
}

TEST_F(ModelLoaderTest, TagIsCaseInsensitiveAndMustBeAModel)
{
    EXPECT_TRUE(Load(CChunkFileWriter("XM0").AddChunk("TER", 0, ByteVector(12, 3))));
    EXPECT_EQ(m_model->terData[0], 3);
    // A well-formed chunk file of another kind is refused by its tag, and so is a tag cut to two
    // letters.
    EXPECT_FALSE(Load(CChunkFileWriter("xs0")));
    EXPECT_FALSE(Load(CChunkFileWriter("xm")));
    EXPECT_FALSE(m_loader.LoadModel(FilePath("absent.vxm").c_str()));
}

TEST_F(ModelLoaderTest, ZeroChunksKeepsTheMaskOnly)
{
    ASSERT_TRUE(Load(Model()
                         .AddJpegPicture("msk", GreyJpeg(4, 4, 10))
                         .AddJpegPicture("for", SolidJpeg(4, 4, 1, 1, 1))
                         .AddRawPicture("eye", 1, 1, kZQFormatBGRA, {1, 2, 3, 4})));
    // The pointer is kept to prove that the very same picture survives, not an equal one loaded
    // again.
    _ZQImage* mask = m_model->pMask;
    // The file still contains "ter", but a count of 0 stops the walk before it. The foreground and
    // eye of the first load are released all the same.
    EXPECT_TRUE(Load(Model().SetChunkCount(0).AddChunk("ter", 0, ByteVector(12, 1))));
    EXPECT_EQ(m_model->pMask, mask);
    EXPECT_TRUE(ImageHasPixels(m_model->pMask));
    EXPECT_EQ(m_model->pForeground, nullptr);
    EXPECT_EQ(m_model->pEye, nullptr);
    EXPECT_EQ(m_model->terData[0], 0) << "the chunk after the count is not read";
}

TEST_F(ModelLoaderTest, ChunkCountCountsAMaskedPictureOnceAndUnknownChunks)
{
    // Three chunks: the masked foreground (two chunks in the file), "thm"
    // and "ter"; the count reaching past them fails the load.
    CChunkFileWriter writer = Model()
                                  .AddJpegPictureWithMask("for", SolidJpeg(4, 4, 1, 1, 1), GreyJpeg(4, 4, 9))
                                  .AddChunk("thm", 0, ByteVector(5, 0))
                                  .AddChunk("ter", 0, ByteVector(12, 6));
    EXPECT_TRUE(Load(writer));
    EXPECT_EQ(m_model->terData[0], 6);
    // The file is unchanged except for its count, so the walk looks for a fourth chunk where the
    // file has ended.
    EXPECT_FALSE(Load(writer.SetChunkCount(4)));
    EXPECT_EQ(m_model->terData[0], 6) << "chunks read before the missing one stay";
}

TEST_F(ModelLoaderTest, SixteenBitControlPointsBecomeFixed16)
{
    ASSERT_TRUE(Load(Model().AddChunk("ctl", 0, CtlRecord())));
    const _VXPCControlPoint& points = m_model->ctrlPoints;
    // Fixed 16 means the value times 65536: -3 gives -196608 and 5 gives 327680. The last point,
    // 243, has x = 243 - 3 = 240.
    EXPECT_EQ(points.points[0].x, -196608);
    EXPECT_EQ(points.points[0].y, 327680);
    EXPECT_EQ(points.points[243].x, 240 << 16);
    EXPECT_EQ(points.extraPoints[0].x, -65536);
    EXPECT_EQ(points.extraPoints[0].y, -131072);
    EXPECT_EQ(points.extraPoints[1].y, 200 << 16);
    // The boxes are not scaled. The twelve values fill three boxes of four in order, so 1 comes
    // first and 12 last.
    EXPECT_EQ(points.boxes[0][0], 1);
    EXPECT_EQ(points.boxes[2][3], 12);
    EXPECT_EQ(points.nKind, 255) << "kind is left as it was";
    EXPECT_EQ(points.reserved, 0);
}

TEST_F(ModelLoaderTest, StoredControlPointsSetKindAndFlag)
{
    _VXPCControlPoint stored{};
    // Any value but 2 works here: the loader must replace the stored kind, not copy it.
    stored.nKind = 7;
    stored.points[5] = VXPCPoint{11, -12};
    for (uint32_t info : {0u, 1u})
    {
        // Attaching again clears the flag and points of the previous pass. It would lose any
        // loaded pictures without freeing them, so it is done only where the slots are empty.
        m_loader.AttachModel(m_model.get());
        ASSERT_TRUE(Load(Model().AddChunk("ctf", info, RecordBytes(stored))));
        EXPECT_EQ(m_model->ctrlPoints.nKind, 2);
        EXPECT_EQ(m_model->ctrlPoints.points[5].y, -12);
        EXPECT_EQ(m_model->bCtfFlag, info == 1 ? TRUE : FALSE) << info;
    }
}

TEST_F(ModelLoaderTest, UnreadableStoredControlPointsStillSetKind)
{
    // The header claims 1996 bytes but only 10 follow. The load fails, yet kind and flag are set,
    // so they do not depend on the record having been read in full.
    EXPECT_FALSE(Load(Model().AddChunkWithSize("ctf", 1, 1996, ByteVector(10, 0))));
    EXPECT_EQ(m_model->ctrlPoints.nKind, 2);
    EXPECT_TRUE(m_model->bCtfFlag);
}

TEST_F(ModelLoaderTest, RecordChunksLongerThanTheirRecordReadWhatFits)
{
    struct Case
    {
        const char* tag;
        // Each size is the record plus four bytes, such as 116 + 4 for "psc" and 1012 + 4 for
        // "ctl".
        size_t size;
    };
    // Each oversized chunk is followed by an "erp" chunk, which must be read
    // from its own header.
    const Case cases[] = {{"psc", 120}, {"ctf", 2000}, {"ctl", 1016}, {"ter", 16}, {"att", 132}};
    for (const Case& c : cases)
    {
        m_loader.AttachModel(m_model.get());
        EXPECT_TRUE(Load(
            Model().AddChunk(c.tag, 0, ByteVector(c.size, 0x01)).AddChunk("erp", 0, ByteVector(16, 0x0E))))
            << c.tag;
        EXPECT_TRUE(m_model->bErpData) << c.tag;
        EXPECT_EQ(m_model->erpData[0], 0x0E) << c.tag;
    }
    // "att" is the last case and nothing has attached since, so its record is still there: four
    // bytes of 0x01 make up the word.
    EXPECT_EQ(m_model->attributes[31], 0x01010101u);

    m_loader.AttachModel(m_model.get());
    EXPECT_TRUE(Load(Model().AddChunk("erp", 0, ByteVector(40, 0x0F)).AddChunk("ter", 0, ByteVector(12, 2))));
    // Compared with TRUE and not just tested for non-zero, because 0x0F bytes spilling out of the
    // 16-byte record into the flag would count as true as well.
    EXPECT_EQ(m_model->bErpData, TRUE) << "the flag after the record was overwritten";
    EXPECT_EQ(m_model->terData[0], 2);
}

TEST_F(ModelLoaderTest, FailedOptionalPictureIsDropped)
{
    const ByteVector pixel = {1, 2, 3, 4};
    // Fills three slots first, so that the empty slots below show a release and not merely that
    // nothing was ever loaded.
    ASSERT_TRUE(Load(Model()
                         .AddRawPicture("eye", 1, 1, kZQFormatBGRA, pixel)
                         .AddRawPicture("tee", 1, 1, kZQFormatBGRA, pixel)
                         .AddJpegPicture("bak", SolidJpeg(2, 2, 0, 0, 0))));
    // A second load replaces them with broken chunks: the load itself
    // succeeds and every slot ends up empty.
    EXPECT_TRUE(Load(Model()
                         .AddRawPicture("eye", 1, 1, kZQFormatBGRA, {})
                         .AddRawPicture("eye", 1, 1, kZQFormatBGRA, pixel)
                         .AddRawPicture("eye", 1, 1, kZQFormatBGRA, {})
                         .AddJpegPicture("ton", ByteVector(30, 0))
                         .AddRawPicture("bak", 2, 2, kZQFormatBGR, ByteVector(12, 0))));
    // The last of the three eye chunks has no pixel bytes. The good one before it is not used as a
    // fallback: the last chunk of a kind decides.
    EXPECT_EQ(m_model->pEye, nullptr);
    EXPECT_EQ(m_model->pTongue, nullptr);
    EXPECT_EQ(m_model->pBackground, nullptr) << "a background must be a JPEG";
    EXPECT_EQ(m_model->pTeeth, nullptr) << "released at the start of the load";
}

TEST_F(ModelLoaderTest, OnlyTheLastPictureOfEachKindIsDecodedAndAFaceLoadLeavesTheMouthOut)
{
    // A lambda, so that each pass builds a new writer with the same chunks.
    const auto model = []
    {
        return Model()
            .AddJpegPicture("for", SolidJpeg(8, 8, 1, 2, 3))
            .AddJpegPictureWithMask("for", SolidJpeg(12, 12, 1, 2, 3), GreyJpeg(12, 12, 9))
            .AddJpegPicture("eye", SolidJpeg(3, 3, 1, 2, 3))
            .AddChunk("ter", 0, ByteVector(12, 5))
            .AddJpegPicture("for", SolidJpeg(16, 16, 1, 2, 3))
            .AddJpegPicture("msk", GreyJpeg(4, 4, 10))
            .AddJpegPicture("msk", GreyJpeg(16, 16, 10))
            .AddJpegPicture("bak", SolidJpeg(16, 16, 7, 7, 7))
            .AddJpegPicture("eye", SolidJpeg(5, 5, 1, 2, 3))
            .AddJpegPicture("ton", SolidJpeg(4, 4, 1, 2, 3));
    };
    // A full load decodes the last foreground, mask and background plus the eye and tongue, which
    // makes five; a face load leaves out the last two. The full load runs first, so the face load
    // must also drop the eye and tongue it left behind.
    const struct
    {
        bool bFaceOnly;
        uint64_t pictures;
    } cases[] = {{false, 5}, {true, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bFaceOnly);
        m_loader.SetFacePicturesOnly(c.bFaceOnly);
        // The counter keeps running across loads, so only the difference belongs to this one.
        const uint64_t before = DecodeWorkSoFar().nPictures;
        ASSERT_TRUE(Load(model()));
        EXPECT_EQ(DecodeWorkSoFar().nPictures - before, c.pictures);
        // Pictures passed over, whether superseded or left out by the face setting, are not
        // reported as problems.
        EXPECT_TRUE(m_loader.GetProblems().Empty());
        ASSERT_NE(m_model->pForeground, nullptr);
        EXPECT_EQ(m_model->pForeground->nWidth, 16);
        EXPECT_EQ(m_model->pMask->nWidth, 16);
        // The record stands between the picture chunks, so it also shows that skipping a picture
        // leaves the walk at the right place.
        EXPECT_EQ(m_model->terData[0], 5);
        EXPECT_EQ(m_model->pEye != nullptr, !c.bFaceOnly);
        EXPECT_EQ(m_model->pTongue != nullptr, !c.bFaceOnly);
        if (m_model->pEye)
        {
            EXPECT_EQ(m_model->pEye->nWidth, 5);
        }
    }
}

TEST_F(ModelLoaderTest, FailedForegroundFailsTheLoadButTheWalkGoesOn)
{
    // A raw foreground makes LoadModel return FALSE, whereas a broken eye, tongue or background
    // only empties its slot. The "ter" chunk after it is still read.
    EXPECT_FALSE(Load(Model()
                          .AddRawPicture("for", 1, 1, kZQFormatBGRA, {1, 2, 3, 4})
                          .AddChunk("ter", 0, ByteVector(12, 5))));
    EXPECT_NE(m_model->pForeground, nullptr) << "the slot keeps what was read";
    EXPECT_EQ(m_model->terData[0], 5);
}

TEST_F(ModelLoaderTest, ForegroundOfAModelWithoutOneIsAnEmptyPicture)
{
    ASSERT_TRUE(Load(Model().AddJpegPicture("msk", GreyJpeg(4, 4, 10))));
    _ZQImage* foreground = m_loader.GetForeground();
    ASSERT_NE(foreground, nullptr);
    // The returned picture is the one in the model's slot, so TearDown releases it and the caller
    // must not.
    EXPECT_EQ(foreground, m_model->pForeground);
    EXPECT_EQ(foreground->nWidth, 0);
    EXPECT_EQ(foreground->nHeight, 0);
    EXPECT_FALSE(ImageHasPixels(foreground));
}

} // namespace
