/*
 * Tests whether the counts and pointers stored in a block stay within the block's own bytes. Each
 * check returns the problem as text, and an empty string means the block fits. For animation, the
 * track slots are copied out first, then each track's record, and last the range of its keys is
 * tested; a template block needs only its count and the template size.
 */
#include "content/player_block_check.h"

#include "common/little_endian.h"
#include "render/vxpc_animation_data.h"

#include <cstdint>
#include <cstring>

namespace
{

constexpr size_t kCountBytes = sizeof(uint32_t);

// Whether [p, p + nLength) lies inside the block.
bool Inside(const void* pBlock, size_t nBytes, const void* p, size_t nLength)
{
    const auto start = reinterpret_cast<uintptr_t>(pBlock);
    const auto at = reinterpret_cast<uintptr_t>(p);
    // The order keeps each subtraction from going below zero, and no sum is formed that could
    // overflow. In a 100-byte block, 10 bytes at offset 90 fit, since 100 - 90 = 10, and 11 do
    // not.
    return at >= start && at - start <= nBytes && nLength <= nBytes - (at - start);
}

// The problem of one track record of type Record with keys of type Key; an
// outside record is one only when bMayPointOutside is false.
template <typename Record, typename Key>
std::string TrackProblem(const void* pBlock, size_t nBytes, const Record* pRecord, int nTrack,
                         bool bMayPointOutside)
{
    // A null slot means the track is absent, which is no problem.
    if (pRecord == nullptr)
        return {};
    const std::string track = "track " + std::to_string(nTrack);
    // The record may be read only once it is known to lie inside. A permitted outside record is
    // accepted unread, so its keys are not checked.
    if (!Inside(pBlock, nBytes, pRecord, sizeof(Record)))
        return bMayPointOutside ? std::string()
                                : "the animation block's " + track + " record lies outside it";
    Record record;
    std::memcpy(&record, pRecord, sizeof(record));
    // Negative counts must be ruled out before the cast to size_t below, which would turn -1 into
    // a huge number. With zero keys, pKeys is not looked at.
    if (record.nKeys < 0)
        return "the animation block's " + track + " counts " + std::to_string(record.nKeys) + " keys";
    if (record.nKeys > 0 &&
        !Inside(pBlock, nBytes, record.pKeys, static_cast<size_t>(record.nKeys) * sizeof(Key)))
        return "the animation block's " + track + " claims " + std::to_string(record.nKeys) +
               " keys, more than its " + std::to_string(nBytes) + " bytes hold";
    return {};
}

} // namespace

std::string TemplateBlockProblem(const void* pBlock, size_t nBytes, size_t nTemplateBytes,
                                 const char* pszWhat)
{
    const std::string block = std::string("the ") + pszWhat + " block";
    if (pBlock == nullptr || nBytes < kCountBytes)
        return block + " holds " + std::to_string(nBytes) + " bytes, too few for its count";
    const uint32_t nCount = LoadLE32(static_cast<const uint8_t*>(pBlock));
    // Dividing avoids a product that could overflow. With 104 bytes and 20-byte templates, (104 -
    // 4) / 20 = 5, so a count of 5 passes and 6 fails. nTemplateBytes must not be zero.
    if (nCount > (nBytes - kCountBytes) / nTemplateBytes)
        return block + "'s count claims " + std::to_string(nCount) + " templates, more than its " +
               std::to_string(nBytes) + " bytes hold";
    return {};
}

std::string AnimationBlockProblem(const _VXPCAnimationData* pBlock, size_t nBytes)
{
    if (pBlock == nullptr || nBytes < sizeof(_VXPCAnimationData))
        return "the animation block holds " + std::to_string(nBytes) + " bytes, too few for its track slots";
    _VXPCAnimationData slots;
    std::memcpy(&slots, pBlock, sizeof(slots));
    // The list is built before the loop starts, so the six tracks are all checked, and the problem
    // of the lowest-numbered one is returned.
    for (const std::string& problem :
         {TrackProblem<AnimTrack, AnimKey>(pBlock, nBytes, slots.pTrack0, 0, true),
          TrackProblem<AnimTrackUnweighted, AnimKey>(pBlock, nBytes, slots.pTrack1, 1, false),
          TrackProblem<AnimTrackUnweighted, AnimKey>(pBlock, nBytes, slots.pTrack2, 2, false),
          TrackProblem<AnimTrack, AnimKeyWide>(pBlock, nBytes, slots.pTrack3, 3, false),
          TrackProblem<AnimTrack, AnimKeyWide>(pBlock, nBytes, slots.pTrack4, 4, false),
          TrackProblem<AnimTrack, AnimKey>(pBlock, nBytes, slots.pTrack5, 5, false)})
    {
        if (!problem.empty())
            return problem;
    }
    return {};
}
