/*
 * Turns the raw animation block into sorted key lists and samples them. ReadAnimationTracks copies
 * the slot table, then has ReadTrack check and copy each record and CopyKeys its keys, so nothing
 * sampled later points into the block. FindHeldKey searches by halves and SampleTrackSmooth
 * divides by the gap between neighbours, so both rely on the strictly rising key times CopyKeys
 * leaves.
 */
#include "render/key_track.h"

#include "render/vxpc_animation_data.h"

#include <algorithm>
#include <cstring>

namespace
{

// Where the block lies, to check that records and keys stay inside it.
struct BlockRange
{
    uintptr_t nStart;
    size_t nBytes; // kUnknownBlockBytes: not checked

    // The start is tested before the subtraction and the size compared with the bytes left, so no
    // sum can wrap. In a block of 100 bytes, a 16-byte record at offset 90 has 10 left and is
    // refused.
    bool Holds(const void* p, size_t nBytes) const
    {
        if (this->nBytes == kUnknownBlockBytes)
            return p != nullptr;
        const auto at = reinterpret_cast<uintptr_t>(p);
        return p && at >= nStart && at - nStart <= this->nBytes && nBytes <= this->nBytes - (at - nStart);
    }
};

template <typename Key> void CopyKeys(const void* pKeys, int nKeys, KeyTrack* pTrack)
{
    pTrack->keys.resize(static_cast<size_t>(nKeys));
    const auto* bytes = static_cast<const uint8_t*>(pKeys);
    for (int i = 0; i < nKeys; ++i)
    {
        Key key;
        std::memcpy(&key, bytes + static_cast<size_t>(i) * sizeof(Key), sizeof(Key));
        TrackKey& out = pTrack->keys[static_cast<size_t>(i)];
        // Values the key type does not have stay 0.
        out = TrackKey{key.nTime, {0, 0, 0, 0}};
        std::copy(std::begin(key.wValue), std::end(key.wValue), out.wValue);
    }
    // Time order; of equal times only the last key in the block counts.
    std::stable_sort(pTrack->keys.begin(), pTrack->keys.end(),
                     [](const TrackKey& a, const TrackKey& b) { return a.nTime < b.nTime; });
    // The sort is stable, so equal times are still in block order here and the later replaces the
    // earlier: times 40, 10, 40 become 10 and the second 40.
    std::vector<TrackKey> unique;
    for (const TrackKey& key : pTrack->keys)
    {
        if (!unique.empty() && unique.back().nTime == key.nTime)
            unique.back() = key;
        else
            unique.push_back(key);
    }
    pTrack->keys.swap(unique);
}

// Reads one track record of type Record whose keys are of type Key. A
// record or keys outside a block of known size are not read at all.
template <typename Record, typename Key>
void ReadTrack(const Record* pRecord, const BlockRange& block, KeyTrack* pTrack)
{
    if (!block.Holds(pRecord, sizeof(Record)))
        return;
    Record record;
    std::memcpy(&record, pRecord, sizeof(Record));
    // Tells the weighted record from the unweighted by size; the latter keeps the full weight. The
    // weight is taken before the key checks, so a track left without keys still has it.
    if constexpr (sizeof(Record) == sizeof(AnimTrack))
        pTrack->nWeight = std::clamp<int>(record.wWeight, 0, kFullTrackWeight);
    // The count is bounded before it is multiplied, so a negative one never turns into a huge
    // size.
    if (record.nKeys <= 0 || record.nKeys > kMaxTrackKeys ||
        !block.Holds(record.pKeys, static_cast<size_t>(record.nKeys) * sizeof(Key)))
        return;
    CopyKeys<Key>(record.pKeys, record.nKeys, pTrack);
}

} // namespace

AnimationTracks ReadAnimationTracks(const _VXPCAnimationData* pBlock, size_t nBlockBytes)
{
    AnimationTracks tracks;
    const BlockRange block{reinterpret_cast<uintptr_t>(pBlock), nBlockBytes};
    if (!block.Holds(pBlock, sizeof(_VXPCAnimationData)))
        return tracks;
    _VXPCAnimationData slots;
    std::memcpy(&slots, pBlock, sizeof(slots));
    ReadTrack<AnimTrack, AnimKey>(slots.pTrack0, block, &tracks.tracks[kTrackMouth]);
    ReadTrack<AnimTrackUnweighted, AnimKey>(slots.pTrack1, block, &tracks.tracks[kTrackBlink]);
    ReadTrack<AnimTrackUnweighted, AnimKey>(slots.pTrack2, block, &tracks.tracks[kTrackGaze]);
    ReadTrack<AnimTrack, AnimKeyWide>(slots.pTrack3, block, &tracks.tracks[kTrackHead]);
    ReadTrack<AnimTrack, AnimKeyWide>(slots.pTrack4, block, &tracks.tracks[kTrackExpression]);
    ReadTrack<AnimTrack, AnimKey>(slots.pTrack5, block, &tracks.tracks[kTrackContent]);

    // The mouth track's one all-zero key at time 0 is how the block says
    // "no mouth keys".
    std::vector<TrackKey>& mouth = tracks.tracks[kTrackMouth].keys;
    const bool bMarker =
        mouth.size() == 1 && mouth[0].nTime == 0 && mouth[0].wValue[0] == 0 && mouth[0].wValue[1] == 0;
    tracks.bMouthFromVoice = mouth.empty() || bMarker;
    if (bMarker)
        mouth.clear();
    return tracks;
}

int FindHeldKey(const KeyTrack& track, int64_t nTimeMs)
{
    // Finds the first key later than nTimeMs and steps back one: with keys at 10, 20 and 30, time
    // 20 gives 1 and time 5 gives -1.
    const auto after = std::upper_bound(track.keys.begin(), track.keys.end(), nTimeMs,
                                        [](int64_t t, const TrackKey& key) { return t < key.nTime; });
    return static_cast<int>(after - track.keys.begin()) - 1;
}

bool SampleTrackSmooth(const KeyTrack& track, int64_t nTimeMs, float (&values)[kKeyValueCount])
{
    if (track.keys.empty())
        return false;
    const int held = FindHeldKey(track, nTimeMs);
    const auto copy = [&values](const TrackKey& key)
    {
        for (int i = 0; i < kKeyValueCount; ++i)
            values[i] = key.wValue[i];
    };
    if (held < 0)
    {
        copy(track.keys.front());
        return true;
    }
    const TrackKey& a = track.keys[static_cast<size_t>(held)];
    if (static_cast<size_t>(held) + 1 == track.keys.size())
    {
        copy(a);
        return true;
    }
    const TrackKey& b = track.keys[static_cast<size_t>(held) + 1];
    // Keys are unique in time, so the span is at least 1 ms.
    const double s =
        static_cast<double>(nTimeMs - a.nTime) / static_cast<double>(static_cast<int64_t>(b.nTime) - a.nTime);
    // With 0 keyed at 100 ms and 200 at 300 ms, time 150 gives s = 0.25, eased = 0.15625 and a
    // value of 31.25.
    const double eased = s * s * (3.0 - 2.0 * s);
    for (int i = 0; i < kKeyValueCount; ++i)
        values[i] = static_cast<float>(a.wValue[i] + (b.wValue[i] - a.wValue[i]) * eased);
    return true;
}

float TrackWeightScale(const KeyTrack& track)
{
    return static_cast<float>(std::clamp(track.nWeight, 0, kFullTrackWeight)) / kFullTrackWeight;
}
