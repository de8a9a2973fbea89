// The key tracks of an animation block, read once into time-ordered copies
// and sampled at any time without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct _VXPCAnimationData;

inline constexpr int kTrackCount = 6;
inline constexpr int kTrackMouth = 0;      // v0 jaw open, v1 mouth width
inline constexpr int kTrackBlink = 1;      // v0 lids
inline constexpr int kTrackGaze = 2;       // v0 gaze x, v1 gaze y
inline constexpr int kTrackHead = 3;       // v0 yaw, v1 pitch, v2 roll (0.1 degree)
inline constexpr int kTrackExpression = 4; // v0 template, v1 weight, v2 blend ms, v3 reserved
inline constexpr int kTrackContent = 5;    // v0 sample picture (-1 hides), v1 placement
inline constexpr int kKeyValueCount = 4;

// A track weight of this scales its channel by one: the value as keyed.
inline constexpr int kFullTrackWeight = 255;
// More keys than this in one track are not read: no script comes near it,
// and a broken count cannot make the reader walk through memory.
inline constexpr int kMaxTrackKeys = 1 << 20;
// Block size to pass when the caller does not know it: the records are then
// trusted to lie where their pointers say.
inline constexpr size_t kUnknownBlockBytes = SIZE_MAX;

struct TrackKey
{
    int32_t nTime; // ms
    int16_t wValue[kKeyValueCount];
};

struct KeyTrack
{
    // In time order; of keys with the same time, the later one in the block
    // comes later here.
    std::vector<TrackKey> keys;
    int nWeight = kFullTrackWeight; // 0..255
};

struct AnimationTracks
{
    KeyTrack tracks[kTrackCount];
    // Track 0 held only the fixed all-zero key at time 0 that marks it as
    // empty: the mouth follows the voice. Its keys are then cleared.
    bool bMouthFromVoice = true;
};

// Reads an animation block of nBlockBytes (kUnknownBlockBytes when not
// known). A null block gives no keys at all. With a known size nothing
// outside the block is read: records or keys that would lie outside it,
// negative or absurd key counts leave their track empty. Track 0's slot of
// an empty track points at the fixed record outside the block, which is
// then not read either: the mouth follows the voice at full weight.
AnimationTracks ReadAnimationTracks(const _VXPCAnimationData* pBlock, size_t nBlockBytes);

// The values at nTimeMs: the first key's before it, the last key's after
// it, smoothstep between two keys. False (values untouched) for no keys.
bool SampleTrackSmooth(const KeyTrack& track, int64_t nTimeMs, float (&values)[kKeyValueCount]);

// The index of the last key at or before nTimeMs; -1 before the first key
// or without keys.
int FindHeldKey(const KeyTrack& track, int64_t nTimeMs);

// 0 (a weight of 0 or less) .. 1 (255 or more).
float TrackWeightScale(const KeyTrack& track);
