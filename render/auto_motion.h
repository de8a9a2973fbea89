// What the character does when its tracks are empty: blinking, and the idle
// sway and breathing of the head. Pure functions of a seed (the voice length)
// and the time, so a presentation moves the same way in every run.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBlinkCloseMs = 150;
inline constexpr uint32_t kBlinkOpenMs = 150;
inline constexpr uint32_t kMinBlinkIntervalMs = 2000;
inline constexpr uint32_t kMaxBlinkIntervalMs = 6000;

// When blink n (0, 1, ...) starts closing the eyes.
int64_t BlinkStartMs(uint32_t nSeed, int64_t nBlink);

// The lids (0 open .. 1000 closed) of the automatic blinking at nTimeMs.
float BlinkLids(uint32_t nSeed, uint32_t nTimeMs);

struct IdleMotion
{
    float fYaw; // 0.1 degree
    float fPitch;
    float fRoll;
    float fBreath; // thousandths of the face height
};

IdleMotion IdleHeadMotion(uint32_t nSeed, uint32_t nTimeMs);
