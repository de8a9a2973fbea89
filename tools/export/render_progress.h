// The progress line of a long render on standard error: percent, frames
// done, frames per second and time left, rewritten in place at most ten
// times a second. Silent when disabled (not a terminal, or asked to be
// quiet).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class CRenderProgress
{
public:
    CRenderProgress(int64_t nTotal, FILE* pOut, bool bEnabled);

    // nDone frames are finished.
    void Update(int64_t nDone);
    // Draws the last state and ends the line.
    void Finish();

private:
    void Draw(int64_t nDone);

    using Clock = std::chrono::steady_clock;
    int64_t m_nTotal;
    FILE* m_pOut;
    bool m_bEnabled;
    bool m_bDrawn = false;
    int64_t m_nDone = 0;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
};
