// Builds flat animation blocks in memory the way the script loader lays
// them out, so tests can hand the key-track reader exact (or broken) blocks.
#pragma once

#include "render/vxpc_animation_data.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// Packs test keys into one fixed buffer: a table of pointer slots at the front, then for each
// Track call a record followed by its keys. BlockKey carries a key in its widest form, and Track
// narrows it to what the track stores. Records and slots hold absolute addresses into the buffer,
// so it is sized once and never grows, and a block must not outlive its builder. Callers keep the
// total within kCapacity.
struct BlockKey
{
    int32_t nTime;
    int16_t v0;
    int16_t v1 = 0;
    int16_t v2 = 0;
    int16_t v3 = 0;
};

class CAnimationBytes
{
public:
    CAnimationBytes() : m_bytes(kCapacity, 0) {}

    // Appends track nTrack's record and keys and points its slot at them.
    CAnimationBytes& Track(int nTrack, std::initializer_list<BlockKey> keys, int16_t wWeight = 255)
    {
        // Tracks 1 and 2 use the record without a weight, so wWeight is ignored for them. Tracks 3
        // and 4 store four values per key; the others store two, and v2 and v3 are dropped.
        const bool bWeighted = nTrack == 0 || nTrack >= 3;
        const bool bWide = nTrack == 3 || nTrack == 4;
        uint8_t* record = m_bytes.data() + m_nUsed;
        uint8_t* entries = record + (bWeighted ? sizeof(AnimTrack) : sizeof(AnimTrackUnweighted));
        uint8_t* entry = entries;
        for (const BlockKey& k : keys)
        {
            if (bWide)
            {
                const AnimKeyWide key{k.nTime, {k.v0, k.v1, k.v2, k.v3}};
                std::memcpy(entry, &key, sizeof(key));
                entry += sizeof(key);
            }
            else
            {
                const AnimKey key{k.nTime, {k.v0, k.v1}};
                std::memcpy(entry, &key, sizeof(key));
                entry += sizeof(key);
            }
        }
        if (bWeighted)
        {
            const AnimTrack track{static_cast<int32_t>(keys.size()), entries, wWeight, 0};
            std::memcpy(record, &track, sizeof(track));
        }
        else
        {
            const AnimTrackUnweighted track{static_cast<int32_t>(keys.size()), entries};
            std::memcpy(record, &track, sizeof(track));
        }
        SetSlot(nTrack, record);
        m_nUsed = static_cast<size_t>(entry - m_bytes.data());
        return *this;
    }

    // Public so that a test can point a slot at any address, not just at a record Track wrote.
    // nTrack must be 0 to 5. Slots are not in track order: track 3 goes to slot 1, which is byte 8
    // with 8-byte pointers.
    void SetSlot(int nTrack, void* pRecord)
    {
        constexpr int kSlotOfTrack[] = {0, 4, 5, 1, 3, 2};
        std::memcpy(m_bytes.data() + kSlotOfTrack[nTrack] * sizeof(void*), &pRecord, sizeof(void*));
    }

    uint8_t* Bytes() { return m_bytes.data(); }
    size_t Size() const { return m_nUsed; }
    const _VXPCAnimationData* Block() const
    {
        return reinterpret_cast<const _VXPCAnimationData*>(m_bytes.data());
    }

private:
    static constexpr size_t kCapacity = 4096;
    std::vector<uint8_t> m_bytes;
    // Starts past the slot table so that the first record cannot overwrite it.
    size_t m_nUsed = sizeof(_VXPCAnimationData);
};
