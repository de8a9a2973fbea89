/*
 * Checks the in-memory lists behind key edits and behind comic and expression templates. Keys are
 * reached by index and walked with FindKey and NextKey, while templates are appended and copied
 * out as one block with a count in front. Both kinds refuse bad input with -1, and New empties
 * them for reuse.
 */
#include "engine/vxdo_mem_comic.h"
#include "engine/vxdo_mem_expression.h"
#include "engine/vxdo_mem_key.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

_VXDOMEMKeyEdit Edit(int32_t time)
{
    _VXDOMEMKeyEdit edit{};
    edit.dwFlags = 255;
    edit.nTime = time;
    return edit;
}

// Times of the keys in the order FindKey and NextKey visit them.
std::vector<int32_t> Walk(const CVXDOMemKey& keys)
{
    std::vector<int32_t> times;
    // FindKey gives the first index and NextKey the one after; -1 from either ends the walk, so an
    // empty list yields no times.
    for (int index = keys.FindKey(0, 1); index >= 0; index = keys.NextKey(index))
    {
        _VXDOMEMKeyEdit edit{};
        EXPECT_EQ(keys.GetKey(index, &edit), 0);
        times.push_back(edit.nTime);
    }
    return times;
}

TEST(VXDOMemKeyTest, AppendedKeysAreVisitedInInsertionOrder)
{
    CVXDOMemKey keys;
    EXPECT_EQ(keys.New(), 0);
    EXPECT_EQ(keys.FindKey(0, 1), -1);
    for (int32_t time : {30, 10, 20})
    {
        // Index -1 means append. The new key is blank until SetKey fills it.
        const int index = keys.InsertKey(-1);
        ASSERT_GE(index, 0);
        const _VXDOMEMKeyEdit edit = Edit(time);
        EXPECT_EQ(keys.SetKey(index, &edit), 0);
    }
    EXPECT_EQ(keys.GetTotalSize(), 3);
    // The times stay 30, 10, 20: the list keeps insertion order and does not sort by time.
    EXPECT_EQ(Walk(keys), (std::vector<int32_t>{30, 10, 20}));
    EXPECT_EQ(keys.NextKey(2), -1);

    // A key inserted before index 1 moves the later ones up.
    const int index = keys.InsertKey(1);
    ASSERT_EQ(index, 1);
    const _VXDOMEMKeyEdit edit = Edit(15);
    keys.SetKey(index, &edit);
    EXPECT_EQ(Walk(keys), (std::vector<int32_t>{30, 15, 10, 20}));

    EXPECT_EQ(keys.New(), 0);
    EXPECT_EQ(keys.GetTotalSize(), 0);
    EXPECT_EQ(Walk(keys), std::vector<int32_t>{});
}

TEST(VXDOMemKeyTest, IndicesOutsideTheListAreRefused)
{
    CVXDOMemKey keys;
    _VXDOMEMKeyEdit edit = Edit(1);
    EXPECT_EQ(keys.SetKey(0, &edit), -1);
    EXPECT_EQ(keys.GetKey(0, &edit), -1);
    // In an empty list index 1 lies past the end, and -2 is not the append marker, so neither
    // inserts anything. The next append therefore still gets index 0.
    EXPECT_EQ(keys.InsertKey(1), -1);
    EXPECT_EQ(keys.InsertKey(-2), -1);
    ASSERT_EQ(keys.InsertKey(-1), 0);
    EXPECT_EQ(keys.SetKey(0, nullptr), -1);
    EXPECT_EQ(keys.GetKey(-1, &edit), -1);
    EXPECT_EQ(keys.NextKey(-1), -1);
    // The edit still holds the flags 255 from above, so reading 0 shows that GetKey overwrote them
    // with a cleared key.
    EXPECT_EQ(keys.GetKey(0, &edit), 0);
    EXPECT_EQ(edit.dwFlags, 0u) << "an inserted key starts cleared";
}

TEST(VXDOMemKeyTest, KeyEditRoundTripsByteForByte)
{
    CVXDOMemKey keys;
    _VXDOMEMKeyEdit stored;
    std::memset(&stored, 0, sizeof(stored));
    // Numbers the bytes 1, 2, 3 and so on, so a field that is lost, moved or cut short shows in
    // the comparison.
    for (size_t i = 0; i < sizeof(stored); ++i)
        reinterpret_cast<uint8_t*>(&stored)[i] = static_cast<uint8_t>(i + 1);
    keys.SetKey(keys.InsertKey(-1), &stored);
    _VXDOMEMKeyEdit read;
    // Filled with a different pattern first, so bytes GetKey fails to write do not match by
    // chance.
    std::memset(&read, 0xFF, sizeof(read));
    ASSERT_EQ(keys.GetKey(0, &read), 0);
    EXPECT_EQ(std::memcmp(&read, &stored, sizeof(read)), 0);
}

TEST(VXDOMemTemplateTest, BlockIsCountThenTemplates)
{
    CVXDOMemComic comics;
    _VXDOMemComicTemplate first;
    _VXDOMemComicTemplate second;
    std::memset(first.bytes, 1, sizeof(first.bytes));
    std::memset(second.bytes, 2, sizeof(second.bytes));
    EXPECT_EQ(comics.AddTemplate(&first), 0);
    EXPECT_EQ(comics.AddTemplate(&second), 0);
    // A null template is refused and not counted; the total stays 2.
    EXPECT_EQ(comics.AddTemplate(nullptr), -1);
    EXPECT_EQ(comics.GetTotalSize(), 2);

    DWORD size = 0;
    // With no buffer the call returns null but reports the size needed, so callers ask once,
    // allocate, and call again.
    EXPECT_EQ(comics.GetComic(nullptr, 0, &size), nullptr);
    ASSERT_EQ(size, 4u + 2 * sizeof(_VXDOMemComicTemplate));
    std::vector<uint8_t> block(size, 0xEE);
    EXPECT_EQ(comics.GetComic(block.data(), size, &size), block.data());
    // The count is a 4-byte little-endian number, so 2 is stored as 02 00 00 00 and the first
    // template starts at byte 4.
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[4], 1);
    EXPECT_EQ(block[4 + 7287], 1);
    // A template is 7288 bytes, so the second one follows directly after byte 4 + 7287, with no
    // padding between them.
    EXPECT_EQ(block[4 + 7288], 2);
    EXPECT_EQ(block.back(), 2);

    CVXDOMemExpression expressions;
    _VXDOMemExpressionTemplate expression{};
    expressions.AddTemplate(&expression);
    // One byte short: a single expression needs 4 + 656 = 660. The call must fail and still report
    // 660.
    std::vector<uint8_t> small(4 + 655, 0xEE);
    EXPECT_EQ(expressions.GetExpression(small.data(), static_cast<DWORD>(small.size()), &size), nullptr);
    EXPECT_EQ(size, 660u);
    EXPECT_EQ(small[0], 0xEE) << "a buffer too small is not written";
    // The size pointer is optional, even when the buffer is too small.
    EXPECT_EQ(expressions.GetExpression(small.data(), 0, nullptr), nullptr);
    EXPECT_EQ(expressions.New(), 0);
    EXPECT_EQ(expressions.GetTotalSize(), 0);
}

} // namespace
