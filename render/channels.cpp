/*
 * Builds the whole ChannelState for one time by running five evaluators over a state that starts
 * at its defaults. A track with keys decides its channels; an empty one falls back to lip sync,
 * automatic blinking or idle head motion, or leaves the defaults standing. The evaluators write
 * separate fields, so their order does not matter. Nothing is kept between calls.
 */
#include "render/channels.h"

#include "render/auto_motion.h"
#include "render/lip_sync.h"

#include <algorithm>

namespace
{

constexpr float kMaxJaw = 1000.0f;
constexpr float kMaxMouthWidth = 1000.0f;
constexpr float kMaxLids = 1000.0f;
constexpr float kMaxGaze = 1000.0f;
constexpr float kMaxExpressionWeight = 1000.0f;
constexpr int kSamplePictureCount = 256;
constexpr int kPlacementCount = 3;
// How far back a key's blend can still be running: v2 is a 16-bit count
// of milliseconds.
constexpr int64_t kMaxBlendMs = INT16_MAX;

// Folds "no tracks at all" and "a track without keys" into one null, so callers need a single test
// before falling back. A non-null result holds at least one key, which the expression and content
// evaluators rely on when they index key 0.
const KeyTrack* Track(const AnimationSources& sources, int nTrack)
{
    if (!sources.pTracks)
        return nullptr;
    const KeyTrack& track = sources.pTracks->tracks[nTrack];
    return track.keys.empty() ? nullptr : &track;
}

void EvaluateMouth(const AnimationSources& sources, uint32_t nTimeMs, ChannelState* state)
{
    float jaw = 0.0f, width = 0.0f;
    if (const KeyTrack* track = Track(sources, kTrackMouth))
    {
        float v[kKeyValueCount];
        SampleTrackSmooth(*track, nTimeMs, v);
        jaw = v[0];
        width = v[1];
    }
    else if (sources.pLipSync)
    {
        const MouthShape shape = SampleLipSync(*sources.pLipSync, nTimeMs);
        jaw = shape.nJawOpen;
        width = shape.nWidth;
    }
    // Reads the track directly because Track() gives null for an empty one, and the track's weight
    // has to scale the lip-sync mouth too. Clamping comes before scaling: a keyed jaw of 1200 at a
    // scale of 0.5 gives 500, not 600.
    const float weight = sources.pTracks ? TrackWeightScale(sources.pTracks->tracks[kTrackMouth]) : 1.0f;
    state->fJawOpen = std::clamp(jaw, 0.0f, kMaxJaw) * weight;
    state->fMouthWidth = std::clamp(width, -kMaxMouthWidth, kMaxMouthWidth) * weight;
}

void EvaluateEyes(const AnimationSources& sources, uint32_t nTimeMs, ChannelState* state)
{
    float v[kKeyValueCount];
    if (const KeyTrack* track = Track(sources, kTrackBlink))
    {
        SampleTrackSmooth(*track, nTimeMs, v);
        state->fLids = std::clamp(v[0], 0.0f, kMaxLids);
    }
    else
        state->fLids = BlinkLids(sources.nSeed, nTimeMs);
    if (const KeyTrack* track = Track(sources, kTrackGaze))
    {
        SampleTrackSmooth(*track, nTimeMs, v);
        state->fGazeX = std::clamp(v[0], -kMaxGaze, kMaxGaze);
        state->fGazeY = std::clamp(v[1], -kMaxGaze, kMaxGaze);
    }
}

void EvaluateHead(const AnimationSources& sources, uint32_t nTimeMs, ChannelState* state)
{
    if (const KeyTrack* track = Track(sources, kTrackHead))
    {
        float v[kKeyValueCount];
        SampleTrackSmooth(*track, nTimeMs, v);
        state->fYaw = v[0];
        state->fPitch = v[1];
        state->fRoll = v[2];
    }
    else
    {
        const IdleMotion idle = IdleHeadMotion(sources.nSeed, nTimeMs);
        state->fYaw = idle.fYaw;
        state->fPitch = idle.fPitch;
        state->fRoll = idle.fRoll;
        // Breath comes from idle motion alone, so a keyed head leaves it at 0.
        state->fBreath = idle.fBreath;
    }
    const float weight = sources.pTracks ? TrackWeightScale(sources.pTracks->tracks[kTrackHead]) : 1.0f;
    state->fYaw *= weight;
    state->fPitch *= weight;
    state->fRoll *= weight;
    state->fBreath *= weight;
}

// Adds a signed weight to a template's share, keeping one entry per template. Negative templates
// and zero weights take no slot. Once all slots are taken, a new template is dropped while those
// already listed still accumulate.
void AddTerm(ChannelState* state, int nTemplate, float fWeight)
{
    if (fWeight == 0.0f || nTemplate < 0)
        return;
    for (int i = 0; i < state->nExpressionTerms; ++i)
        if (state->expression[i].nTemplate == nTemplate)
        {
            state->expression[i].fWeight += fWeight;
            return;
        }
    if (state->nExpressionTerms < kMaxExpressionTerms)
        state->expression[state->nExpressionTerms++] = {nTemplate, fWeight};
}

// Maps v1 to 0..1: 250 gives 0.25, a negative value gives 0.
float KeyWeight(const TrackKey& key)
{
    return std::clamp(static_cast<float>(key.wValue[1]), 0.0f, kMaxExpressionWeight) / kMaxExpressionWeight;
}

// Key k sets a new target, template v0 at weight v1, reached from the
// target before it over v2 ms with a smoothstep. The expression at t is the
// last target minus what each running blend still lacks:
//   E(t) = T[last] - sum over running k of (1 - s_k(t)) (T[k] - T[k-1]),
// which is continuous whenever a key arrives, even mid-blend, and depends
// on t alone. Before the first key the first target holds.
void EvaluateExpression(const AnimationSources& sources, uint32_t nTimeMs, ChannelState* state)
{
    const KeyTrack* track = Track(sources, kTrackExpression);
    if (!track)
        return;
    const std::vector<TrackKey>& keys = track->keys;
    // A negative result from FindHeldKey becomes key 0, which is how the first target holds before
    // its own time.
    const int last = std::max(FindHeldKey(*track, nTimeMs), 0);
    const float weight = TrackWeightScale(*track);
    AddTerm(state, keys[static_cast<size_t>(last)].wValue[0],
            KeyWeight(keys[static_cast<size_t>(last)]) * weight);
    // The first key has nothing to blend from; later ones can only still be
    // running when they started within the longest blend.
    const int64_t t = nTimeMs;
    // Walks back from the held key and stops at the first one too old to be blending, which relies
    // on keys being in time order. Stopping above 0 keeps the key before valid, and 64-bit signed
    // time keeps the subtraction from wrapping.
    for (int k = last; k > 0 && t - keys[static_cast<size_t>(k)].nTime <= kMaxBlendMs; --k)
    {
        const TrackKey& key = keys[static_cast<size_t>(k)];
        const TrackKey& before = keys[static_cast<size_t>(k) - 1];
        const int64_t blend = std::max<int16_t>(key.wValue[2], 0);
        const int64_t into = t - key.nTime;
        // A finished blend lacks nothing. A blend of 0 ms, or a negative one raised to 0, also
        // leaves here, so the division below has a positive divisor. Earlier keys may still be
        // running, hence continue rather than break.
        if (into >= blend)
            continue;
        const float s = static_cast<float>(into) / static_cast<float>(blend);
        // For example, 100 ms into a 400 ms blend s is 0.25, the smoothstep 0.15625 and the lack
        // 0.84375. Between two full-weight keys at track scale 1, the new template ends at 0.15625
        // and the one before at 0.84375.
        const float lack = (1.0f - s * s * (3.0f - 2.0f * s)) * weight;
        AddTerm(state, key.wValue[0], -lack * KeyWeight(key));
        AddTerm(state, before.wValue[0], lack * KeyWeight(before));
    }
}

void EvaluateContent(const AnimationSources& sources, uint32_t nTimeMs, ChannelState* state)
{
    const KeyTrack* track = Track(sources, kTrackContent);
    if (!track)
        return;
    const TrackKey& key = track->keys[static_cast<size_t>(std::max(FindHeldKey(*track, nTimeMs), 0))];
    const int picture = key.wValue[0];
    // An index outside the samples returns with the state untouched, so the content stays hidden
    // at opacity 0.
    if (picture < 0 || picture >= kSamplePictureCount)
        return;
    state->nContentPicture = picture;
    state->nContentPlacement =
        key.wValue[1] >= 0 && key.wValue[1] < kPlacementCount ? key.wValue[1] : kPlacementBehind;
    state->fContentOpacity = TrackWeightScale(*track);
}

} // namespace

ChannelState EvaluateChannels(const AnimationSources& sources, uint32_t nTimeMs)
{
    ChannelState state;
    EvaluateMouth(sources, nTimeMs, &state);
    EvaluateEyes(sources, nTimeMs, &state);
    EvaluateHead(sources, nTimeMs, &state);
    EvaluateExpression(sources, nTimeMs, &state);
    EvaluateContent(sources, nTimeMs, &state);
    return state;
}
