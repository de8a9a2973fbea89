#include "render/lip_sync_mouth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr int kShapeMax = 1000;

// The stages run behind the newest hop: a hop is classified once the
// voicing median and the steadiness test have heard enough after it, and
// given its target once the running levels have heard kLevelLookAheadHops
// of speech past it (so the first syllable is measured against the speech
// level of the first words, not of its own onset).
constexpr size_t kVoicingReachHops = 2;
constexpr size_t kSteadyHops = 30;
constexpr size_t kClassifyReachHops = kSteadyHops + kVoicingReachHops;
constexpr size_t kLevelLookAheadHops = 20;
// The mouth shapes a sound before it is heard. Speakers lead by about
// 40 ms; the speed limit below already makes the jaw late by up to half
// its travel time, so the curve leads by 20 ms and the jaw is half-way
// to the new shape about 40 ms before the sound changes.
constexpr size_t kLeadHops = 20 / kLipSyncHopMs;
static_assert(kClassifyReachHops + kLevelLookAheadHops + kLeadHops == kLipSyncMouthReachHops);

// Steadiness: a tone, a chord, a hum or a held note keeps its level and its
// first two formants within these of the stretch's first hop for 300 ms,
// or its pitch within kHeldPitchShare for 150 ms; speech does neither.
constexpr float kSteadyLevelDb = 3.0f;
constexpr float kSteadyFormantShare = 0.1f;
constexpr float kSteadyFormantHz = 50.0f;
constexpr size_t kHeldPitchHops = 15;
constexpr float kHeldPitchShare = 0.01f;
constexpr float kHeldPitchPeriodicity = 0.8f;
// A hop this close to steady stretches on both sides is the change from one
// note or chord to the next.
constexpr size_t kNoteChangeHops = 8;

// Running levels. The speech level follows the 95th percentile of the
// speech hops' levels (steps up and down in the ratio 19:1); the floor
// drops to any quieter hop at once and rises slowly on hops that are not
// speech, so hiss and hum raise it and speech does not.
constexpr float kSpeechStepDb = 1.0f;
constexpr float kSpeechQuantile = 0.95f;
// Over the first half second of speech the level jumps to any louder speech
// hop, so a voice that starts softly is not measured against its first hop.
constexpr size_t kSpeechWarmUpHops = 50;
constexpr float kFloorRiseDb = 0.2f;
// The floor before any hop is quieter: a quiet room on a 16-bit recording,
// so a voice that starts at once is speech from its first hop.
constexpr float kFirstFloorDb = -70.0f;
constexpr float kVoicingStep = 0.01f;
constexpr float kLowestTypicalVoicing = 0.65f;

// The gate: a hop opens the mouth only this far above the floor and no
// further below the speech level.
constexpr float kGateAboveFloorDb = 10.0f;
constexpr float kGateBelowSpeechDb = 30.0f;

// Loudness: the jaw is shut kJawClosedDb below the speech level and opens
// to kSpeechJaw of its range at it, quickly at first (as the square root of
// the way there), so ordinary speech peaks at about two thirds; only a
// passage kJawTopDb louder than the speech level reaches the top.
constexpr float kJawClosedDb = 24.0f;
constexpr float kSpeechJaw = 0.67f;
constexpr float kJawTopDb = 9.0f;

// Vowel height: the jaw opens kCloseVowelJaw as far for a first formant of
// kCloseF1Hz or lower as for one of kOpenF1Hz or higher.
constexpr float kCloseVowelJaw = 0.55f;
constexpr float kCloseF1Hz = 300.0f;
constexpr float kOpenF1Hz = 700.0f;
// No vowel has a first formant above this: the tracker has missed the low
// formant of a nasal murmur and found the next, so the hop is a murmur.
constexpr float kHighestF1Hz = 1100.0f;

