/*
 * Creates what a view draws with and turns text and player canvases into textures.
 * CreateViewResources comes first: it finds or makes the renderer and opens the font, failing only
 * without a renderer. CViewText::Update and UploadCanvas then keep textures between frames and
 * remake them only when the text or the canvas size changes.
 */
#include "engine/view_resources.h"

#include <cstdint>
#include <cstring>

namespace
{

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontPoints = 12;

bool IsHeadlessVideo()
{
    // SDL returns null while no video driver is initialised; that counts as not headless.
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    return pszDriver != nullptr &&
           (std::strcmp(pszDriver, "offscreen") == 0 || std::strcmp(pszDriver, "dummy") == 0);
}

} // namespace

void CViewText::Update(SDL_Renderer* pRenderer, TTF_Font* pFont, const std::string& text, SDL_Color color)
{
    // Only the string is compared, so the same text in another colour keeps its old texture. A
    // failed render leaves no texture and is tried again on the next call.
    if (m_texture != nullptr && m_strText == text)
        return;
    m_texture.reset();
    m_strText = text;
    if (pFont == nullptr || text.empty())
        return;
    const CSdlSurfacePtr surface(TTF_RenderUTF8_Blended(pFont, text.c_str(), color));
    if (surface != nullptr)
        m_texture.reset(SDL_CreateTextureFromSurface(pRenderer, surface.get()));
}

std::unique_ptr<CViewResources> CreateViewResources(SDL_Window* pWindow)
{
    auto pView = std::make_unique<CViewResources>();
    // A renderer someone else made on the window is used, not destroyed.
    pView->pRenderer = SDL_GetRenderer(pWindow);
    if (pView->pRenderer == nullptr)
    {
        // Nothing is seen on a headless video driver: draw in software there
        // and load no GPU driver, for the window's surface either.
        const bool bHeadless = IsHeadlessVideo();
        // The hint has to be set before the renderer is created to have an effect on it.
        if (bHeadless)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        pView->ownedRenderer.reset(SDL_CreateRenderer(pWindow, -1, bHeadless ? SDL_RENDERER_SOFTWARE : 0));
        pView->pRenderer = pView->ownedRenderer.get();
    }
    if (pView->pRenderer == nullptr)
        return nullptr;
    // A font that fails to open leaves a null pointer, which Update accepts by making no texture.
    if (pView->ttf.IsStarted())
        pView->font.reset(TTF_OpenFont(kFontPath, kFontPoints));
    return pView;
}

bool IsCanvasUsable(const _ZQImage* pCanvas)
{
    // A row needs at least three bytes a pixel, so a width of 100 needs a pitch of 300 or more.
    // The upper limit is there because SDL takes the pitch as an int.
    return pCanvas != nullptr && pCanvas->pPixels != nullptr && pCanvas->nFormat == kZQFormatBGR &&
           pCanvas->nBytesPerPixel == 3 && pCanvas->nWidth > 0 && pCanvas->nHeight > 0 &&
           static_cast<uint64_t>(pCanvas->nPitch) >= static_cast<uint64_t>(pCanvas->nWidth) * 3 &&
           pCanvas->nPitch <= static_cast<uint32_t>(INT32_MAX);
}

void UploadCanvas(CViewResources& view, const _ZQImage* pCanvas)
{
    if (!IsCanvasUsable(pCanvas))
        return;
    if (view.canvas == nullptr || view.nCanvasWidth != pCanvas->nWidth || view.nCanvasHeight != pCanvas->nHeight)
    {
        view.canvas.reset(SDL_CreateTexture(view.pRenderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                                            pCanvas->nWidth, pCanvas->nHeight));
        // A failed creation records 0 x 0, so no stale size is left for the layout.
        view.nCanvasWidth = view.canvas != nullptr ? pCanvas->nWidth : 0;
        view.nCanvasHeight = view.canvas != nullptr ? pCanvas->nHeight : 0;
    }
    if (view.canvas != nullptr)
        SDL_UpdateTexture(view.canvas.get(), nullptr, pCanvas->pPixels, static_cast<int>(pCanvas->nPitch));
}
