// The mouth the measured hops of a voice ask for: a gate on running
// estimates of the background and the speech level, voicing, closures for
// stops and nasal murmur, co-articulation between syllables, the vowel's
// width, the jaw's speed limits and the lead of the mouth over the sound.
#pragma once

#include "render/lip_sync.h"
#include "render/lip_sync_features.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How many hops past a shape the mouth needs to have measured.
inline constexpr size_t kLipSyncMouthReachHops = 54;

class CLipSyncMouth
{
public:
    CLipSyncMouth();

    // The next hops' features; appends to shapes each shape that is final.
    void Feed(const std::vector<LipSyncFeatures>& features, std::vector<MouthShape>& shapes);
    // The voice has ended after nHops hops: the last features, which with
    // those fed before reach hop nHops + kLipSyncMouthReachHops, and
    // appends the shapes up to nHops.
    void Finish(const std::vector<LipSyncFeatures>& features, size_t nHops, std::vector<MouthShape>& shapes);

private:
    struct Hop
    {
        LipSyncFeatures f;
        // The first hops of the stretches of unchanged spectrum and of
        // unchanged pitch this one continues.
        size_t nSpectrumRun;
        size_t nPitchRun;
        float fVoicing; // median periodicity around the hop
        bool bSteady;   // part of a stretch of unchanged pitch and spectrum
        bool bSpeech;   // voiced, above the gate and not steady
        bool bClosed;   // a closure: a stop's gap or a nasal murmur
        bool bQuiet;    // under the gate, steady or before any speech
    };

    const Hop& At(size_t i) const { return m_hops[i - m_nBase]; }
    Hop& At(size_t i) { return m_hops[i - m_nBase]; }
    void Append(const LipSyncFeatures& features);
    void Advance(std::vector<MouthShape>& shapes);
    void Classify(size_t i);
    // Whether hop i lies between speech hops within nReach each side and at
    // most nMaxGap apart, with no closure before it and no pause between.
    bool Between(size_t i, size_t nReach, size_t nMaxGap, float fGateDb) const;
    // Whether hop i lies between two steady stretches close by.
    bool BetweenSteady(size_t i) const;
    void Target(size_t i);
    void Trim();

    std::vector<Hop> m_hops;
    size_t m_nBase = 0; // index of m_hops[0]
    size_t m_nFed = 0;
    size_t m_nClassified = 0;
    size_t m_nTargeted = 0;
    size_t m_nEmitted = 0;
    size_t m_nEnd = SIZE_MAX; // hops in the curve, once the voice has ended
    // A stretch of hops that stay close to its first one.
    struct Run
    {
        LipSyncFeatures anchor{};
        size_t nStart = 0;
        // The first hop of the stretch hop nHop belongs to, which f starts
        // when it is not the same as the anchor.
        size_t Continue(const LipSyncFeatures& f, size_t nHop,
                        bool (*same)(const LipSyncFeatures&, const LipSyncFeatures&));
    };
    Run m_spectrum;
    Run m_pitch;

    // Running estimates, from the start of the voice.
    bool m_bSpeechHeard = false;
    size_t m_nSpeechHops = 0;       // speech hops heard so far
    float m_fSpeechDb = 0.0f;       // near the top of the speech hops' levels
    float m_fFloorDb;               // the background between them
    float m_fTypicalVoicing = 0.9f; // periodicity of the voice's speech hops

    // The speed-limited mouth of every targeted hop not yet emitted.
    std::vector<MouthShape> m_limited;
    int m_nJaw = 0;
    int m_nWidth = 0;
    float m_fWidth = 0.0f;
};