// Periodicity: the jaw opens in proportion between an unvoiced and a voiced
// figure. A low-rate codec makes the whole voice less periodic, so the
// voiced figure is held below the voice's own typical periodicity.
constexpr float kVoiced = 0.75f;
constexpr float kVoicedBelowTypical = 0.15f;
constexpr float kVoicingSpan = 0.2f;

// Closures are hops quieter than the loudest speech within kClosureReachHops.
// A nasal murmur (voiced, low first formant, little energy in the high band)
// closes from a small dip; a stop gap or voice bar (quiet, no hiss) from a
// deep one; a fricative never, so the jaw eases through it.
constexpr size_t kClosureReachHops = 12;
constexpr float kNasalTiltDb = -7.5f;
constexpr float kNasalF1Hz = 400.0f;
constexpr float kNasalDipStartDb = 4.0f;
constexpr float kNasalDipFullDb = 8.0f;
constexpr float kFricativeTiltDb = -3.0f;
constexpr float kGapDipStartDb = 12.0f;
constexpr float kGapDipFullDb = 18.0f;

// Co-articulation: between speech hops less than kEaseGapHops apart, a hop
// that is no closure keeps the jaw at kEaseJaw instead of shutting it.
constexpr size_t kEaseGapHops = 10;
// An audible consonant eases the jaw between speech hops this far apart, as
// long as no pause of kEaseGapHops lies between.
constexpr size_t kEaseReachHops = 20;
constexpr float kEaseJaw = 0.12f;

// Width from the formants. Lip rounding lowers all three, spreading raises
// the second and third. A neutral vowel's second formant falls as its first
// rises (the tongue is higher and further forward in a close vowel), from
// kCloseNeutralF2Hz at kCloseF1Hz by kNeutralF2PerF1 per hertz of F1, so a
// close vowel whose F2 stays under that is a fronted "oo", not a spread one.
// F2 moves kF2PerWidthHz from there for the whole way to spread or rounded,
// and F3 lowers by kF3PerWidthHz from kNeutralF3Hz as the lips round.
constexpr float kCloseNeutralF2Hz = 2000.0f;
constexpr float kNeutralF2PerF1 = 1.5f;
constexpr float kF2PerWidthHz = 700.0f;
constexpr float kNeutralF3Hz = 2500.0f;
constexpr float kF3PerWidthHz = 500.0f;
constexpr float kF3Weight = 0.5f;
// Only a hop this open is a vowel whose formants set the width; nasals and
// consonants keep the vowel's before them.
constexpr float kVowelJaw = 0.25f;
// Silence lets the width relax towards neutral by this factor per hop.
constexpr float kWidthRelax = 0.8f;

// The jaw opens fully in 60 ms and closes in 80 ms; width moves across its
// whole range in 150 ms.
constexpr int kJawOpenPerHop = kShapeMax * static_cast<int>(kLipSyncHopMs) / 60;
constexpr int kJawClosePerHop = kShapeMax * static_cast<int>(kLipSyncHopMs) / 80;
constexpr int kWidthPerHop = 2 * kShapeMax * static_cast<int>(kLipSyncHopMs) / 150;

// History kept behind the oldest stage, and the step it is trimmed in.
constexpr size_t kKeepBehindHops = std::max(kClosureReachHops, kNoteChangeHops) + kEaseReachHops;
static_assert(kEaseReachHops <= kLevelLookAheadHops);
constexpr size_t kTrimStep = 1024;

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

int ToShape(float v)
{
    return static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * kShapeMax));
}

bool SameSpectrum(const LipSyncFeatures& a, const LipSyncFeatures& anchor)
{
    const auto close = [](float x, float y)
    { return std::abs(x - y) <= kSteadyFormantShare * y + kSteadyFormantHz; };
    return std::abs(a.fLevelDb - anchor.fLevelDb) <= kSteadyLevelDb && close(a.fF1Hz, anchor.fF1Hz) &&
           close(a.fF2Hz, anchor.fF2Hz);
}

