/*
 * Checks that caption text draws with real glyphs, wraps correctly and reports characters that
 * cannot be drawn. The tests compare rendered surfaces pixel by pixel or by size, taking the
 * caption font's own output as the reference. They depend on the fonts installed on the machine:
 * DejaVu Sans at the fixed path, and others that cover the Chinese, Japanese and emoji samples.
 */
#include "render/caption_text.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr SDL_Color kWhite = {255, 255, 255, 255};

// A surface's pixels, row by row.
std::vector<uint32_t> Pixels(SDL_Surface* pSurface)
{
    // Steps by pitch because a row may be padded past its last pixel. A null surface gives an
    // empty list.
    std::vector<uint32_t> pixels;
    for (int y = 0; pSurface != nullptr && y < pSurface->h; ++y)
    {
        const auto* pRow = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pSurface->pixels) +
                                                             static_cast<size_t>(y) * pSurface->pitch);
        pixels.insert(pixels.end(), pRow, pRow + pSurface->w);
    }
    return pixels;
}

} // namespace

TEST(CaptionTextTest, CharactersTheCaptionFontLacksDrawAsGlyphsNotBoxes)
{
    // Declared first so that it is destroyed last, after the fonts and surfaces that depend on the
    // library.
    const CTtfLibrary library;
    ASSERT_TRUE(library.IsStarted());
    CCaptionFonts fonts(kFontPath, 20);
    ASSERT_TRUE(fonts.IsOpen());
    // The caption font alone draws both as the same empty box.
    const CSdlSurfacePtr box(TTF_RenderUTF8_Blended(fonts.Primary(), "\u4e2d", kWhite));
    const CSdlSurfacePtr otherBox(TTF_RenderUTF8_Blended(fonts.Primary(), "\u6587", kWhite));
    ASSERT_TRUE(box && otherBox);
    // Two different characters that give identical pixels show that the font lacks both, which
    // makes this picture a valid reference for the missing-glyph box.
    ASSERT_EQ(Pixels(box.get()), Pixels(otherBox.get()));

    for (const char* text : {"\u4e2d", "\u6587", "\u3053", "\U0001F600"})
    {
        const CSdlSurfacePtr drawn = fonts.Render(text, kWhite, 0);
        ASSERT_TRUE(drawn) << text;
        EXPECT_NE(Pixels(drawn.get()), Pixels(box.get())) << text;
        std::vector<uint32_t> pixels = Pixels(drawn.get());
        // An empty picture would also differ from the box, so more than ten pixels must be over
        // half opaque. The top byte of a pixel is its alpha.
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) > 128; }), 10)
            << text;
    }
    // If another font drew its own box for both characters, they would differ from the reference
    // but not from each other.
    EXPECT_NE(Pixels(fonts.Render("\u4e2d", kWhite, 0).get()),
              Pixels(fonts.Render("\u6587", kWhite, 0).get()));
}

TEST(CaptionTextTest, MixedTextIsOneLineUntilItWrapsAtSpacesOrBetweenCjkCharacters)
{
    const CTtfLibrary library;
    CCaptionFonts fonts(kFontPath, 20);
    ASSERT_TRUE(fonts.IsOpen());
    // A width of 0 turns wrapping off, so only a line feed starts a new line. This height then
    // serves as the unit for counting lines below.
    const CSdlSurfacePtr one = fonts.Render("Hello \u4e16\u754c", kWhite, 0);
    const CSdlSurfacePtr two = fonts.Render("Hello\n\u4e16\u754c", kWhite, 0);
    ASSERT_TRUE(one && two);
    EXPECT_GT(two->h, one->h * 3 / 2);
    EXPECT_LT(two->w, one->w);
    // Wrapped narrower than the whole: more lines, none wider than the width
    // (no word is wider than it here).
    const CSdlSurfacePtr latin = fonts.Render("one two three four five six", kWhite, 80);
    ASSERT_TRUE(latin);
    EXPECT_LE(latin->w, 80);
    EXPECT_GE(latin->h, 3 * one->h);
    // Nine characters without a space: the text can only get down to 60 pixels by breaking between
    // characters.
    const CSdlSurfacePtr cjk =
        fonts.Render("\u4e2d\u6587\u5b57\u5e55\u7684\u6587\u672c\u6362\u884c", kWhite, 60);
    ASSERT_TRUE(cjk);
    EXPECT_LE(cjk->w, 60);
    EXPECT_GE(cjk->h, 2 * one->h);
}

TEST(CaptionTextTest, FindsACharacterNoInstalledFontDraws)
{
    // Zero means that everything can be drawn; spaces and the line feed must not be reported.
    // Otherwise the result is the code point itself, even when drawable characters come before it.
    EXPECT_EQ(FindUndrawableCharacter("Hello \u4e2d\u6587 \u3053\u3093\u306b\u3061\u306f\n\U0001F600"), 0u);
    // A private-use character and an unassigned one.
    EXPECT_EQ(FindUndrawableCharacter("ok \U0010FFFD!"), 0x10FFFDu);
    EXPECT_EQ(FindUndrawableCharacter(""), 0u);
}
