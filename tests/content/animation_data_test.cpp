/*
 * Checks how GetAnimationData flattens the six key tracks of the store into one block: a header of
 * six pointers, then a record with its keys for a track that has some. AddKey puts keys straight
 * into m_store.tracks, which the loader reaches through the pointer given to it in the
 * constructor. Build asks for the size, allocates, and lets the loader fill m_block; At turns
 * expected offsets into addresses inside it. Expected sizes are built from the pointer size, so
 * they hold for 4-byte and 8-byte pointers alike.
 */
#include "content/content_store.h"
#include "content/script_loader.h"
#include "render/vxpc_animation_data.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr size_t P = sizeof(void*);
constexpr size_t kHeaderBytes = 6 * P;
constexpr size_t kWeightedRecordBytes = 8 + P;
constexpr size_t kUnweightedRecordBytes = 4 + P;
// Six header pointers plus all six fixed records: 6P + 4 x (8 + P) + 2 x (4 + P) = 12P + 40, so
// 136 with 8-byte pointers. The reported size counts the records of empty tracks too, although the
// fill leaves them out.
constexpr size_t kEmptyBlockBytes = 12 * P + 40;
constexpr uint8_t kPoison = 0xCD;

class AnimationDataTest : public ::testing::Test
{
protected:
    AnimationDataTest() { m_loader.AttachTargets(&m_store.tracks, nullptr); }

    // Appends a key whose payload holds time and the four values.
    void AddKey(int track, int32_t time, int16_t v0, int16_t v1, int16_t v2 = 0, int16_t v3 = 0)
    {
        CVXDOMemKey& keys = m_store.tracks.keyTracks[track];
        _VXDOMEMKeyEdit edit{};
        edit.dwFlags = 255;
        edit.nTime = time;
        // A converted key has no place for these bytes; the pattern would show in a byte compare
        // if they got into one.
        std::memset(edit.aux, 0x77, sizeof(edit.aux));
        edit.wValue[0] = v0;
        edit.wValue[1] = v1;
        edit.wValue[2] = v2;
        edit.wValue[3] = v3;
        keys.SetKey(keys.InsertKey(-1), &edit);
    }

    // Sizes and fills a block, poisoned first so untouched bytes show.
    _VXPCAnimationData* Build()
    {
        DWORD size = 0;
        EXPECT_EQ(m_loader.GetAnimationData(nullptr, &size), 1);
        // The returned pointer leads into this vector, so a second Build in the same test makes
        // pointers from the first one stale.
        m_block.assign(size, kPoison);
        auto* block = reinterpret_cast<_VXPCAnimationData*>(m_block.data());
        EXPECT_EQ(m_loader.GetAnimationData(block, &size), 1);
        return block;
    }

    const uint8_t* At(size_t offset) const { return m_block.data() + offset; }

    CContentStore m_store;
    CScriptLoader m_loader;
    std::vector<uint8_t> m_block;
};

TEST_F(AnimationDataTest, NoTracksGiveTheFixedTrackZero)
{
    _VXPCAnimationData* block = Build();
    EXPECT_EQ(m_block.size(), kEmptyBlockBytes) << "88 with 4-byte pointers";
    ASSERT_NE(block->pTrack0, nullptr);
    EXPECT_FALSE(reinterpret_cast<uint8_t*>(block->pTrack0) >= m_block.data() &&
                 reinterpret_cast<uint8_t*>(block->pTrack0) < m_block.data() + m_block.size())
        << "the fixed record lies outside the block";
    EXPECT_EQ(block->pTrack0->nKeys, 1);
    EXPECT_EQ(block->pTrack0->wWeight, 255);
    const auto* key = static_cast<const AnimKey*>(block->pTrack0->pKeys);
    EXPECT_EQ(key->nTime, 0);
    EXPECT_EQ(key->wValue[0], 0);
    EXPECT_EQ(key->wValue[1], 0);
    EXPECT_EQ(block->pTrack1, nullptr);
    EXPECT_EQ(block->pTrack2, nullptr);
    EXPECT_EQ(block->pTrack3, nullptr);
    EXPECT_EQ(block->pTrack4, nullptr);
    EXPECT_EQ(block->pTrack5, nullptr);
}

TEST_F(AnimationDataTest, SizeQueryNeedsASizeAndFillNeedsRoom)
{
    EXPECT_EQ(m_loader.GetAnimationData(nullptr, nullptr), 0);

    AddKey(1, 5, 1, 2);
    // One key adds 8 bytes to the empty size, so this buffer is a single byte short.
    std::vector<uint8_t> small(kEmptyBlockBytes + 7, kPoison);
    DWORD capacity = static_cast<DWORD>(small.size());
    EXPECT_EQ(m_loader.GetAnimationData(reinterpret_cast<_VXPCAnimationData*>(small.data()), &capacity), 0);
    EXPECT_EQ(small, std::vector<uint8_t>(small.size(), kPoison)) << "a block too small is left alone";
}

