/*
 * Checks which strings count as web links, and that one which does not is refused by OpenWebLink
 * as well.
 */
#include "platform/ui/web_link.h"

#include <gtest/gtest.h>
#include <string>

TEST(WebLink, OnlyHttpAndHttpsAddressesOfVisibleTextAreWebLinks)
{
    struct Case
    {
        std::string text;
        bool bWeb;
    };
    // The scheme is matched in any letter case and must start the string. Spaces, ";" and "ï" may
    // follow, but control characters, the text-reversing U+202E and the byte 0xFF, which UTF-8
    // never uses, reject the whole address.
    const Case cases[] = {
        {"http://example.org/", true},
        {"https://example.org/a?b=c", true},
        {"HtTpS://example.org/", true},
        {"https://example.org/a b;$(id)", true},
        {"https:", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {" https://example.org/", false},
        {"httpx://example.org/", false},
        {"https://example.org/\nrm -rf", false},
        {"https://example.org/\x7f", false},
        {"https://example.org/\u202Egpj.exe", false},
        {"https://example.org/\xFF", false},
        {"https://exa\u00EFmple.org/", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebLink(c.text), c.bWeb) << c.text;
}

TEST(WebLink, ANonWebLinkIsNotOpened)
{
    EXPECT_FALSE(OpenWebLink("javascript:alert(1)"));
}
