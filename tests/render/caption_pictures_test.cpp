/*
 * Checks when caption bands show, where they sit and how their text is laid out. SubtitleBlock
 * turns cues into the binary form MakeCaptionPictures reads, ShownAt picks the resulting pictures
 * for a moment, and TextRuns finds lines of text by looking at pixel brightness. The expectations
 * are therefore about proportions, order and equality of pixels, not about exact glyph shapes.
 */
#include "render/caption_pictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr int32_t kSubtitle = 1;
constexpr size_t kTemplateBytes = 7288;
constexpr size_t kTextOffset = 20;

struct Cue
{
    int32_t nStart;
    int32_t nEnd;
    const char* pszText;
};

// A comic block of subtitle cues.
std::vector<uint8_t> SubtitleBlock(const std::vector<Cue>& cues)
{
    // The zero fill also ends each text, so a text has to be shorter than 7288 - 20 = 7268 bytes.
    std::vector<uint8_t> block(4 + kTemplateBytes * cues.size(), 0);
    // Writes just the low byte of the four-byte little-endian count, which is enough for up to 255
    // cues.
    block[0] = static_cast<uint8_t>(cues.size());
    for (size_t i = 0; i < cues.size(); ++i)
    {
        uint8_t* pTemplate = block.data() + 4 + i * kTemplateBytes;
        // Five 32-bit fields take 20 bytes, so the text at kTextOffset follows them directly.
        const int32_t fields[5] = {cues[i].nStart, cues[i].nEnd, 0, 0, kSubtitle};
        std::memcpy(pTemplate, fields, sizeof(fields));
        std::memcpy(pTemplate + kTextOffset, cues[i].pszText, std::strlen(cues[i].pszText));
    }
    return block;
}

// The pictures shown at nTimeMs.
std::vector<const CaptionPicture*> ShownAt(const std::vector<CaptionPicture>& captions, uint32_t nTimeMs)
{
    // The pointers lead into the caller's vector, which must stay alive and unchanged while they
    // are used. A picture's end time is exclusive: one that ends at 1200 is not shown at 1200, so
    // pictures that follow directly on each other never show together.
    std::vector<const CaptionPicture*> shown;
    for (const CaptionPicture& caption : captions)
        if (nTimeMs >= caption.nStartMs && nTimeMs < caption.nEndMs)
            shown.push_back(&caption);
    return shown;
}

// Rows of the band holding text (pixels brighter than the bar), as runs:
// each run's first row, last row and widest extent in pixels.
struct TextRun
{
    int nFirst;
    int nLast;
    int nWidth;
};

// Scans from the top down. A row without a bright pixel closes the current run, so two lines of
// text count as two runs only if at least one dark row lies between them.
std::vector<TextRun> TextRuns(const PixelPlane& plane)
{
    std::vector<TextRun> runs;
    bool bInRun = false;
    for (int y = 0; y < plane.nHeight; ++y)
    {
        int nLeft = plane.nWidth;
        // Stays -1 when no pixel of the row is bright, which marks the row as empty.
        int nRight = -1;
        for (int x = 0; x < plane.nWidth; ++x)
            if ((plane.pixels[static_cast<size_t>(y) * plane.nWidth + x] & 0xFF) > 0x60)
            {
                nLeft = std::min(nLeft, x);
                nRight = x;
            }
        if (nRight < 0)
        {
            bInRun = false;
            continue;
        }
        if (!bInRun)
            runs.push_back({y, y, 0});
        bInRun = true;
        runs.back().nLast = y;
        // The extent is measured within one row, from its first to its last bright pixel, so gaps
        // between words count as width.
        runs.back().nWidth = std::max(runs.back().nWidth, nRight - nLeft + 1);
    }
    return runs;
}

} // namespace

TEST(CaptionPicturesTest, TwoLineBandStaysUnderAnEighthOfTheFrameAndItsTextGrows)
{
    const std::vector<uint8_t> block = SubtitleBlock({{0, 1000, "The first line\nand the second"}});
    // Carries the text height from one frame size to the next, so the sizes in the loop must stay
    // in rising order.
    int nLastText = 0;
    for (const int nHeight : {240, 300, 360, 480, 720, 1080, 2160})
    {
        const int nWidth = nHeight * 4 / 3;
        const std::vector<CaptionPicture> captions = MakeCaptionPictures(block.data(), nWidth, nHeight);
        ASSERT_EQ(captions.size(), 1u) << nHeight;
        const CaptionPicture& band = captions[0];
        // At a height of 240 the limit is 28.8, so two lines must fit into 28 rows.
        EXPECT_LT(band.plane.nHeight, 0.12 * nHeight) << nHeight;
        EXPECT_EQ(band.nY + band.plane.nHeight, nHeight) << nHeight;
        EXPECT_EQ(band.plane.nWidth, nWidth) << nHeight;
        const std::vector<TextRun> runs = TextRuns(band.plane);
        ASSERT_FALSE(runs.empty()) << nHeight;
        // Spans from the top of the first line to the bottom of the last, whether or not a dark
        // row separates the lines.
        const int nText = runs.back().nLast - runs.front().nFirst;
        EXPECT_GT(nText, nLastText) << nHeight;
        nLastText = nText;
    }
}

