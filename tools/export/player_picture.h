// The picture `cameo-tool frame` writes for a time, made from a prepared
// renderer: the rendered frame on the player's 24-bit canvas, scaled when
// another size is asked for. The video export makes its frames the same
// way, so a PNG of --frames is the one `frame --at` writes.
#pragma once

#include "render/frame_renderer.h"
#include "tools/common/picture_codec.h"
#include "tools/export/frame_args.h"

#include <cstdint>
#include <string>

// Working pictures of one thread, reused from frame to frame.
struct CPlayerPictureWork
{
    CPicture rendered;
    CPicture canvas;
    CPicture scaled;
};

// The size a frame is made at and how the picture goes into it; a width of
// 0 keeps the picture's own size.
struct FrameShape
{
    int nWidth = 0;
    int nHeight = 0;
    FrameFit fit = FrameFit::kPad;
};

// picture, or its copy in pScaled scaled into shape unless that is the
// picture's own size. nThreads bounds the resampler's threads (0: every
// core). Throws CToolError about path.
const _ZQImage& ScaleFramePicture(const _ZQImage& picture, const FrameShape& shape, int nThreads,
                                  CPicture* pScaled, const std::string& path);

// The frame at nTimeMs into pWork, scaled into shape; the picture is in
// pWork->canvas or pWork->scaled and is returned. Throws CToolError about
// path.
const _ZQImage& MakePlayerPicture(const CFrameRenderer& renderer, uint32_t nTimeMs, const FrameShape& shape,
                                  int nThreads, CPlayerPictureWork* pWork, const std::string& path);
