// Owners for the SDL objects the frame player makes: textures, renderers,
// surfaces and fonts are released with their own SDL call, and the font
// library is shut down once per successful start.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <memory>

struct CSdlDeleter
{
    void operator()(SDL_Texture* pTexture) const { SDL_DestroyTexture(pTexture); }
    void operator()(SDL_Renderer* pRenderer) const { SDL_DestroyRenderer(pRenderer); }
    void operator()(SDL_Surface* pSurface) const { SDL_FreeSurface(pSurface); }
    void operator()(TTF_Font* pFont) const { TTF_CloseFont(pFont); }
};

using CSdlTexturePtr = std::unique_ptr<SDL_Texture, CSdlDeleter>;
using CSdlRendererPtr = std::unique_ptr<SDL_Renderer, CSdlDeleter>;
using CSdlSurfacePtr = std::unique_ptr<SDL_Surface, CSdlDeleter>;
using CTtfFontPtr = std::unique_ptr<TTF_Font, CSdlDeleter>;

// SDL_ttf is reference counted: each successful TTF_Init is matched by one
// TTF_Quit when this goes away.
class CTtfLibrary
{
public:
    CTtfLibrary() : m_bStarted(TTF_Init() == 0) {}
    ~CTtfLibrary()
    {
        if (m_bStarted)
            TTF_Quit();
    }
    CTtfLibrary(const CTtfLibrary&) = delete;
    CTtfLibrary& operator=(const CTtfLibrary&) = delete;

    bool IsStarted() const { return m_bStarted; }

private:
    bool m_bStarted;
};
