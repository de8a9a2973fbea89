/*
 * Scores a mouth curve by sampling it at times taken from the phoneme list, and prints the same
 * curve as text. ScoreLipSync walks the phonemes once: a run of pauses is judged as a whole and
 * skipped, while a spoken phoneme is tested on its own as an open vowel, a bilabial and an "i:" or
 * "u:". Jaw limits are in thousandths, so 300 is 30 %. The comparisons are strict, so a jaw of
 * exactly 300 does not count as open.
 */
#include "tests/lip_sync/lip_sync_scores.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t kLongPauseMs = 150;
constexpr uint32_t kPauseMarginMs = 60;
constexpr uint32_t kLongVowelMs = 80;
constexpr int kShutJaw = 50;
constexpr int kOpenJaw = 300;
constexpr int kClosedJaw = 150;

bool IsPause(const SpokenPhoneme& p)
{
    return p.strName[0] == '_';
}

// espeak-ng's open vowels, those of "father", "cat", "cut", "thought",
// "how", "my" and "bed" ("A:", "a", "V", "O:", "aU", "aI", "E" and their
// kin), start with one of these; the close and mid ones ("i:", "u:", "oU",
// "eI", schwa) open the jaw less and are not counted.
bool IsOpenVowel(const SpokenPhoneme& p)
{
    return std::strchr("aAOEV0", p.strName[0]) != nullptr;
}

bool IsBilabial(const SpokenPhoneme& p)
{
    return p.strName == "m" || p.strName == "b" || p.strName == "p";
}

int JawAt(const LipSyncCurve& curve, uint32_t nMs)
{
    return SampleLipSync(curve, nMs).nJawOpen;
}

} // namespace

LipSyncScores ScoreLipSync(const SpokenVoice& voice, const LipSyncCurve& curve)
{
    LipSyncScores scores;
    const std::vector<SpokenPhoneme>& phonemes = voice.phonemes;
    for (size_t i = 0; i < phonemes.size(); ++i)
    {
        const SpokenPhoneme& p = phonemes[i];
        if (IsPause(p))
        {
            // A pause is every pause phoneme in a row, and only one between speech.
            size_t last = i;
            while (last + 1 < phonemes.size() && IsPause(phonemes[last + 1]))
                ++last;
            const uint32_t end = phonemes[last].nEndMs;
            // A run that opens or closes the recording is not scored, because it has speech on one
            // side at most.
            const bool inside = i > 0 && last + 1 < phonemes.size();
            if (inside && end - p.nStartMs >= kLongPauseMs)
            {
                int jawMax = 0;
                // The margins leave the mouth time to close and to open again: a pause from 1000
                // to 1150 ms is sampled from 1060 to 1090 ms, both included.
                for (uint32_t t = p.nStartMs + kPauseMarginMs; t + kPauseMarginMs <= end; ++t)
                    jawMax = std::max(jawMax, JawAt(curve, t));
                ++scores.nPauses;
                scores.nPausesShut += jawMax < kShutJaw;
                scores.nPauseJawMax = std::max(scores.nPauseJawMax, jawMax);
            }
            // The loop's own increment then moves to the phoneme after the run, so no pause is
            // counted twice.
            i = last;
            continue;
        }
        const uint32_t length = p.nEndMs - p.nStartMs;
        if (IsOpenVowel(p) && length >= kLongVowelMs)
        {
            const int jaw = JawAt(curve, p.nStartMs + length / 2);
            ++scores.nVowels;
            scores.nVowelsOpen += jaw > kOpenJaw;
            scores.nVowelJawMin = std::min(scores.nVowelJawMin, jaw);
        }
        if (IsBilabial(p))
        {
            int jawMin = 1000;
            for (uint32_t t = p.nStartMs; t <= p.nEndMs; ++t)
                jawMin = std::min(jawMin, JawAt(curve, t));
            ++scores.nBilabials;
            scores.nBilabialsShut += jawMin < kClosedJaw;
        }
        if (p.strName == "i:" || p.strName == "u:")
        {
            double sum = 0.0;
            // For a vowel from 100 to 200 ms this is 125 to 175 ms, 51 samples with both ends
            // included.
            const uint32_t from = p.nStartMs + length / 4;
            const uint32_t to = p.nEndMs - length / 4;
            for (uint32_t t = from; t <= to; ++t)
                sum += SampleLipSync(curve, t).nWidth;
            const double mean = sum / (to - from + 1);
            if (p.strName == "i:")
            {
                scores.dEeWidth += mean;
                ++scores.nEe;
            }
            else
            {
                scores.dOoWidth += mean;
                ++scores.nOo;
            }
        }
    }
    // Up to here the widths are sums of per-vowel means, so each vowel weighs the same whatever
    // its length; with no such vowel the value stays 0.
    if (scores.nEe > 0)
        scores.dEeWidth /= scores.nEe;
    if (scores.nOo > 0)
        scores.dOoWidth /= scores.nOo;
    return scores;
}

void WriteCurveTimeLine(FILE* out, const SpokenVoice& voice, const LipSyncCurve& curve)
{
    size_t at = 0;
    for (size_t i = 0; i < curve.shapes.size(); ++i)
    {
        const auto t = static_cast<uint32_t>(i * kLipSyncHopMs);
        // Ends are exclusive: a hop at exactly nEndMs belongs to the next phoneme. The last
        // phoneme's name stays on for hops beyond its end.
        while (at + 1 < voice.phonemes.size() && voice.phonemes[at].nEndMs <= t)
            ++at;
        const char* name = at < voice.phonemes.size() ? voice.phonemes[at].strName.c_str() : "";
        const int jaw = curve.shapes[i].nJawOpen;
        std::fprintf(out, "%6u %-4s %5d %5d %s\n", t, name, jaw, curve.shapes[i].nWidth,
                     std::string(static_cast<size_t>(jaw / 25), '#').c_str());
    }
}
