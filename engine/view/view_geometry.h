// Where the frame player's picture and bar go: pure arithmetic on sizes, so
// window sizing, layout and pointer mapping can be checked without a window.
#pragma once

#include <SDL.h>

// nSize * nNumerator / nDenominator for positive sizes, without overflow; a
// result beyond int's range is clamped.
int ScaleSize(int nSize, int nNumerator, int nDenominator);

// The picture size shrunk, aspect kept, to fit the given share of the
// screen less the bar below it; unchanged when it fits or the screen size is
// unknown (zero).
SDL_Point FitPictureToScreen(SDL_Point picture, SDL_Point screen, int nSharePercent, int nBarHeight);

// The bar along the bottom of the drawable and the picture centred above it,
// scaled with the source's aspect kept.
struct ViewLayout
{
    SDL_Rect picture;
    SDL_Rect bar;
};
ViewLayout LayoutView(SDL_Point source, SDL_Point drawable, int nBarHeight);

// A point in window coordinates mapped into the drawable, which is larger
// on a high-density display; unchanged when either size is unknown.
SDL_Point WindowToDrawable(SDL_Point point, SDL_Point window, SDL_Point drawable);
