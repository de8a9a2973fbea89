/*
 * Tests the store that owns loaded content and the holder that hands parts of it out. The store
 * resets its model to defaults and releases its pictures; the holder is attached to the store's
 * data, which empties it, and then serves a content picture and the template blocks. Several tests
 * first fill memory with a byte pattern, so that a field left unset shows.
 */
#include "common/little_endian.h"
#include "content/content_store.h"
#include "content/data_object_holder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

TEST(ContentStoreTest, ResetGivesEmptySlotsAndDefaultControlPoints)
{
    CContentStore store;
    for (int16_t weight : store.tracks.trackWeights)
        EXPECT_EQ(weight, 255);
    // The picture pointers are garbage after this, so ResetContent has to overwrite them without
    // following them. It therefore cannot free pictures that are still held.
    std::memset(static_cast<void*>(&store.model), 0x5A, sizeof(store.model));
    EXPECT_EQ(store.ResetContent(), 0);
    EXPECT_EQ(store.model.pForeground, nullptr);
    EXPECT_EQ(store.model.pTongue, nullptr);
    const _VXPCControlPoint& points = store.model.ctrlPoints;
    EXPECT_EQ(points.nKind, 255);
    EXPECT_EQ(points.reserved, 0);
    for (const auto& box : points.boxes)
    {
        EXPECT_EQ(box[0], 0);
        EXPECT_EQ(box[1], 0);
        EXPECT_EQ(box[2], 255);
        EXPECT_EQ(box[3], 255);
    }
    EXPECT_EQ(points.points[243].x, 0);
    EXPECT_EQ(points.extraPoints[1].y, 0);
}

TEST(ContentStoreTest, ReleasePicturesTwiceIsHarmless)
{
    CContentStore store;
    store.ResetContent();
    // The model holds pointers to images, which EnsurePictureSlot provides first, while the
    // samples are images inside the array. Releasing sets the pointers to null and empties the
    // samples in place, which leaves nothing for the second call to free.
    for (_ZQImage** slot : {&store.model.pForeground, &store.model.pBackground, &store.model.pMask,
                            &store.model.pEye, &store.model.pTeeth, &store.model.pTongue})
        ASSERT_TRUE(ImageAlloc(EnsurePictureSlot(*slot), 2, 2, kZQFormatBGR));
    ASSERT_TRUE(ImageAlloc(&store.data.samples[0], 3, 3, kZQFormatBGRA));
    ASSERT_TRUE(ImageAlloc(&store.data.samples[255], 1, 1, kZQFormatBGRA));
    store.ReleasePictures();
    store.ReleasePictures();
    EXPECT_EQ(store.model.pForeground, nullptr);
    EXPECT_EQ(store.model.pMask, nullptr);
    EXPECT_FALSE(ImageHasPixels(&store.data.samples[0]));
    EXPECT_EQ(store.data.samples[255].nWidth, 0);
}

class DataObjectHolderTest : public ::testing::Test
{
protected:
    DataObjectHolderTest() { m_holder.AttachData(&m_store.data); }
    // This body runs before the members are destroyed, so the store is still whole when its
    // pictures are released.
    ~DataObjectHolderTest() override { m_store.ReleasePictures(); }

    CContentStore m_store;
    CDataObjectHolder m_holder;
};

TEST_F(DataObjectHolderTest, AttachEmptiesSamplesAndRenewsDataObjects)
{
    CContentStore store;
    // Attaching must overwrite the samples without freeing them, as their pixel pointers are
    // garbage here. Content therefore has to be loaded after the attach, not before.
    std::memset(static_cast<void*>(store.data.samples), 0x3C, sizeof(store.data.samples));
    _VXDOMemExpressionTemplate expression{};
    store.data.expressions.AddTemplate(&expression);
    CDataObjectHolder holder;
    EXPECT_EQ(holder.AttachData(&store.data), 0);
    EXPECT_EQ(store.data.samples[0].pPixels, nullptr);
    EXPECT_EQ(store.data.samples[255].nWidth, 0);
    EXPECT_EQ(store.data.expressions.GetTotalSize(), 0);
}

TEST_F(DataObjectHolderTest, ContentPictureIsOneTransparentPixelWithoutSamples)
{
    _ZQImage* picture = m_holder.GetContentPicture();
    // The result is the store's own sample 0, not a copy: asking for the picture fills an empty
    // sample with the transparent pixel.
    ASSERT_EQ(picture, &m_store.data.samples[0]);
    EXPECT_EQ(picture->nWidth, 1);
    EXPECT_EQ(picture->nHeight, 1);
    EXPECT_EQ(picture->nFormat, kZQFormatBGRA);
    EXPECT_EQ(LoadLE32(picture->pPixels), 0u);

    ASSERT_TRUE(ImageAlloc(&m_store.data.samples[0], 5, 4, kZQFormatBGR));
    EXPECT_EQ(m_holder.GetContentPicture()->nWidth, 5) << "a loaded sample is kept";
}

TEST_F(DataObjectHolderTest, BlocksAreSizedThenFilled)
{
    // A nonzero start value shows that the size is set to 0 and not merely left alone.
    DWORD size = 123;
    EXPECT_FALSE(m_holder.GetExpressionData(nullptr, &size));
    EXPECT_EQ(size, 0u) << "no template, no block";

    _VXDOMemExpressionTemplate expression;
    std::memset(expression.bytes, 0x61, sizeof(expression.bytes));
    m_store.data.expressions.AddTemplate(&expression);
    _VXDOMemComicTemplate comic;
    std::memset(comic.bytes, 0x62, sizeof(comic.bytes));
    m_store.data.comics.AddTemplate(&comic);

    size = 0;
    // A size query returns false even when there is a block, so the caller has to go by the size.
    EXPECT_FALSE(m_holder.GetExpressionData(nullptr, &size));
    ASSERT_EQ(size, 4u + 656);
    // The buffer has 10 bytes to spare. The call takes 670 as capacity and reports the 660 it
    // used: a 4-byte count and one template of 656 bytes. Byte 659 is the template's last, and
    // byte 660 stays untouched.
    std::vector<uint8_t> block(size + 10, 0);
    size = static_cast<DWORD>(block.size());
    EXPECT_TRUE(m_holder.GetExpressionData(block.data(), &size));
    EXPECT_EQ(size, 660u);
    EXPECT_EQ(LoadLE32(block.data()), 1u);
    EXPECT_EQ(block[659], 0x61);
    EXPECT_EQ(block[660], 0);

    size = 0;
    EXPECT_FALSE(m_holder.GetComicData(nullptr, &size));
    ASSERT_EQ(size, 4u + 7288);
    block.assign(size, 0);
    // A separate variable, so that size still holds 7292 for the successful call below. One byte
    // too few must leave the block unwritten.
    DWORD tooSmall = size - 1;
    EXPECT_FALSE(m_holder.GetComicData(block.data(), &tooSmall));
    EXPECT_EQ(block[4], 0);
    EXPECT_TRUE(m_holder.GetComicData(block.data(), &size));
    EXPECT_EQ(block[4 + 7287], 0x62);

    // Renewing drops the templates, so the size reported next is 0 again.
    m_holder.RenewData();
    EXPECT_FALSE(m_holder.GetComicData(nullptr, &size));
    EXPECT_EQ(size, 0u);
}

} // namespace
