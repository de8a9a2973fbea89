// Caption text set in runs of fonts: the caption font where it has the
// glyph, and for each character it lacks the first installed font
// fontconfig offers that has it (colour-only fonts left out), so Chinese,
// Japanese or an emoji draws instead of empty boxes. Lines are wrapped to a
// width at spaces and between CJK characters, and centred.
#pragma once

#include "platform/ui/sdl_owners.h"

#include <map>
#include <string>
#include <vector>

struct _FcFontSet;

class CCaptionFonts
{
public:
    // The caption font from pszPath at nPoints; the fallbacks open at the
    // same size when first needed. SDL_ttf must be started.
    CCaptionFonts(const char* pszPath, int nPoints);
    ~CCaptionFonts();
    CCaptionFonts(const CCaptionFonts&) = delete;
    CCaptionFonts& operator=(const CCaptionFonts&) = delete;

    bool IsOpen() const { return m_primary != nullptr; }
    TTF_Font* Primary() const { return m_primary.get(); }

    // UTF-8 text in colour, wrapped at nWrap pixels (0: only at line
    // breaks), lines centred; null when nothing could be set.
    CSdlSurfacePtr Render(const std::string& text, SDL_Color colour, int nWrap);

private:
    struct Glyph
    {
        char32_t c;
        TTF_Font* pFont;
    };
    TTF_Font* FontFor(char32_t c);
    int Width(const std::vector<Glyph>& glyphs, size_t nBegin, size_t nEnd);
    CSdlSurfacePtr RenderLine(const std::vector<Glyph>& glyphs, size_t nBegin, size_t nEnd, SDL_Color colour);

    int m_nPoints;
    CTtfFontPtr m_primary;
    _FcFontSet* m_pCandidates = nullptr;            // installed fonts, best first; null until needed
    std::map<std::string, CTtfFontPtr> m_fallbacks; // by file and face index
    std::map<char32_t, TTF_Font*> m_chosen;
};

// The first character of the UTF-8 text that no installed font draws (line
// breaks and other control characters aside), or 0 when every one is drawn.
char32_t FindUndrawableCharacter(const std::string& text);
