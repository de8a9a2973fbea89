/*
 * Keeps the frame count of a render and redraws one terminal line from it. Update stores each
 * count but draws only when the interval has passed, and Finish draws the stored count whatever
 * the interval, then ends the line.
 */
#include "tools/export/render_progress.h"

#include "common/float_cast.h"

#include <algorithm>

namespace
{

constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr int kSecondsPerMinute = 60;

} // namespace

// A total of at least 1 keeps the percentage in Draw from dividing by zero.
CRenderProgress::CRenderProgress(int64_t nTotal, FILE* pOut, bool bEnabled)
    : m_nTotal(std::max<int64_t>(nTotal, 1)), m_pOut(pOut), m_bEnabled(bEnabled), m_start(Clock::now())
{
}

void CRenderProgress::Update(int64_t nDone)
{
    m_nDone = nDone;
    if (!m_bEnabled)
        return;
    const Clock::time_point now = Clock::now();
    // The first update draws at once, as m_lastDraw has no meaning until then.
    if (m_bDrawn && now - m_lastDraw < kRedrawInterval)
        return;
    m_lastDraw = now;
    Draw(nDone);
}

void CRenderProgress::Finish()
{
    if (!m_bEnabled)
        return;
    Draw(m_nDone);
    std::fputc('\n', m_pOut);
    std::fflush(m_pOut);
}

void CRenderProgress::Draw(int64_t nDone)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    const double fps = seconds > 0 ? double(nDone) / seconds : 0;
    const int percent = int(nDone * 100 / m_nTotal);
    std::fprintf(m_pOut, "\r%3d%%  %lld/%lld frames  %.1f fps", percent, static_cast<long long>(nDone),
                 static_cast<long long>(m_nTotal), fps);
    if (fps > 0)
    {
        // The added half rounds to the nearest second: 60 frames left at 8 fps is 7.5, shown as
        // 0:08.
        const int left = TruncToInt32(double(m_nTotal - nDone) / fps + 0.5);
        std::fprintf(m_pOut, "  %d:%02d left", left / kSecondsPerMinute, left % kSecondsPerMinute);
    }
    // Clears what a longer line before left behind.
    std::fputs("\033[K", m_pOut);
    std::fflush(m_pOut);
    m_bDrawn = true;
}
