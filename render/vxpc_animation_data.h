// The flat animation block the player takes: six key-track slots, then the
// track records, each directly followed by its key entries. Built from the
// key-track data objects; every pointer is an address inside the block,
// except the slot of an empty track 0, which points at a fixed one-key record.
//
// Laid out on 4-byte boundaries; only the pointers widen with the platform,
// so with P = sizeof(void*) the header takes 6P bytes, a weighted track
// record 8 + P and an unweighted one 4 + P.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
// Record of tracks 0, 3, 4 and 5.
struct AnimTrack
{
    int32_t nKeys;
    void* pKeys; // the first entry, right after this record
    int16_t wWeight;
    int16_t reserved;
};

// Record of tracks 1 and 2, which carry no weight.
struct AnimTrackUnweighted
{
    int32_t nKeys;
    void* pKeys;
};

// Key entry of tracks 0, 1, 2 and 5.
struct AnimKey
{
    int32_t nTime;
    int16_t wValue[2];
};

// Key entry of tracks 3 and 4 (track 3 leaves the last value 0).
struct AnimKeyWide
{
    int32_t nTime;
    int16_t wValue[4];
};

// The slots do not follow the track numbers.
struct _VXPCAnimationData
{
    AnimTrack* pTrack0;
    AnimTrack* pTrack3;
    AnimTrack* pTrack5;
    AnimTrack* pTrack4;
    AnimTrackUnweighted* pTrack1;
    AnimTrackUnweighted* pTrack2;
};
// What the slot of an empty track 0 points at: one key, time 0, values 0.
struct AnimFixedTrack
{
    AnimTrack record;
    AnimKey key;
};
#pragma pack(pop)

inline constexpr std::size_t kAnimPtr = sizeof(void*);
static_assert(sizeof(AnimTrack) == 8 + kAnimPtr);
static_assert(offsetof(AnimTrack, pKeys) == 4);
static_assert(offsetof(AnimTrack, wWeight) == 4 + kAnimPtr);
static_assert(sizeof(AnimTrackUnweighted) == 4 + kAnimPtr);
static_assert(sizeof(AnimKey) == 8);
static_assert(sizeof(AnimKeyWide) == 12);
static_assert(offsetof(AnimKeyWide, wValue) == 4);
static_assert(sizeof(_VXPCAnimationData) == 6 * kAnimPtr);
static_assert(offsetof(_VXPCAnimationData, pTrack3) == kAnimPtr);
static_assert(offsetof(_VXPCAnimationData, pTrack5) == 2 * kAnimPtr);
static_assert(offsetof(_VXPCAnimationData, pTrack4) == 3 * kAnimPtr);
static_assert(offsetof(_VXPCAnimationData, pTrack1) == 4 * kAnimPtr);
static_assert(offsetof(_VXPCAnimationData, pTrack2) == 5 * kAnimPtr);