TEST_F(AnimationDataTest, OnlyTrackTwo)
{
    AddKey(2, 100, 1, 2);
    AddKey(2, 200, 3, 4);
    AddKey(2, 300, 5, 6);
    _VXPCAnimationData* block = Build();
    EXPECT_EQ(m_block.size(), kEmptyBlockBytes + 24) << "112 with 4-byte pointers";
    // Empty tracks 0 and 1 take no room: track 2 comes right after the header.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(block->pTrack2), At(kHeaderBytes));
    EXPECT_EQ(block->pTrack2->nKeys, 3);
    // Pointers inside the records sit on 4-byte boundaries: copy before use.
    const void* firstKey = block->pTrack2->pKeys;
    EXPECT_EQ(firstKey, At(kHeaderBytes + kUnweightedRecordBytes));
    const auto* keys = static_cast<const AnimKey*>(firstKey);
    EXPECT_EQ(keys[2].nTime, 300);
    EXPECT_EQ(keys[2].wValue[0], 5);
    EXPECT_EQ(keys[2].wValue[1], 6);
    EXPECT_EQ(block->pTrack1, nullptr);
}

TEST_F(AnimationDataTest, TrackThreeEntryCarriesThreeValuesAndAZero)
{
    AddKey(3, 42, 1, 2, 3, 4);
    AddKey(4, 43, 5, 6, 7, 8);
    _VXPCAnimationData* block = Build();
    ASSERT_NE(block->pTrack3, nullptr);
    const auto* entry = static_cast<const uint8_t*>(block->pTrack3->pKeys);
    // A wide entry is 12 bytes: the time, then four 16-bit values. Track 3 was given 4 as its
    // fourth value and must show 0 there, while track 4 keeps its 8.
    const int32_t time = 42;
    const int16_t values[4] = {1, 2, 3, 0};
    EXPECT_EQ(std::memcmp(entry, &time, 4), 0);
    EXPECT_EQ(std::memcmp(entry + 4, values, 8), 0);
    const auto* wide = static_cast<const AnimKeyWide*>(block->pTrack4->pKeys);
    EXPECT_EQ(wide->wValue[3], 8);
}

TEST_F(AnimationDataTest, RecordsLieInTheOrderZeroOneTwoThreeFiveFour)
{
    AddKey(0, 1, 0, 0);
    AddKey(1, 1, 0, 0);
    AddKey(2, 1, 0, 0);
    AddKey(3, 1, 0, 0);
    AddKey(4, 1, 0, 0);
    AddKey(5, 1, 0, 0);
    AddKey(5, 2, 0, 0);
    _VXPCAnimationData* block = Build();
    // Five narrow keys of 8 bytes (one each in tracks 0, 1 and 2, two in track 5) and two wide
    // ones of 12 (tracks 3 and 4) make 64 bytes on top of the empty size.
    EXPECT_EQ(m_block.size(), kEmptyBlockBytes + 8 * 5 + 12 * 2);
    size_t offset = kHeaderBytes;
    // Checks one record, then moves offset past it and its keys, so the calls below must follow
    // the order of the block.
    const auto expectAt = [&](const void* record, size_t recordBytes, size_t entries, const char* name)
    {
        EXPECT_EQ(record, At(offset)) << name;
        offset += recordBytes + entries;
    };
    expectAt(block->pTrack0, kWeightedRecordBytes, 8, "track 0");
    expectAt(block->pTrack1, kUnweightedRecordBytes, 8, "track 1");
    expectAt(block->pTrack2, kUnweightedRecordBytes, 8, "track 2");
    expectAt(block->pTrack3, kWeightedRecordBytes, 12, "track 3");
    expectAt(block->pTrack5, kWeightedRecordBytes, 16, "track 5");
    expectAt(block->pTrack4, kWeightedRecordBytes, 12, "track 4");
    // With keys in all six tracks, nothing is left over at the end of the block.
    EXPECT_EQ(offset, m_block.size());
    EXPECT_EQ(block->pTrack5->nKeys, 2);
    EXPECT_EQ(block->pTrack3->reserved, 0);
}

TEST_F(AnimationDataTest, WeightsGoToTracksZeroThreeFourFive)
{
    AddKey(0, 1, 0, 0);
    AddKey(3, 1, 0, 0);
    AddKey(4, 1, 0, 0);
    AddKey(5, 1, 0, 0);
    const int16_t weights[4] = {10, 20, 30, 40};
    // The weights are packed, not indexed by track number: entry 1 belongs to track 3, entry 2 to
    // track 4 and entry 3 to track 5.
    std::memcpy(m_store.tracks.trackWeights, weights, sizeof(weights));
    _VXPCAnimationData* block = Build();
    EXPECT_EQ(block->pTrack0->wWeight, 10);
    EXPECT_EQ(block->pTrack3->wWeight, 20);
    EXPECT_EQ(block->pTrack4->wWeight, 30);
    EXPECT_EQ(block->pTrack5->wWeight, 40);

    // Emptying track 0 brings the fixed record into use, which must now carry 77 and no earlier
    // weight.
    m_store.tracks.keyTracks[0].New();
    m_store.tracks.trackWeights[0] = 77;
    EXPECT_EQ(Build()->pTrack0->wWeight, 77) << "the fixed record takes the weight of each conversion";
}

} // namespace
