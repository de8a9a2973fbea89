// The SDL objects of the frame player's view on one window: the renderer
// (made here, or borrowed when someone else already made one on the
// window), the bar's font, the canvas texture and the cached text textures.
// Members are declared so that textures and the font go before the renderer
// and the font library.
#pragma once

#include "image/zq_image.h"
#include "platform/ui/sdl_owners.h"

#include <cstdint>
#include <memory>
#include <string>

// A line of text kept as a texture until the text changes.
class CViewText
{
public:
    // Renders text when it differs from the cached one; the texture is empty
    // for an empty text or without a font.
    void Update(SDL_Renderer* pRenderer, TTF_Font* pFont, const std::string& text, SDL_Color color);
    SDL_Texture* GetTexture() const { return m_texture.get(); }

private:
    std::string m_strText;
    CSdlTexturePtr m_texture;
};

struct CViewResources
{
    CSdlRendererPtr ownedRenderer;
    SDL_Renderer* pRenderer = nullptr;
    CTtfLibrary ttf;
    CTtfFontPtr font;
    CSdlTexturePtr canvas;
    int nCanvasWidth = 0;
    int nCanvasHeight = 0;
    uint32_t nCanvasFormat = 0; // the texture's SDL pixel format
    CViewText timeText;
    CViewText volumeText;
    CViewText tipText;
    CViewText hoverText; // the time under the pointer on the bar
};

// The view on pWindow, or null when no renderer could be made.
std::unique_ptr<CViewResources> CreateViewResources(SDL_Window* pWindow);

// A canvas the view can show: 24-bit BGR with a sane pitch.
bool IsCanvasUsable(const _ZQImage* pCanvas);

// Copies the picture into the view's canvas texture, remaking the texture
// when the size changed: the player's 32-bit frame itself when given and
// of the canvas's size (its alpha ignored, as the canvas's copy does), else
// the canvas. The texture is left as it was for an unusable canvas.
void UploadCanvas(CViewResources& view, const _ZQImage* pCanvas, const _ZQImage* pFrame);
