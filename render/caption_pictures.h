// The comic block's captions as finished pictures: each template's text set
// in DejaVu Sans (and installed fonts for the characters it lacks), wrapped
// to the frame, in a speech balloon pointing at its tail point or on the
// subtitle band. The band is one picture for each
// stretch of time its cues stay the same: cues that overlap are stacked in
// it, the earlier nearer the frame's edge, and through a short gap the
// earlier cue stays. Made once when the renderer is prepared; a frame only
// blends the pictures whose time has come.
#pragma once

#include "image/pixel_plane.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// More captions than this in one script are not drawn.
inline constexpr int kMaxCaptions = 64;
// A gap between subtitle cues shorter than this keeps the earlier one shown.
inline constexpr uint32_t kSubtitleHoldMs = 300;

// Rows the subtitle band keeps clear of when it can (the mouth at its widest
// opening): from nTop up to, not including, nBottom. Empty when nBottom is
// not below nTop.
struct CaptionKeepOut
{
    int nTop = 0;
    int nBottom = 0;
};

struct CaptionPicture
{
    uint32_t nStartMs; // shown from here
    uint32_t nEndMs;   // up to, not including, here
    int nX;            // top left in the frame
    int nY;
    PixelPlane plane; // premultiplied
};

// The captions of a comic block (a 32-bit count and the 7288-byte
// templates; null for none) for a frame of nFrameWidth x nFrameHeight. Of
// a block of nBlockBytes (SIZE_MAX when not known) no template beyond those
// bytes is read. The subtitle band lies along the bottom unless it would
// cover keepOut, then along the top. Without the font, no captions.
std::vector<CaptionPicture> MakeCaptionPictures(const void* pComics, int nFrameWidth, int nFrameHeight,
                                                size_t nBlockBytes = SIZE_MAX,
                                                const CaptionKeepOut& keepOut = {});