bool SamePitch(const LipSyncFeatures& a, const LipSyncFeatures& anchor)
{
    return a.fPeriodicity >= kHeldPitchPeriodicity && anchor.fPeriodicity >= kHeldPitchPeriodicity &&
           std::abs(a.fPitchLag - anchor.fPitchLag) <= kHeldPitchShare * anchor.fPitchLag;
}

// How open the vowel is from its first formant: a close vowel ("ee", "oo")
// and the murmur of a voiced consonant open the jaw less than an open one.
float Height(const LipSyncFeatures& f)
{
    if (f.fF1Hz > kHighestF1Hz)
        return kCloseVowelJaw;
    if (f.fF1Hz <= 0.0f)
        return 1.0f;
    return kCloseVowelJaw +
           (1.0f - kCloseVowelJaw) * Clamp01((f.fF1Hz - kCloseF1Hz) / (kOpenF1Hz - kCloseF1Hz));
}

float SpreadOf(const LipSyncFeatures& f)
{
    const float neutralF2 = kCloseNeutralF2Hz - kNeutralF2PerF1 * (f.fF1Hz - kCloseF1Hz);
    const float formants = (f.fF2Hz - neutralF2) / kF2PerWidthHz;
    if (f.fF3Hz <= 0.0f)
        return std::clamp(formants, -1.0f, 1.0f);
    const float third = (f.fF3Hz - kNeutralF3Hz) / kF3PerWidthHz;
    return std::clamp((1.0f - kF3Weight) * formants + kF3Weight * third, -1.0f, 1.0f);
}

} // namespace

size_t CLipSyncMouth::Run::Continue(const LipSyncFeatures& f, size_t nHop,
                                    bool (*same)(const LipSyncFeatures&, const LipSyncFeatures&))
{
    if (nHop == 0 || !same(f, anchor))
    {
        anchor = f;
        nStart = nHop;
    }
    return nStart;
}

CLipSyncMouth::CLipSyncMouth() : m_fFloorDb(kFirstFloorDb)
{
}

void CLipSyncMouth::Feed(const std::vector<LipSyncFeatures>& features, std::vector<MouthShape>& shapes)
{
    for (const LipSyncFeatures& f : features)
    {
        Append(f);
        Advance(shapes);
    }
}

void CLipSyncMouth::Finish(const std::vector<LipSyncFeatures>& features, size_t nHops,
                           std::vector<MouthShape>& shapes)
{
    m_nEnd = nHops;
    for (const LipSyncFeatures& f : features)
        Append(f);
    Advance(shapes);
}

void CLipSyncMouth::Append(const LipSyncFeatures& f)
{
    Hop hop{f,
            m_spectrum.Continue(f, m_nFed, SameSpectrum),
            m_pitch.Continue(f, m_nFed, SamePitch),
            0.0f,
            false,
            false,
            false,
            false};
    m_hops.push_back(hop);
    ++m_nFed;
}

void CLipSyncMouth::Advance(std::vector<MouthShape>& shapes)
{
    const bool ended = m_nEnd != SIZE_MAX;
    const size_t nClassifiable = m_nFed > kClassifyReachHops ? m_nFed - kClassifyReachHops : 0;
    while (m_nClassified < nClassifiable)
        Classify(m_nClassified++);
    const size_t nTargetable = m_nClassified > kLevelLookAheadHops ? m_nClassified - kLevelLookAheadHops : 0;
    while (m_nTargeted < std::min(nTargetable, m_nEnd))
        Target(m_nTargeted++);
    // Shape i is the limited mouth kLeadHops later, the last one's at the end.
    while (m_nEmitted < m_nEnd && (m_nEmitted + kLeadHops < m_nTargeted || (ended && m_nTargeted == m_nEnd)))
    {
        const size_t from = std::min(m_nEmitted + kLeadHops, m_nEnd - 1) - m_nEmitted;
        shapes.push_back(m_limited[from]);
        m_limited.erase(m_limited.begin());
        ++m_nEmitted;
    }
    Trim();
}

