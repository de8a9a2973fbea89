/*
 * Turns UTF-8 text into one transparent ARGB surface with SDL_ttf, using installed fonts found
 * through fontconfig for characters the primary font lacks. Render decodes the text, gives each
 * code point a font through FontFor, chooses line breaks by measured width, draws each line with
 * RenderLine and stacks the lines centred. Measuring and drawing split a line into font runs with
 * the same helper, so both see the same pieces. FontFor keeps the fonts it opens and its choice
 * per character in the object, so later calls reuse them. FindUndrawableCharacter works without
 * such an object and only consults fontconfig's list.
 */
#include "render/caption_text.h"

#include <algorithm>
#include <fontconfig/fontconfig.h>

namespace
{

constexpr char32_t kReplacement = 0xFFFD;
// From here up, a line may break between any two characters (CJK and the
// scripts after it have no spaces between words).
constexpr char32_t kFirstBreakAnywhere = 0x2E80;

// UTF-8 as code points; a byte that does not start a valid sequence is
// U+FFFD.
std::u32string DecodeUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length; 0 marks a continuation byte or a
        // value that cannot lead. C3 A9 has length 2 and starts with c = 3, then (3 << 6) | 0x29
        // gives U+00E9.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is rejected here, which also keeps text[i + k]
        // in range.
        bool bValid = length != 0 && i + length <= text.size();
        for (size_t k = 1; bValid && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            bValid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(bValid ? c : kReplacement);
        // After a failure only one byte is skipped, so a good character right behind it survives:
        // E2 41 gives U+FFFD, then 'A'.
        i += bValid ? length : 1;
    }
    return out;
}

