// What one load of a model or script may decode, over all of its chunks
// together: voice (see codec/voice_budget.h) and picture pixels. The chunk
// that would pass a ceiling fails, which ends the walk as any failed chunk
// does.
#pragma once

#include "codec/voice_budget.h"

#include <cstdint>

// Every picture and mask decoded, each pixel counted once.
inline constexpr uint64_t kPictureBudgetPixels = uint64_t{1} << 30;

class CLoadBudget
{
public:
    explicit CLoadBudget(CVoiceBudget voice = CVoiceBudget(), uint64_t pixels = kPictureBudgetPixels)
        : m_voice(voice), m_pixelsCeiling(pixels), m_pixelsLeft(pixels)
    {
    }

    CVoiceBudget& Voice() { return m_voice; }
    // Takes pixels; false, taking nothing, when they do not fit.
    bool TakePixels(uint64_t pixels)
    {
        if (pixels > m_pixelsLeft)
            return false;
        m_pixelsLeft -= pixels;
        return true;
    }
    uint64_t PixelsCeiling() const { return m_pixelsCeiling; }

private:
    CVoiceBudget m_voice;
    uint64_t m_pixelsCeiling;
    uint64_t m_pixelsLeft;
};