void CLipSyncMouth::Classify(size_t i)
{
    Hop& hop = At(i);
    const size_t from = i - std::min(i, kVoicingReachHops);
    std::array<float, 2 * kVoicingReachHops + 1> values{};
    size_t n = 0;
    for (size_t j = from; j <= i + kVoicingReachHops; ++j)
        values[n++] = At(j).f.fPeriodicity;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     values.begin() + static_cast<std::ptrdiff_t>(n));
    hop.fVoicing = values[n / 2];

    // The stretch a hop starts or continues reaches its length within the
    // look-ahead, or not.
    const auto lasts = [this, i](size_t Hop::*start, size_t nHops)
    {
        size_t last = i;
        while (last + 1 < i + nHops && At(last + 1).*start == At(i).*start)
            ++last;
        return last + 1 - At(i).*start >= nHops;
    };
    hop.bSteady = lasts(&Hop::nSpectrumRun, kSteadyHops) || lasts(&Hop::nPitchRun, kHeldPitchHops);

    const float level = hop.f.fLevelDb;
    const float voiced = std::min(kVoiced, m_fTypicalVoicing - kVoicedBelowTypical);
    const bool voicedEnough = hop.fVoicing >= voiced - 0.5f * kVoicingSpan;
    hop.bSpeech = !hop.bSteady && voicedEnough && level >= m_fFloorDb + kGateAboveFloorDb &&
                  (!m_bSpeechHeard || level >= m_fSpeechDb - kGateBelowSpeechDb);
    if (hop.bSpeech)
    {
        if (!m_bSpeechHeard)
            m_fSpeechDb = level;
        else if (m_nSpeechHops < kSpeechWarmUpHops && level > m_fSpeechDb)
            m_fSpeechDb = level;
        else
            m_fSpeechDb += level > m_fSpeechDb ? kSpeechQuantile * kSpeechStepDb
                                               : -(1.0f - kSpeechQuantile) * kSpeechStepDb;
        m_bSpeechHeard = true;
        ++m_nSpeechHops;
        m_fTypicalVoicing += hop.fVoicing > m_fTypicalVoicing ? kVoicingStep : -kVoicingStep;
        m_fTypicalVoicing = std::max(m_fTypicalVoicing, kLowestTypicalVoicing);
    }
    if (level < m_fFloorDb)
        m_fFloorDb = level;
    else if (!hop.bSpeech)
        m_fFloorDb = std::min(level, m_fFloorDb + kFloorRiseDb);
}

bool CLipSyncMouth::BetweenSteady(size_t i) const
{
    bool before = false;
    for (size_t j = i - std::min(i, kNoteChangeHops); j < i && !before; ++j)
        before = At(j).bSteady;
    bool after = false;
    for (size_t j = i + 1; j <= i + kNoteChangeHops && !after; ++j)
        after = At(j).bSteady;
    return before && after;
}

bool CLipSyncMouth::Between(size_t i, size_t nReach, size_t nMaxGap, float fGateDb) const
{
    // A closure since the last speech hop (a stop's gap before its burst) or
    // a pause keeps the mouth shut until the next.
    size_t before = SIZE_MAX;
    size_t quietRun = 0;
    for (size_t j = i; j-- > i - std::min(i, nReach) && before == SIZE_MAX;)
    {
        const Hop& hop = At(j);
        quietRun = hop.bQuiet ? quietRun + 1 : 0;
        if (hop.bClosed || quietRun >= kEaseGapHops)
            return false;
        if (hop.bSpeech)
            before = j;
    }
    if (before == SIZE_MAX)
        return false;
    quietRun = 0;
    for (size_t j = i + 1; j <= i + nReach; ++j)
    {
        const Hop& hop = At(j);
        if (hop.bSpeech)
            return j - before <= nMaxGap;
        quietRun = hop.f.fLevelDb < fGateDb || hop.bSteady ? quietRun + 1 : 0;
        if (quietRun >= kEaseGapHops)
            return false;
    }
    return false;
}