// The way back from DecodeUtf8, needed because SDL_ttf is handed each run as UTF-8. U+20AC becomes
// E2 82 AC.
void AppendUtf8(char32_t c, std::string* pOut)
{
    if (c < 0x80)
        pOut->push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        pOut->push_back(static_cast<char>(0xC0 | (c >> 6)));
        pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        pOut->push_back(static_cast<char>(0xE0 | (c >> 12)));
        pOut->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        pOut->push_back(static_cast<char>(0xF0 | (c >> 18)));
        pOut->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        pOut->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// fontconfig started once, on first use, and its configuration freed when
// the program ends, after everything that used it.
class CFontconfigLibrary
{
public:
    CFontconfigLibrary() : m_bStarted(FcInit() == FcTrue) {}
    ~CFontconfigLibrary()
    {
        if (m_bStarted)
            FcFini();
    }
    CFontconfigLibrary(const CFontconfigLibrary&) = delete;
    CFontconfigLibrary& operator=(const CFontconfigLibrary&) = delete;

    bool IsStarted() const { return m_bStarted; }

private:
    bool m_bStarted;
};

bool FontconfigStarted()
{
    // Built on the first call, and only once even with several threads; a failed start is
    // remembered and not tried again.
    static const CFontconfigLibrary library;
    return library.IsStarted();
}

// The installed scalable fonts, best first for sans-serif text.
FcFontSet* SortedFonts()
{
    if (!FontconfigStarted())
        return nullptr;
    FcPattern* pPattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pPattern == nullptr)
        return nullptr;
    FcPatternAddBool(pPattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the sort, which expects a pattern completed by the
    // configuration's rules and the defaults.
    FcConfigSubstitute(nullptr, pPattern, FcMatchPattern);
    FcDefaultSubstitute(pPattern);
    FcResult result = FcResultNoMatch;
    // FcFalse keeps fonts that add no new characters. FontWith passes over colour fonts, so a
    // later font with the same coverage may be the one needed. The caller destroys the set, which
    // may be null.
    FcFontSet* pFonts = FcFontSort(nullptr, pPattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pPattern);
    return pFonts;
}

// The first font of the set that has c and is not colour only; null for
// none.
FcPattern* FontWith(FcFontSet* pFonts, char32_t c)
{
    // A null set counts as having no fonts, so callers need not check SortedFonts.
    for (int i = 0; pFonts != nullptr && i < pFonts->nfont; ++i)
    {
        FcPattern* pFont = pFonts->fonts[i];
        FcCharSet* pChars = nullptr;
        FcBool bColour = FcFalse;
        if (FcPatternGetBool(pFont, FC_COLOR, 0, &bColour) == FcResultMatch && bColour == FcTrue)
            continue;
        if (FcPatternGetCharSet(pFont, FC_CHARSET, 0, &pChars) == FcResultMatch &&
            FcCharSetHasChar(pChars, c) == FcTrue)
            return pFont;
    }
    return nullptr;
}

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

CCaptionFonts::CCaptionFonts(const char* pszPath, int nPoints)
    : m_nPoints(nPoints), m_primary(TTF_OpenFont(pszPath, nPoints))
{
}

CCaptionFonts::~CCaptionFonts()
{
    if (m_pCandidates != nullptr)
        FcFontSetDestroy(m_pCandidates);
}

TTF_Font* CCaptionFonts::FontFor(char32_t c)
{
    // Control characters stay with the primary font, so a newline never starts a search through
    // the installed fonts.
    if (IsControl(c) || TTF_GlyphIsProvided32(m_primary.get(), c) != 0)
        return m_primary.get();
    if (const auto found = m_chosen.find(c); found != m_chosen.end())
        return found->second;
    // Loaded only when a character is missing from the primary font.
    if (m_pCandidates == nullptr)
        m_pCandidates = SortedFonts();
    // Stays the primary font when no candidate has the character or its file does not open. That
    // outcome is stored too, so the search is not repeated for this character.
    TTF_Font* pChosen = m_primary.get();
    FcChar8* pszFile = nullptr;
    int nIndex = 0;
    if (FcPattern* pFont = FontWith(m_pCandidates, c);
        pFont != nullptr && FcPatternGetString(pFont, FC_FILE, 0, &pszFile) == FcResultMatch)
    {
        FcPatternGetInteger(pFont, FC_INDEX, 0, &nIndex);
        // One collection file can hold several faces, so the face index is part of the key.
        const std::string key =
            reinterpret_cast<const char*>(pszFile) + std::string(":") + std::to_string(nIndex);
        // The map owns the font; m_chosen and the glyphs hold plain pointers to it, so an opened
        // entry must stay as long as they are used.
        CTtfFontPtr& font = m_fallbacks[key];
        if (!font)
            font.reset(TTF_OpenFontIndex(reinterpret_cast<const char*>(pszFile), m_nPoints, nIndex));
        if (font && TTF_GlyphIsProvided32(font.get(), c) != 0)
            pChosen = font.get();
    }
    m_chosen[c] = pChosen;
    return pChosen;
}

// Calls use(font, text) for each run of glyphs [nBegin, nEnd) that share
// one font, in order: runs are measured and set whole, so kerning and
// shaping inside a run are the font's own.
namespace
{

// Fonts A A B A give three runs. The inner loop takes at least glyph i, so the outer one moves on;
// an empty range makes no call.
template <typename Glyphs, typename Use>
void ForEachFontRun(const Glyphs& glyphs, size_t nBegin, size_t nEnd, Use use)
{
    for (size_t i = nBegin; i < nEnd;)
    {
        std::string run;
        size_t k = i;
        for (; k < nEnd && glyphs[k].pFont == glyphs[i].pFont; ++k)
            AppendUtf8(glyphs[k].c, &run);
        use(glyphs[i].pFont, run);
        i = k;
    }
}

} // namespace

// The width of glyphs [nBegin, nEnd), each run of one font measured whole.
int CCaptionFonts::Width(const std::vector<Glyph>& glyphs, size_t nBegin, size_t nEnd)
{
    int nWidth = 0;
    ForEachFontRun(glyphs, nBegin, nEnd,
                   [&nWidth](TTF_Font* pFont, const std::string& run)
                   {
                       int w = 0;
                       int h = 0;
                       if (TTF_SizeUTF8(pFont, run.c_str(), &w, &h) == 0)
                           nWidth += w;
                   });
    return nWidth;
}

// One line: each run rendered in its font and set side by side on a
// common baseline.
CSdlSurfacePtr CCaptionFonts::RenderLine(const std::vector<Glyph>& glyphs, size_t nBegin, size_t nEnd,
                                         SDL_Color colour)
{
    struct Run
    {
        CSdlSurfacePtr surface;
        // Kept per run because the common baseline is known only after the tallest run has been
        // seen.
        int nAscent;
    };
    std::vector<Run> runs;
    int nAscent = TTF_FontAscent(m_primary.get());
    // SDL_ttf gives the descent as a negative number. Starting from the primary font's values
    // gives empty lines and lines wholly in a fallback font at least its height.
    int nDescent = -TTF_FontDescent(m_primary.get());
    int nWidth = 0;
    ForEachFontRun(glyphs, nBegin, nEnd,
                   [&](TTF_Font* pFont, const std::string& run)
                   {
                       CSdlSurfacePtr surface(TTF_RenderUTF8_Blended(pFont, run.c_str(), colour));
                       if (!surface)
                           return;
                       nAscent = std::max(nAscent, TTF_FontAscent(pFont));
                       nDescent = std::max(nDescent, -TTF_FontDescent(pFont));
                       nWidth += surface->w;
                       runs.push_back({std::move(surface), TTF_FontAscent(pFont)});
                   });
    const int nHeight = std::max(nAscent + nDescent, TTF_FontLineSkip(m_primary.get()));
    CSdlSurfacePtr line(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(nWidth, 1), nHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!line)
        return line;
    SDL_FillRect(line.get(), nullptr, 0);
    int nX = 0;
    for (Run& run : runs)
    {
        // Copies colour and alpha unchanged. Blending onto clear pixels would already scale the
        // colour by alpha, and TextPlane premultiplies the finished text later.
        SDL_SetSurfaceBlendMode(run.surface.get(), SDL_BLENDMODE_NONE);
        // With a primary ascent of 15 and a fallback ascent of 18, the primary run starts 3 rows
        // down and the baselines meet.
        SDL_Rect target{nX, nAscent - run.nAscent, run.surface->w, run.surface->h};
        SDL_BlitSurface(run.surface.get(), nullptr, line.get(), &target);
        nX += run.surface->w;
    }
    return line;
}

// With nWrap 0 or less, lines break only at '\n'. The result is null when the primary font is not
// open or a surface cannot be made.
CSdlSurfacePtr CCaptionFonts::Render(const std::string& text, SDL_Color colour, int nWrap)
{
    if (!m_primary)
        return nullptr;
    std::vector<Glyph> glyphs;
    for (const char32_t c : DecodeUtf8(text))
        if (c != '\r')
            glyphs.push_back({c, FontFor(c)});

    // Lines: [begin, end) of glyphs, broken at '\n' and where the next
    // piece would pass the width.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t nLineStart = 0;
    size_t nLastBreak = 0; // a break opportunity after this many glyphs; 0: none yet
    // Runs one step past the end so the last line is closed by the same branch. Empty text gives
    // one empty line, and a final '\n' adds one.
    for (size_t i = 0; i <= glyphs.size(); ++i)
    {
        if (i == glyphs.size() || glyphs[i].c == '\n')
        {
            lines.push_back({nLineStart, i});
            nLineStart = i + 1;
            nLastBreak = 0;
            continue;
        }
        const char32_t c = glyphs[i].c;
        // At 10 pixels a glyph and nWrap 60, "aa bb cc" reaches 70 at the first c and breaks after
        // the second space. A piece with no break opportunity runs past the width instead of being
        // split.
        if (nWrap > 0 && i > nLineStart && Width(glyphs, nLineStart, i + 1) > nWrap &&
            nLastBreak > nLineStart)
        {
            lines.push_back({nLineStart, nLastBreak});
            nLineStart = nLastBreak;
            while (nLineStart < i && glyphs[nLineStart].c == ' ')
                ++nLineStart;
            nLastBreak = 0;
        }
        // Recorded after the width check, so a break behind glyph i serves only the glyphs that
        // follow it.
        if (c == ' ')
            nLastBreak = i + 1;
        else if (c >= kFirstBreakAnywhere ||
                 (i + 1 < glyphs.size() && glyphs[i + 1].c >= kFirstBreakAnywhere))
            nLastBreak = i + 1;
    }

    std::vector<CSdlSurfacePtr> rendered;
    int nWidth = 1;
    int nHeight = 0;
    for (auto [nBegin, nEnd] : lines)
    {
        // Trailing spaces would count in the width and push the centred line to the left.
        while (nEnd > nBegin && glyphs[nEnd - 1].c == ' ')
            --nEnd;
        CSdlSurfacePtr line = RenderLine(glyphs, nBegin, nEnd, colour);
        if (!line)
            return nullptr;
        nWidth = std::max(nWidth, nBegin == nEnd ? 1 : line->w);
        nHeight += line->h;
        if (nBegin == nEnd)
            SDL_FillRect(line.get(), nullptr, 0);
        rendered.push_back(std::move(line));
    }
    CSdlSurfacePtr out(
        SDL_CreateRGBSurfaceWithFormat(0, nWidth, std::max(nHeight, 1), 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out)
        return out;
    SDL_FillRect(out.get(), nullptr, 0);
    int nY = 0;
    for (CSdlSurfacePtr& line : rendered)
    {
        SDL_SetSurfaceBlendMode(line.get(), SDL_BLENDMODE_NONE);
        // Lines of 100 and 60 pixels give a 100 pixel picture with the shorter line starting at
        // 20.
        SDL_Rect target{(nWidth - line->w) / 2, nY, line->w, line->h};
        SDL_BlitSurface(line.get(), nullptr, out.get(), &target);
        nY += line->h;
    }
    return out;
}

// Returns the first character that no installed non-colour font has, or 0 for none; 0 is
// unambiguous because control characters, NUL included, are skipped. If no font list can be had,
// the first other character is returned.
char32_t FindUndrawableCharacter(const std::string& text)
{
    FcFontSet* pFonts = nullptr;
    char32_t missing = 0;
    for (const char32_t c : DecodeUtf8(text))
    {
        if (IsControl(c))
            continue;
        if (pFonts == nullptr)
            pFonts = SortedFonts();
        if (FontWith(pFonts, c) == nullptr)
        {
            missing = c;
            break;
        }
    }
    if (pFonts != nullptr)
        FcFontSetDestroy(pFonts);
    return missing;
}
