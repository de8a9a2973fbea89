/*
 * Converts one packed BGR picture to planar YUV of the same size, with a scaler made once and
 * reused for each picture.
 */
#include "tools/export/frame_converter.h"

#include <new>

CFrameConverter::CFrameConverter(int nWidth, int nHeight)
    : m_nWidth(nWidth), m_nHeight(nHeight),
      m_scaler(sws_getContext(nWidth, nHeight, AV_PIX_FMT_BGR24, nWidth, nHeight, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr))
{
    if (!m_scaler)
        throw std::bad_alloc();
}

bool CFrameConverter::Convert(const _ZQImage& picture, AVFrame* pFrame)
{
    // The frame is made writable last, so a picture that does not fit leaves it untouched.
    if (picture.nFormat != kZQFormatBGR || picture.nWidth < m_nWidth || picture.nHeight < m_nHeight ||
        !picture.pPixels || av_frame_make_writable(pFrame) < 0)
        return false;
    const uint8_t* const source[] = {picture.pPixels};
    const int stride[] = {int(picture.nPitch)};
    // Reads only the frame's own width and height, while nPitch steps over the full source row: a
    // 321x241 picture fills a 320x240 frame from its first 320 columns and 240 rows.
    return sws_scale(m_scaler.get(), source, stride, 0, m_nHeight, pFrame->data, pFrame->linesize) ==
           m_nHeight;
}
