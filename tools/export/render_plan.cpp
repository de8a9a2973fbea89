#include "tools/export/render_plan.h"

#include "common/usable_cores.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kMsPerSecond = 1000.0;
// Memory the frames in flight may take, so that a huge --size slows the
// render down instead of exhausting the machine.
constexpr double kFrameMemoryBudgetBytes = 1024.0 * 1024 * 1024;
// A worker's pictures per rendered pixel (the BGRA frame and the 24-bit
// canvas) and per output pixel (the scaled copy).
constexpr double kRenderedBytesPerPixel = 7;
constexpr double kScaledBytesPerPixel = 3;

} // namespace

uint32_t FrameTimeMs(const RenderPlan& plan, int64_t nFrame)
{
    return plan.nFromMs + static_cast<uint32_t>(std::llround(double(nFrame) * kMsPerSecond / plan.nFps));
}

FrameShape PlanFrameShape(const RenderPlan& plan)
{
    if (!plan.bScale)
        return {};
    return {plan.nWidth, plan.nHeight, plan.fit};
}

int RenderWorkerCount(const RenderPlan& plan, const CFrameRenderer& renderer, double dSlotBytesPerPixel)
{
    const int cores = UsableCores();
    const double outputPixels = double(plan.nWidth) * plan.nHeight;
    const double perWorker = kRenderedBytesPerPixel * renderer.Width() * renderer.Height() +
                             (plan.bScale ? kScaledBytesPerPixel * outputPixels : 0) +
                             dSlotBytesPerPixel * outputPixels;
    const double affordable = std::floor(kFrameMemoryBudgetBytes / std::max(perWorker, 1.0));
    return int(std::clamp(affordable, 1.0, double(cores)));
}
