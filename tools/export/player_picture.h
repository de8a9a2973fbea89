// The picture `cameo-tool frame` writes for a time, made from a prepared
// renderer: the rendered frame on the player's 24-bit canvas, scaled when
// another size is asked for. The video export makes its frames the same
// way, so a PNG of --frames is the one `frame --at` writes.
#pragma once

#include "render/frame_renderer.h"
#include "tools/common/picture_codec.h"

#include <cstdint>
#include <string>

// Working pictures of one thread, reused from frame to frame.
struct CPlayerPictureWork
{
    CPicture rendered;
    CPicture canvas;
    CPicture scaled;
};

// picture, or its copy in pScaled scaled to nWidth x nHeight unless those
// are 0 or picture's own size. nThreads bounds the resampler's threads (0:
// every core). Throws CToolError about path.
const _ZQImage& ScaleFramePicture(const _ZQImage& picture, int nWidth, int nHeight, int nThreads,
                                  CPicture* pScaled, const std::string& path);

// The frame at nTimeMs into pWork, scaled to nWidth x nHeight unless those
// are 0 or the rendered size; the picture is in pWork->canvas or
// pWork->scaled and is returned. Throws CToolError about path.
const _ZQImage& MakePlayerPicture(const CFrameRenderer& renderer, uint32_t nTimeMs, int nWidth, int nHeight,
                                  int nThreads, CPlayerPictureWork* pWork, const std::string& path);
