#include "tools/author/phone_lip_sync.h"

#include "tools/author/phone_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

constexpr int kShapeMax = 1000;
// The jaw crosses its whole range in about 30 ms either way; speech rarely
// asks for more than two thirds of it.
constexpr int kJawOpenPerHop = kShapeMax * static_cast<int>(kLipSyncHopMs) / 30;
constexpr int kJawClosePerHop = kShapeMax * static_cast<int>(kLipSyncHopMs) / 30;
constexpr int kWidthPerHop = 2 * kShapeMax * static_cast<int>(kLipSyncHopMs) / 150;
// Co-articulation: the jaw is already on its way to the next phone's
// opening this many hops before the boundary and still leaving the last
// one as many hops after it (a triangular blend of the phones' openings).
constexpr int kBlendHops = 3;
constexpr size_t kAnticipateHops = 1;
// A silence shorter than this between words is a breath between syllables:
// the jaw eases to a small opening instead of shutting.
constexpr uint32_t kPauseMs = 100;
constexpr int16_t kBetweenSyllablesJaw = 100;
// Opening scales by 1 at the voice's usual vowel level, by twice that 12 dB
// louder (so only a clearly louder passage reaches the top), and no less
// than kQuietestScale.
constexpr double kScaleDoublingDb = 12.0;
constexpr double kQuietestScale = 0.8;
constexpr double kLoudestScale = 1.5;

double LevelDb(std::span<const float> samples, uint32_t nRate, uint32_t nStartMs, uint32_t nEndMs)
{
    const size_t first = std::min(samples.size(), static_cast<size_t>(nStartMs) * nRate / 1000);
    const size_t end = std::min(samples.size(), static_cast<size_t>(nEndMs) * nRate / 1000);
    double energy = 1e-10;
    for (size_t i = first; i < end; ++i)
        energy += static_cast<double>(samples[i]) * samples[i];
    return 10.0 * std::log10(energy / static_cast<double>(std::max<size_t>(1, end - first)));
}

// The median level of the vowels: the voice's ordinary speaking level.
double UsualVowelDb(const std::vector<PhoneSegment>& phones, const std::vector<double>& levels)
{
    std::vector<double> vowels;
    for (size_t i = 0; i < phones.size(); ++i)
    {
        const PhoneInfo* info = FindPhone(phones[i].phone);
        if (info && (info->kind == PhoneKind::OpenVowel || info->kind == PhoneKind::OtherVowel))
            vowels.push_back(levels[i]);
    }
    if (vowels.empty())
        return 0.0;
    std::nth_element(vowels.begin(), vowels.begin() + static_cast<long>(vowels.size() / 2), vowels.end());
    return vowels[vowels.size() / 2];
}

// The shape each phone holds, scaled by its loudness.
std::vector<MouthShape> PhoneTargets(const std::vector<PhoneSegment>& phones, std::span<const float> samples,
                                     uint32_t nRate)
{
    std::vector<double> levels(phones.size());
    for (size_t i = 0; i < phones.size(); ++i)
        levels[i] = LevelDb(samples, nRate, phones[i].nStartMs, phones[i].nEndMs);
    const double usualDb = UsualVowelDb(phones, levels);

    std::vector<MouthShape> targets(phones.size(), MouthShape{0, 0});
    for (size_t i = 0; i < phones.size(); ++i)
    {
        const PhoneInfo* info = FindPhone(phones[i].phone);
        if (!info)
            continue;
        if (info->kind == PhoneKind::Silence)
        {
            const bool inside = i > 0 && i + 1 < phones.size();
            if (inside && phones[i].nEndMs - phones[i].nStartMs < kPauseMs)
                targets[i].nJawOpen = kBetweenSyllablesJaw;
            continue;
        }
        const double scale = std::clamp(std::pow(2.0, (levels[i] - usualDb) / kScaleDoublingDb),
                                        kQuietestScale, kLoudestScale);
        targets[i].nJawOpen =
            static_cast<int16_t>(std::min<long>(kShapeMax, std::lround(info->shape.nJawOpen * scale)));
        targets[i].nWidth = info->shape.nWidth;
    }
    return targets;
}

// Each hop's opening blended with its neighbours' within kBlendHops,
// nearer hops weighing more, so the jaw moves towards the next phone's
// opening across each boundary; closures stay shut.
void BlendOpenings(std::vector<MouthShape>& wanted, const std::vector<bool>& closure)
{
    std::vector<int16_t> blended(wanted.size());
    const auto hops = static_cast<long>(wanted.size());
    for (long i = 0; i < hops; ++i)
    {
        if (closure[static_cast<size_t>(i)])
            continue;
        long sum = 0;
        long weights = 0;
        for (long j = std::max(0L, i - kBlendHops); j <= std::min(hops - 1, i + kBlendHops); ++j)
        {
            const long weight = kBlendHops + 1 - std::abs(j - i);
            sum += weight * wanted[static_cast<size_t>(j)].nJawOpen;
            weights += weight;
        }
        blended[static_cast<size_t>(i)] = static_cast<int16_t>((sum + weights / 2) / weights);
    }
    for (size_t i = 0; i < wanted.size(); ++i)
        wanted[i].nJawOpen = blended[i];
}

} // namespace

LipSyncCurve PhoneLipSync(const std::vector<PhoneSegment>& phones, std::span<const float> samples,
                          uint32_t nRate)
{
    LipSyncCurve curve;
    if (phones.empty() || nRate == 0 || samples.empty())
        return curve;
    const std::vector<MouthShape> targets = PhoneTargets(phones, samples, nRate);
    const uint64_t hopsPerSecond = 1000 / kLipSyncHopMs;
    const auto hops = static_cast<size_t>((samples.size() * hopsPerSecond + nRate - 1) / nRate + 1);
    // Each hop's target, the last shut: nothing is heard after the voice.
    std::vector<MouthShape> wanted(hops, MouthShape{0, 0});
    std::vector<bool> closure(hops, false);
    size_t phone = 0;
    for (size_t i = 0; i + 1 < hops; ++i)
    {
        const auto heardMs = static_cast<uint32_t>(i * kLipSyncHopMs);
        while (phone < phones.size() && phones[phone].nEndMs <= heardMs)
            ++phone;
        if (phone == phones.size())
            continue;
        wanted[i] = targets[phone];
        const PhoneInfo* info = FindPhone(phones[phone].phone);
        closure[i] = info && info->kind == PhoneKind::Closure;
    }
    BlendOpenings(wanted, closure);
    // Backwards from each closure, the jaw starts closing up to
    // kAnticipateHops earlier, so a short p still shuts; forwards, it moves
    // no faster than a jaw.
    int reach = kShapeMax;
    size_t sinceClosure = kAnticipateHops + 1;
    for (size_t i = hops; i-- > 0;)
    {
        sinceClosure = closure[i] ? 0 : sinceClosure + 1;
        reach = closure[i] ? 0 : std::min(kShapeMax, reach + kJawClosePerHop);
        if (sinceClosure <= kAnticipateHops)
            wanted[i].nJawOpen = static_cast<int16_t>(std::min<int>(wanted[i].nJawOpen, reach));
    }
    curve.shapes.resize(hops);
    int jaw = 0;
    int width = 0;
    for (size_t i = 0; i < hops; ++i)
    {
        jaw += std::clamp(wanted[i].nJawOpen - jaw, -kJawClosePerHop, kJawOpenPerHop);
        width += std::clamp(wanted[i].nWidth - width, -kWidthPerHop, kWidthPerHop);
        curve.shapes[i] = {static_cast<int16_t>(jaw), static_cast<int16_t>(width)};
    }
    return curve;
}
