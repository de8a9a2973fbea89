/*
 * Composes a face picture over an optional background into a 32-bit BGRA image. Prepare reads both
 * sources once into a FrameModel, and Render only reads that model, so Prepare has to succeed
 * first. The output takes its size from the face, and CoverPlane fits the background to it.
 */
#include "engine/frame_renderer.h"

#include "image/pixel_blend.h"
#include "image/pixel_plane.h"

#include <cstring>

// Everything Render reads, made by Prepare and never changed afterwards.
struct FrameModel
{
    int nWidth = 0;
    int nHeight = 0;
    PixelPlane face;       // premultiplied
    PixelPlane background; // premultiplied, frame-sized; empty when absent
};

CFrameRenderer::CFrameRenderer() = default;
CFrameRenderer::~CFrameRenderer() = default;

bool CFrameRenderer::Prepare(const FrameSources& sources)
{
    // Dropping the old model first means a failed Prepare leaves the renderer unprepared, with
    // Width and Height at 0.
    m_model.reset();
    auto model = std::make_unique<FrameModel>();
    if (!ReadPixelPlane(sources.pFace, &model->face))
        return false;
    PremultiplyPlane(&model->face);
    model->nWidth = model->face.nWidth;
    model->nHeight = model->face.nHeight;

    PixelPlane background;
    // An unreadable background is no error: the plane stays empty and Render starts from
    // transparent rows.
    if (ReadPixelPlane(sources.pBackground, &background))
    {
        // The background is the backdrop: whatever alpha it carries, it
        // hides what is behind the frame.
        for (uint32_t& nPixel : background.pixels)
            nPixel |= 0xFF000000u;
        model->background = CoverPlane(background, model->nWidth, model->nHeight);
    }
    // Stored last, so m_model is either null or complete.
    m_model = std::move(model);
    return true;
}

bool CFrameRenderer::IsPrepared() const
{
    return m_model != nullptr;
}

int CFrameRenderer::Width() const
{
    return m_model ? m_model->nWidth : 0;
}

int CFrameRenderer::Height() const
{
    return m_model ? m_model->nHeight : 0;
}

uint32_t CFrameRenderer::KeyedLengthMs() const
{
    return 0;
}

bool CFrameRenderer::Render(uint32_t nTimeMs, _ZQImage* pOut) const
{
    (void)nTimeMs;
    if (!m_model || pOut == nullptr)
        return false;
    const FrameModel& model = *m_model;
    // An image that already has the right size and format keeps its pixels' memory, which saves an
    // allocation per frame.
    const bool bReuse = pOut->nWidth == model.nWidth && pOut->nHeight == model.nHeight &&
                        pOut->nFormat == kZQFormatBGRA && pOut->pPixels != nullptr;
    if (!bReuse && !ImageAlloc(pOut, model.nWidth, model.nHeight, kZQFormatBGRA))
        return false;
    for (int y = 0; y < model.nHeight; ++y)
    {
        auto* pRow = reinterpret_cast<uint32_t*>(pOut->pPixels + static_cast<size_t>(y) * pOut->nPitch);
        // The planes are packed while the output steps by its own pitch: at width 100, row 2
        // starts at plane pixel 200.
        const size_t nFirst = static_cast<size_t>(y) * static_cast<size_t>(model.nWidth);
        if (model.background.Empty())
            std::memset(pRow, 0, static_cast<size_t>(model.nWidth) * sizeof(uint32_t));
        else
            std::memcpy(pRow, model.background.pixels.data() + nFirst,
                        static_cast<size_t>(model.nWidth) * sizeof(uint32_t));
        // The row already holds the backdrop, so the face is blended over it in place.
        for (int x = 0; x < model.nWidth; ++x)
            pRow[x] = BlendOver(model.face.pixels[nFirst + static_cast<size_t>(x)], pRow[x]);
    }
    return true;
}