void CLipSyncMouth::Target(size_t i)
{
    const Hop& hop = At(i);
    const LipSyncFeatures& f = hop.f;
    float jaw = 0.0f;
    const float gate = std::max(m_fFloorDb + kGateAboveFloorDb, m_fSpeechDb - kGateBelowSpeechDb);
    const bool quiet = !m_bSpeechHeard || hop.bSteady || f.fLevelDb < gate || BetweenSteady(i);
    if (m_bSpeechHeard)
    {
        const float voiced = std::min(kVoiced, m_fTypicalVoicing - kVoicedBelowTypical);
        const float unvoiced = voiced - kVoicingSpan;
        const float aboveSpeech = f.fLevelDb - m_fSpeechDb;
        const float loudness =
            aboveSpeech < 0.0f ? kSpeechJaw * std::sqrt(Clamp01(1.0f + aboveSpeech / kJawClosedDb))
                               : std::min(1.0f, kSpeechJaw + (1.0f - kSpeechJaw) * aboveSpeech / kJawTopDb);
        const float voicing = Clamp01((hop.fVoicing - unvoiced) / (voiced - unvoiced));
        // Only speech opens the mouth by its loudness; breath and the
        // consonants between vowels at most ease it open, below.
        if (!quiet && hop.bSpeech)
            jaw = loudness * voicing * Height(f);

        const size_t first = i - std::min(i, kClosureReachHops);
        float around = f.fLevelDb;
        for (size_t j = first; j <= i + kClosureReachHops; ++j)
            if (At(j).bSpeech)
                around = std::max(around, At(j).f.fLevelDb);
        const float dip = around - f.fLevelDb;
        float closure = 0.0f;
        if (!quiet && voicing > 0.5f && f.fTiltDb < kNasalTiltDb &&
            (f.fF1Hz < kNasalF1Hz || f.fF1Hz > kHighestF1Hz))
            closure = Clamp01((dip - kNasalDipStartDb) / (kNasalDipFullDb - kNasalDipStartDb));
        else if (quiet || f.fTiltDb < kFricativeTiltDb)
            closure = Clamp01((dip - kGapDipStartDb) / (kGapDipFullDb - kGapDipStartDb));
        jaw *= 1.0f - closure;
        At(i).bClosed = closure >= 0.5f;

        At(i).bQuiet = quiet;
        // A silent hop eases only within a gap shorter than a pause; an
        // audible consonant within a longer stretch between vowels.
        const bool between = quiet ? Between(i, kEaseGapHops, kEaseGapHops, gate)
                                   : Between(i, kEaseReachHops, 2 * kEaseReachHops, gate);
        if (closure < 0.5f && jaw < kEaseJaw && between)
            jaw = kEaseJaw;
    }

    if (jaw >= kVowelJaw && f.fF2Hz > 0.0f)
        m_fWidth = SpreadOf(f);
    else if (quiet)
        m_fWidth *= kWidthRelax;
    // The mouth moves towards the target no faster than it can.
    m_nJaw += std::clamp(ToShape(jaw) - m_nJaw, -kJawClosePerHop, kJawOpenPerHop);
    m_nWidth += std::clamp(ToShape(m_fWidth) - m_nWidth, -kWidthPerHop, kWidthPerHop);
    m_limited.push_back({static_cast<int16_t>(m_nJaw), static_cast<int16_t>(m_nWidth)});
}

void CLipSyncMouth::Trim()
{
    const size_t oldest = m_nTargeted - std::min(m_nTargeted, kKeepBehindHops);
    if (oldest < m_nBase + kTrimStep)
        return;
    m_hops.erase(m_hops.begin(), m_hops.begin() + static_cast<std::ptrdiff_t>(oldest - m_nBase));
    m_nBase = oldest;
}
