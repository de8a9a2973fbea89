/*
 * Checks that control characters come out as visible escapes, a backslash comes out doubled and
 * other text, UTF-8 included, passes through unchanged.
 */
#include "common/escaped_text.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(EscapedTextTest, ControlCharactersBecomeEscapesAndTheRestStays)
{
    struct Case
    {
        std::string text;
        std::string shown;
    };
    // The embedded NUL row gives its length, 5, because a std::string built from the bare literal
    // would end at the NUL and lose the x.
    const Case cases[] = {
        {"/tmp/plain name.vxs", "/tmp/plain name.vxs"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"line\nbreak\ttab\rcr", "line\\nbreak\\ttab\\rcr"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        // U+009B, the one-byte CSI, as UTF-8; U+00A0 and other UTF-8 stay.
        {"c1\xc2\x9b"
         "2J",
         "c1\\xC2\\x9B2J"},
        {"nbsp\xc2\xa0 caf\xc3\xa9", "nbsp\xc2\xa0 caf\xc3\xa9"},
        {"lead at end \xc2", "lead at end \xc2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.shown;
}

} // namespace
