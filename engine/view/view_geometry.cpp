/*
 * Integer arithmetic that fits the picture to the screen, places picture and bar in the drawable
 * and maps points between window and drawable. Each scaling goes through ScaleSize, and the
 * callers here reach it with a positive divisor.
 */
#include "engine/view/view_geometry.h"

#include <algorithm>
#include <cstdint>

int ScaleSize(int nSize, int nNumerator, int nDenominator)
{
    // The product is formed in 64 bits, so two int factors cannot overflow it. Division drops the
    // fraction: 3 * 1 / 2 gives 1.
    return static_cast<int>(std::min<int64_t>(int64_t{nSize} * nNumerator / nDenominator, INT32_MAX));
}

SDL_Point FitPictureToScreen(SDL_Point picture, SDL_Point screen, int nSharePercent, int nBarHeight)
{
    if (screen.x <= 0 || screen.y <= nBarHeight)
        return picture;
    const int nMaxWidth = std::max(1, ScaleSize(screen.x, nSharePercent, 100));
    const int nMaxHeight = std::max(1, ScaleSize(screen.y, nSharePercent, 100) - nBarHeight);
    if (picture.x <= nMaxWidth && picture.y <= nMaxHeight)
        return picture;
    // Limited by whichever side overflows more.
    if (int64_t{picture.x} * nMaxHeight > int64_t{picture.y} * nMaxWidth)
        return {nMaxWidth, std::max(1, ScaleSize(picture.y, nMaxWidth, picture.x))};
    // Height is the limit here, also on a tie. A 1920 x 1080 picture on a 1920 x 1080 screen at 90
    // % with a 22 pixel bar may take 1728 x 950, and becomes 1688 x 950.
    return {std::max(1, ScaleSize(picture.x, nMaxHeight, picture.y)), nMaxHeight};
}

ViewLayout LayoutView(SDL_Point source, SDL_Point drawable, int nBarHeight)
{
    const int nBar = std::min(nBarHeight, drawable.y);
    ViewLayout layout{};
    layout.bar = {0, drawable.y - nBar, drawable.x, nBar};
    const int nAreaWidth = drawable.x;
    const int nAreaHeight = drawable.y - nBar;
    if (source.x <= 0 || source.y <= 0 || nAreaWidth <= 0 || nAreaHeight <= 0)
    {
        layout.picture = {0, 0, nAreaWidth, std::max(nAreaHeight, 0)};
        return layout;
    }
    // Full width is tried first. A 400 x 300 source in an 800 x 450 area would need height 600, so
    // it becomes 600 x 450 at x 100.
    int nWidth = nAreaWidth;
    int nHeight = ScaleSize(source.y, nAreaWidth, source.x);
    if (nHeight > nAreaHeight)
    {
        nHeight = nAreaHeight;
        nWidth = ScaleSize(source.x, nAreaHeight, source.y);
    }
    layout.picture = {(nAreaWidth - nWidth) / 2, (nAreaHeight - nHeight) / 2, nWidth, nHeight};
    return layout;
}

SDL_Point WindowToDrawable(SDL_Point point, SDL_Point window, SDL_Point drawable)
{
    if (window.x <= 0 || window.y <= 0 || drawable.x <= 0 || drawable.y <= 0)
        return point;
    return {ScaleSize(point.x, drawable.x, window.x), ScaleSize(point.y, drawable.y, window.y)};
}
