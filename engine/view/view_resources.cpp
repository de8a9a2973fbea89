#include "engine/view/view_resources.h"

#include <SDL_opengl.h>
#include <cstdint>
#include <cstring>

namespace
{

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontPoints = 12;

bool IsHeadlessVideo()
{
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    return pszDriver != nullptr &&
           (std::strcmp(pszDriver, "offscreen") == 0 || std::strcmp(pszDriver, "dummy") == 0);
}

// Mesa's rasterisers that run on the CPU: drawing through them costs several
// times what SDL's own software renderer does for the same frames.
constexpr const char* kSoftwareGlRenderers[] = {"llvmpipe", "softpipe", "swrast"};

// True when pRenderer draws through OpenGL and the GL_RENDERER string of its
// context names a CPU rasteriser.
bool IsSoftwareGl(SDL_Renderer* pRenderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(pRenderer, &info) != 0 || info.name == nullptr ||
        std::strncmp(info.name, "opengl", std::strlen("opengl")) != 0 ||
        SDL_GL_GetCurrentContext() == nullptr)
        return false;
    using GlGetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto pfnGetString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* pszName = pfnGetString != nullptr ? pfnGetString(GL_RENDERER) : nullptr;
    if (pszName == nullptr)
        return false;
    const char* pszRenderer = reinterpret_cast<const char*>(pszName);
    for (const char* pszSoftware : kSoftwareGlRenderers)
    {
        if (std::strstr(pszRenderer, pszSoftware) != nullptr)
            return true;
    }
    return false;
}

// SDL's software renderer, drawing into the window's own surface rather
// than through a GPU texture.
CSdlRendererPtr CreateSoftwareRenderer(SDL_Window* pWindow)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return CSdlRendererPtr(SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_SOFTWARE));
}

// Nothing is seen on a headless video driver: draw in software there and
// load no GPU driver. Elsewhere SDL's choice, unless that is OpenGL on a CPU
// rasteriser and no renderer was asked for by name.
CSdlRendererPtr CreateRenderer(SDL_Window* pWindow)
{
    if (IsHeadlessVideo())
        return CreateSoftwareRenderer(pWindow);
    CSdlRendererPtr renderer(SDL_CreateRenderer(pWindow, -1, 0));
    if (renderer != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && IsSoftwareGl(renderer.get()))
    {
        renderer.reset();
        renderer = CreateSoftwareRenderer(pWindow);
    }
    return renderer;
}

} // namespace

void CViewText::Update(SDL_Renderer* pRenderer, TTF_Font* pFont, const std::string& text, SDL_Color color)
{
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
        pView->ownedRenderer = CreateRenderer(pWindow);
        pView->pRenderer = pView->ownedRenderer.get();
    }
    if (pView->pRenderer == nullptr)
        return nullptr;
    if (pView->ttf.IsStarted())
        pView->font.reset(TTF_OpenFont(kFontPath, kFontPoints));
    return pView;
}

bool IsCanvasUsable(const _ZQImage* pCanvas)
{
    return pCanvas != nullptr && pCanvas->pPixels != nullptr && pCanvas->nFormat == kZQFormatBGR &&
           pCanvas->nBytesPerPixel == 3 && pCanvas->nWidth > 0 && pCanvas->nHeight > 0 &&
           static_cast<uint64_t>(pCanvas->nPitch) >= static_cast<uint64_t>(pCanvas->nWidth) * 3 &&
           pCanvas->nPitch <= static_cast<uint32_t>(INT32_MAX);
}

void UploadCanvas(CViewResources& view, const _ZQImage* pCanvas, const _ZQImage* pFrame)
{
    if (!IsCanvasUsable(pCanvas))
        return;
    const bool bFrame = pFrame != nullptr && pFrame->pPixels != nullptr && pFrame->nFormat == kZQFormatBGRA &&
                        pFrame->nWidth == pCanvas->nWidth && pFrame->nHeight == pCanvas->nHeight &&
                        pFrame->nPitch <= static_cast<uint32_t>(INT32_MAX);
    const _ZQImage* pPicture = bFrame ? pFrame : pCanvas;
    const uint32_t nFormat = bFrame ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_BGR24;
    if (view.canvas == nullptr || view.nCanvasWidth != pPicture->nWidth ||
        view.nCanvasHeight != pPicture->nHeight || view.nCanvasFormat != nFormat)
    {
        view.canvas.reset(SDL_CreateTexture(view.pRenderer, nFormat, SDL_TEXTUREACCESS_STREAMING,
                                            pPicture->nWidth, pPicture->nHeight));
        // The frame's colours are already over black: copied, not blended.
        if (view.canvas != nullptr)
            SDL_SetTextureBlendMode(view.canvas.get(), SDL_BLENDMODE_NONE);
        view.nCanvasWidth = view.canvas != nullptr ? pPicture->nWidth : 0;
        view.nCanvasHeight = view.canvas != nullptr ? pPicture->nHeight : 0;
        view.nCanvasFormat = view.canvas != nullptr ? nFormat : 0;
    }
    if (view.canvas != nullptr)
        SDL_UpdateTexture(view.canvas.get(), nullptr, pPicture->pPixels, static_cast<int>(pPicture->nPitch));
}
