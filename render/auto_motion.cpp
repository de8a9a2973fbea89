#include "render/auto_motion.h"

#include <algorithm>
#include <cmath>

namespace
{

// Blink n is due near (n + 1) periods, shifted by up to a jitter either
// way: neighbouring blinks are then 2-6 s apart.
constexpr int64_t kBlinkPeriodMs = (kMinBlinkIntervalMs + kMaxBlinkIntervalMs) / 2;
constexpr int64_t kBlinkJitterMs = (kMaxBlinkIntervalMs - kMinBlinkIntervalMs) / 4;
constexpr float kClosedLids = 1000.0f;

// One slow sine of the sway: amplitude in 0.1 degree, period in ms.
struct Swing
{
    float fAmplitude;
    float fPeriodMs;
};
// Two incommensurate swings per axis; together they stay under 1.5 degrees
// (0.9 roll, 1.0 yaw, 0.6 pitch: 1.47 degrees at the worst coincidence).
constexpr Swing kRollSwings[] = {{6.0f, 6100.0f}, {3.0f, 9700.0f}};
constexpr Swing kYawSwings[] = {{7.0f, 8300.0f}, {3.0f, 13100.0f}};
constexpr Swing kPitchSwings[] = {{4.0f, 5300.0f}, {2.0f, 11900.0f}};
// A breath every 4.2 s, rising 0.4 % of the face height.
constexpr float kBreathPeriodMs = 4200.0f;
constexpr float kBreathRise = 4.0f;

// The idle motion grows in over the first moments, so the first frame shows
// the face exactly as drawn.
constexpr float kIdleEaseInMs = 1500.0f;

// The 32-bit finaliser of MurmurHash3: a well-mixed value per (seed, n).
uint32_t Mix(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x85EBCA6Bu;
    v ^= v >> 13;
    v *= 0xC2B2AE35u;
    v ^= v >> 16;
    return v;
}

uint32_t Hash(uint32_t nSeed, uint32_t nSalt)
{
    return Mix(nSeed * 0x9E3779B9u ^ Mix(nSalt + 0x632BE5ABu));
}

float Smoothstep(float s)
{
    return s * s * (3.0f - 2.0f * s);
}

// A phase 0..2 pi drawn from the seed for swing i.
double Phase(uint32_t nSeed, uint32_t i)
{
    return static_cast<double>(Hash(nSeed, 0x80000000u + i)) / 4294967296.0 * 2.0 * M_PI;
}

template <size_t N> float Sway(const Swing (&swings)[N], uint32_t nSeed, uint32_t nSalt, uint32_t nTimeMs)
{
    double sum = 0.0;
    for (size_t i = 0; i < N; ++i)
    {
        // The time is wrapped to the period first, so long times keep their
        // precision in the sine.
        const double t = std::fmod(static_cast<double>(nTimeMs), static_cast<double>(swings[i].fPeriodMs));
        sum += swings[i].fAmplitude * std::sin(2.0 * M_PI * t / swings[i].fPeriodMs +
                                               Phase(nSeed, nSalt + static_cast<uint32_t>(i)));
    }
    return static_cast<float>(sum);
}

} // namespace

int64_t BlinkStartMs(uint32_t nSeed, int64_t nBlink)
{
    const int64_t jitter =
        static_cast<int64_t>(Hash(nSeed, static_cast<uint32_t>(nBlink)) % (2 * kBlinkJitterMs + 1)) -
        kBlinkJitterMs;
    return (nBlink + 1) * kBlinkPeriodMs + jitter;
}

float BlinkLids(uint32_t nSeed, uint32_t nTimeMs)
{
    const int64_t t = nTimeMs;
    const int64_t nearest = t / kBlinkPeriodMs - 1;
    for (int64_t n = nearest - 1; n <= nearest + 1; ++n)
    {
        if (n < 0)
            continue;
        const int64_t into = t - BlinkStartMs(nSeed, n);
        if (into < 0 || into >= static_cast<int64_t>(kBlinkCloseMs + kBlinkOpenMs))
            continue;
        if (into < static_cast<int64_t>(kBlinkCloseMs))
            return kClosedLids * Smoothstep(static_cast<float>(into) / kBlinkCloseMs);
        return kClosedLids * Smoothstep(1.0f - static_cast<float>(into - kBlinkCloseMs) / kBlinkOpenMs);
    }
    return 0.0f;
}

IdleMotion IdleHeadMotion(uint32_t nSeed, uint32_t nTimeMs)
{
    const float ease = Smoothstep(std::min(1.0f, static_cast<float>(nTimeMs) / kIdleEaseInMs));
    IdleMotion motion;
    motion.fRoll = ease * Sway(kRollSwings, nSeed, 0, nTimeMs);
    motion.fYaw = ease * Sway(kYawSwings, nSeed, 2, nTimeMs);
    motion.fPitch = ease * Sway(kPitchSwings, nSeed, 4, nTimeMs);
    const double t = std::fmod(static_cast<double>(nTimeMs), static_cast<double>(kBreathPeriodMs));
    const double breath = kBreathRise * 0.5 * (1.0 - std::cos(2.0 * M_PI * t / kBreathPeriodMs));
    motion.fBreath = ease * static_cast<float>(breath);
    return motion;
}
