// Turns the player's 24-bit canvas pictures into the video encoder's
// frames: BGR to 4:2:0 YUV (BT.601, video range) through libswscale. A
// picture one pixel wider or taller than the frame, as an odd size rounded
// down to even gives, loses its last column or row.
#pragma once

#include "image/zq_image.h"
#include "tools/common/av_handles.h"

class CFrameConverter
{
public:
    CFrameConverter(int nWidth, int nHeight);

    // Fills pFrame (made writable first) from a format-1 picture at least
    // the frame's size. False when the picture does not fit.
    bool Convert(const _ZQImage& picture, AVFrame* pFrame);

private:
    int m_nWidth;
    int m_nHeight;
    SwsContextPtr m_scaler;
};