// The keep-out range gives the first and last rows of the mouth in a 480-row frame. A band at the
// bottom starts at row 480 minus its own height, and moving it helps only if the top is free.
TEST(CaptionPicturesTest, BandMovesToTheTopOnlyWhenItWouldCoverTheMouth)
{
    const std::vector<uint8_t> block = SubtitleBlock({{0, 1000, "Words under the face"}});
    struct Case
    {
        CaptionKeepOut mouth;
        bool bTop;
    };
    const Case cases[] = {
        {{}, false},         // no rig: the bottom
        {{250, 300}, false}, // the mouth well above the band
        {{300, 470}, true},  // the open mouth reaches into the bottom rows
        {{0, 480}, false},   // covered either way: the bottom
    };
    for (const Case& c : cases)
    {
        const std::vector<CaptionPicture> captions =
            MakeCaptionPictures(block.data(), 640, 480, block.size(), c.mouth);
        ASSERT_EQ(captions.size(), 1u);
        EXPECT_EQ(captions[0].nY, c.bTop ? 0 : 480 - captions[0].plane.nHeight) << c.mouth.nTop;
    }
}

TEST(CaptionPicturesTest, ShortGapsHoldTheEarlierTextAndLongOnesClear)
{
    // The first gap lasts 200 ms and the second 400 ms, one on each side of the limit for holding
    // a text.
    const std::vector<uint8_t> block =
        SubtitleBlock({{0, 1000, "First"}, {1200, 2000, "Second cue"}, {2400, 3000, "Third"}});
    const std::vector<CaptionPicture> captions = MakeCaptionPictures(block.data(), 640, 480);
    const std::vector<const CaptionPicture*> before = ShownAt(captions, 900);
    const std::vector<const CaptionPicture*> gap = ShownAt(captions, 1100);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(gap.size(), 1u);
    // At 1100 the first cue is already over, so equal pixels prove that its text is being held. At
    // 1200 the second cue must replace it at once.
    EXPECT_EQ(gap[0]->plane.pixels, before[0]->plane.pixels);
    EXPECT_NE(ShownAt(captions, 1200)[0]->plane.pixels, before[0]->plane.pixels);
    // 400 ms is a pause: the band goes.
    EXPECT_TRUE(ShownAt(captions, 2200).empty());
    EXPECT_EQ(ShownAt(captions, 2400).size(), 1u);
}

TEST(CaptionPicturesTest, OverlappingCuesStackInOneBandTheEarlierNearerTheEdge)
{
    const std::vector<uint8_t> block =
        SubtitleBlock({{0, 2000, "I"}, {1000, 3000, "A much wider later cue"}});
    // Runs the same cues with no mouth and with one that reaches into the bottom rows, since the
    // stacking order has to follow the edge the band sits on.
    for (const CaptionKeepOut mouth : {CaptionKeepOut{}, CaptionKeepOut{300, 470}})
    {
        const std::vector<CaptionPicture> captions =
            MakeCaptionPictures(block.data(), 640, 480, block.size(), mouth);
        const std::vector<const CaptionPicture*> alone = ShownAt(captions, 500);
        const std::vector<const CaptionPicture*> both = ShownAt(captions, 1500);
        ASSERT_EQ(alone.size(), 1u);
        // Both cues are active at 1500, yet there must be a single picture with both texts in it,
        // not two bands on top of each other.
        ASSERT_EQ(both.size(), 1u);
        const PixelPlane& band = both[0]->plane;
        EXPECT_GT(band.nHeight, alone[0]->plane.nHeight);
        // One bar: its colour away from the text is the single cue's.
        EXPECT_EQ(band.pixels[0], alone[0]->plane.pixels[0]);
        const std::vector<TextRun> runs = TextRuns(band);
        ASSERT_EQ(runs.size(), 2u);
        const bool bTop = both[0]->nY == 0;
        // Runs are listed from the top. The earlier cue is nearer the edge, so it is the first run
        // in a band at the top and the last run in one at the bottom. Its narrow "I" tells the two
        // apart by width.
        const TextRun& earlier = bTop ? runs[0] : runs[1];
        const TextRun& later = bTop ? runs[1] : runs[0];
        EXPECT_LT(earlier.nWidth, later.nWidth / 4) << bTop;
    }
}
