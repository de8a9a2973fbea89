/*
 * Packs a script's animation tracks into one block supplied by the caller: a fixed header, then
 * for each track that has keys a record followed directly by its key entries. A first call with a
 * null block yields the size, a second one fills the block. That size is an upper bound, because a
 * track without keys takes no room. The filled block holds absolute pointers into itself, and for
 * an empty track 0 into the loader, so its bytes can't simply be moved elsewhere.
 */
#include "content/content_store.h"
#include "content/script_loader.h"
#include "render/vxpc_animation_data.h"

#include <cstdint>
#include <cstring>

namespace
{

struct TrackLayout
{
    int nTrack;
    bool bWeighted; // 12-byte record with a weight (on 32-bit), else 8 bytes
    bool bWideKeys; // 12-byte key entries, else 8 bytes
};

// Records lie in the block in this order, which is not the track order.
constexpr TrackLayout kTrackOrder[] = {
    {0, true, false}, {1, false, false}, {2, false, false},
    {3, true, true},  {5, true, false},  {4, true, true},
};

// Tracks 1 and 2 have no weighted slot and must not come here: the default case would hand them
// pTrack5.
AnimTrack** WeightedSlot(_VXPCAnimationData* block, int track)
{
    switch (track)
    {
    case 0:
        return &block->pTrack0;
    case 3:
        return &block->pTrack3;
    case 4:
        return &block->pTrack4;
    default:
        return &block->pTrack5;
    }
}

// Copies the key into the entry: time and two values, or three values and
// a zero for track 3, or all four values for track 4.
void WriteEntry(BYTE* entry, const _VXDOMEMKeyEdit& edit, int track)
{
    // These must be the same tracks that have bWideKeys set in kTrackOrder, or entries would
    // overlap or leave gaps.
    if (track == 3 || track == 4)
    {
        AnimKeyWide key{edit.nTime, {edit.wValue[0], edit.wValue[1], edit.wValue[2], 0}};
        if (track == 4)
            key.wValue[3] = edit.wValue[3];
        std::memcpy(entry, &key, sizeof(key));
        return;
    }
    const AnimKey key{edit.nTime, {edit.wValue[0], edit.wValue[1]}};
    std::memcpy(entry, &key, sizeof(key));
}

} // namespace

// Needs m_pTracks. On a 32-bit build a track 0 of 3 keys adds 12 + 3 x 8 = 36 bytes.
uint64_t CScriptLoader::AnimationDataSize() const
{
    uint64_t size = sizeof(_VXPCAnimationData);
    for (const TrackLayout& layout : kTrackOrder)
    {
        const CVXDOMemKey& track = m_pTracks->keyTracks[layout.nTrack];
        size += layout.bWeighted ? sizeof(AnimTrack) : sizeof(AnimTrackUnweighted);
        size += static_cast<uint64_t>(track.GetTotalSize()) *
                (layout.bWideKeys ? sizeof(AnimKeyWide) : sizeof(AnimKey));
    }
    return size;
}

int CScriptLoader::GetAnimationData(_VXPCAnimationData* block, DWORD* size)
{
    if (!m_pTracks)
        return 0;
    const uint64_t needed = AnimationDataSize();
    // The size is reported in a DWORD, so a larger sum is refused rather than truncated.
    if (needed > UINT32_MAX)
        return 0;
    if (!block)
    {
        if (!size)
            return 0;
        *size = static_cast<DWORD>(needed);
        return 1;
    }
    if (size && *size < needed)
        return 0;

    std::memset(block, 0, sizeof(*block));
    BYTE* position = reinterpret_cast<BYTE*>(block) + sizeof(_VXPCAnimationData);
    for (const TrackLayout& layout : kTrackOrder)
    {
        const CVXDOMemKey& track = m_pTracks->keyTracks[layout.nTrack];
        int index = track.FindKey(0, 1);
        // The slot stays null from the memset, and position doesn't move, so the next track takes
        // this room.
        if (index < 0)
            continue;
        const size_t recordBytes = layout.bWeighted ? sizeof(AnimTrack) : sizeof(AnimTrackUnweighted);
        const size_t entryBytes = layout.bWideKeys ? sizeof(AnimKeyWide) : sizeof(AnimKey);
        BYTE* entries = position + recordBytes;
        // The size counted GetTotalSize keys; the walk never writes more.
        const int capacity = track.GetTotalSize();
        int count = 0;
        for (; index >= 0 && count < capacity; index = track.NextKey(index), ++count)
        {
            _VXDOMEMKeyEdit edit{};
            track.GetKey(index, &edit);
            WriteEntry(entries + static_cast<size_t>(count) * entryBytes, edit, layout.nTrack);
        }
        if (layout.bWeighted)
        {
            auto* record = reinterpret_cast<AnimTrack*>(position);
            *record = AnimTrack{count, entries, 0, 0};
            *WeightedSlot(block, layout.nTrack) = record;
        }
        else
        {
            auto* record = reinterpret_cast<AnimTrackUnweighted*>(position);
            *record = AnimTrackUnweighted{count, entries};
            (layout.nTrack == 1 ? block->pTrack1 : block->pTrack2) = record;
        }
        position = entries + static_cast<size_t>(count) * entryBytes;
    }

    // Slot 0 is dereferenced below without a check, so an empty track gets a one-key record. It
    // lives in the loader, which must therefore outlive the block.
    if (!block->pTrack0)
    {
        m_emptyTrack0 = AnimFixedTrack{};
        m_emptyTrack0.record.nKeys = 1;
        m_emptyTrack0.record.pKeys = &m_emptyTrack0.key;
        block->pTrack0 = &m_emptyTrack0.record;
    }
    // The four weights belong to tracks 0, 3, 4 and 5, in that order.
    const int16_t* weights = m_pTracks->trackWeights;
    block->pTrack0->wWeight = weights[0];
    if (block->pTrack3)
        block->pTrack3->wWeight = weights[1];
    if (block->pTrack4)
        block->pTrack4->wWeight = weights[2];
    if (block->pTrack5)
        block->pTrack5->wWeight = weights[3];
    return 1;
}
