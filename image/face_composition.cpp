/*
 * Builds a BGRA face from a foreground and a mask, and flattens pictures onto a 24-bit canvas.
 * Each entry point first checks format, size and pitch, so the pixel loops can index without
 * further tests. Composition precomputes byte offsets for every canvas column and row of each
 * layer, then for each pixel starts from black, replaces it with the background and blends the
 * face on top. A frame of the canvas's size skips the tables and is copied directly.
 */
#include "image/face_composition.h"

#include <cstdint>
#include <vector>

namespace
{

constexpr uint32_t kBgraBytes = 4;
constexpr uint32_t kBgrBytes = 3;
constexpr int kAlphaByte = 3;

// A picture whose pixel buffer can be addressed row by row through nPitch.
bool HasGeometry(const _ZQImage* pImage)
{
    if (pImage == nullptr || pImage->pPixels == nullptr || pImage->nWidth <= 0 || pImage->nHeight <= 0 ||
        pImage->nBytesPerPixel == 0)
        return false;
    // Multiplied in 64 bits so that a large width cannot wrap. A pitch above the product means
    // padded rows, which is allowed.
    return static_cast<uint64_t>(pImage->nPitch) >=
           static_cast<uint64_t>(pImage->nWidth) * pImage->nBytesPerPixel;
}

bool IsDrawable(const _ZQImage* pImage, int nFormat, uint32_t nBytes)
{
    return HasGeometry(pImage) && pImage->nFormat == nFormat && pImage->nBytesPerPixel == nBytes;
}

// Index 23 in a picture 10 pixels wide is row 2, column 3. Going through nPitch steps over any row
// padding.
BYTE* PixelAt(const _ZQImage* pImage, uint64_t nIndex)
{
    const uint64_t nWidth = static_cast<uint64_t>(pImage->nWidth);
    return pImage->pPixels + (nIndex / nWidth) * pImage->nPitch + (nIndex % nWidth) * pImage->nBytesPerPixel;
}

uint64_t PixelCount(const _ZQImage* pImage)
{
    return static_cast<uint64_t>(pImage->nWidth) * static_cast<uint64_t>(pImage->nHeight);
}

void SetAlpha(_ZQImage* pFace, const _ZQImage* pMask)
{
    const uint64_t nFacePixels = PixelCount(pFace);
    const uint64_t nMaskPixels = HasGeometry(pMask) ? PixelCount(pMask) : 0;
    // Pixels are paired by running index, not by position, and the mask is not scaled: with a face
    // 4 wide and a mask 2 wide, face pixel 4 (row 1) reads mask pixel 4 (row 2). A null mask
    // counts 0 pixels, so every alpha becomes 0.
    for (uint64_t i = 0; i < nFacePixels; ++i)
        PixelAt(pFace, i)[kAlphaByte] = i < nMaskPixels ? PixelAt(pMask, i)[0] : 0;
}

// Byte offset of each canvas column (or row) in a source picture stretched
// over nTarget positions with nearest-neighbour sampling.
std::vector<uint64_t> StretchOffsets(int nTarget, int nSource, uint64_t nStep)
{
    std::vector<uint64_t> offsets(static_cast<size_t>(nTarget));
    // The product is formed before the division: 4 source pixels over 8 positions with step 4 put
    // position 5 at pixel 2, offset 8. As i stays below nTarget, the result stays inside the
    // source.
    for (int i = 0; i < nTarget; ++i)
        offsets[static_cast<size_t>(i)] = static_cast<uint64_t>(i) * static_cast<uint64_t>(nSource) /
                                          static_cast<uint64_t>(nTarget) * nStep;
    return offsets;
}

struct StretchedLayer
{
    const _ZQImage* pImage = nullptr;
    std::vector<uint64_t> columns;
    std::vector<uint64_t> rows;

    // A null source leaves both tables empty, so At may be called only after pImage has been
    // tested.
    StretchedLayer(const _ZQImage* pSource, const _ZQImage* pCanvas) : pImage(pSource)
    {
        if (pImage == nullptr)
            return;
        columns = StretchOffsets(pCanvas->nWidth, pImage->nWidth, pImage->nBytesPerPixel);
        rows = StretchOffsets(pCanvas->nHeight, pImage->nHeight, pImage->nPitch);
    }

    const BYTE* At(int x, int y) const
    {
        return pImage->pPixels + rows[static_cast<size_t>(y)] + columns[static_cast<size_t>(x)];
    }
};

BYTE Blend(BYTE nFront, BYTE nBack, BYTE nAlpha)
{
    // Adding 127 rounds to nearest. Front 200 over back 100 at alpha 128 gives 38427 / 255 = 150;
    // alpha 255 returns the front exactly and alpha 0 the back.
    return static_cast<BYTE>((nFront * nAlpha + nBack * (255 - nAlpha) + 127) / 255);
}

} // namespace

bool ComposeFacePicture(const _ZQImage* pForeground, const _ZQImage* pMask, _ZQImage* pFace)
{
    if (pForeground == nullptr || pForeground->pPixels == nullptr || pFace == nullptr)
        return false;
    if (!ImageCopy(pFace, pForeground))
        return false;
    if (pFace->nFormat != kZQFormatBGRA && !ImageConvert(pFace, kZQFormatBGRA, nullptr))
    {
        ImageFree(pFace);
        return false;
    }
    // SetAlpha writes byte 3 of every pixel, so the layout is confirmed before it runs.
    if (!IsDrawable(pFace, kZQFormatBGRA, kBgraBytes))
    {
        ImageFree(pFace);
        return false;
    }
    if (pMask != nullptr && pMask->pPixels != nullptr)
        SetAlpha(pFace, pMask);
    else if (pForeground->nFormat != kZQFormatBGRA)
        SetAlpha(pFace, nullptr);
    return true;
}

bool ComposeCanvas(const _ZQImage* pFace, const _ZQImage* pBackground, _ZQImage* pCanvas)
{
    if (!IsDrawable(pCanvas, kZQFormatBGR, kBgrBytes))
        return false;
    // Both formats keep their colour in the first three bytes, so one loop serves them and a
    // background's own alpha is ignored. Any other picture counts as absent.
    const bool bBackground = IsDrawable(pBackground, kZQFormatBGRA, kBgraBytes) ||
                             IsDrawable(pBackground, kZQFormatBGR, kBgrBytes);
    const StretchedLayer back(bBackground ? pBackground : nullptr, pCanvas);
    const StretchedLayer face(IsDrawable(pFace, kZQFormatBGRA, kBgraBytes) ? pFace : nullptr, pCanvas);

    for (int y = 0; y < pCanvas->nHeight; ++y)
    {
        BYTE* pOut = pCanvas->pPixels + static_cast<uint64_t>(y) * pCanvas->nPitch;
        for (int x = 0; x < pCanvas->nWidth; ++x, pOut += kBgrBytes)
        {
            BYTE base[kBgrBytes] = {0, 0, 0};
            if (back.pImage != nullptr)
            {
                const BYTE* pBack = back.At(x, y);
                base[0] = pBack[0];
                base[1] = pBack[1];
                base[2] = pBack[2];
            }
            if (face.pImage != nullptr)
            {
                const BYTE* pFront = face.At(x, y);
                for (uint32_t c = 0; c < kBgrBytes; ++c)
                    base[c] = Blend(pFront[c], base[c], pFront[kAlphaByte]);
            }
            pOut[0] = base[0];
            pOut[1] = base[1];
            pOut[2] = base[2];
        }
    }
    return true;
}

bool FrameToCanvas(const _ZQImage* pFrame, _ZQImage* pCanvas)
{
    if (!IsDrawable(pFrame, kZQFormatBGRA, kBgraBytes) || !IsDrawable(pCanvas, kZQFormatBGR, kBgrBytes))
        return false;
    // The frame goes in as the background, not as the face: its colours are already multiplied by
    // alpha, and blending would apply the alpha twice.
    if (pFrame->nWidth != pCanvas->nWidth || pFrame->nHeight != pCanvas->nHeight)
        return ComposeCanvas(nullptr, pFrame, pCanvas);
    for (int y = 0; y < pCanvas->nHeight; ++y)
    {
        const BYTE* pIn = pFrame->pPixels + static_cast<uint64_t>(y) * pFrame->nPitch;
        BYTE* pOut = pCanvas->pPixels + static_cast<uint64_t>(y) * pCanvas->nPitch;
        for (int x = 0; x < pCanvas->nWidth; ++x, pIn += kBgraBytes, pOut += kBgrBytes)
        {
            pOut[0] = pIn[0];
            pOut[1] = pIn[1];
            pOut[2] = pIn[2];
        }
    }
    return true;
}
