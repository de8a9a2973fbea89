/*
 * Turns text into a printable form in one pass over its bytes, copying harmless ones and replacing
 * control characters by visible escapes. Bytes are looked at singly, except for the two-byte UTF-8
 * form of the C1 controls.
 */
#include "common/escaped_text.h"

#include <cstdint>
#include <cstdio>

namespace
{

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;
// UTF-8 of U+0080 to U+009F: this lead byte and a second byte below 0xA0.
constexpr uint8_t kC1Lead = 0xC2;
constexpr uint8_t kC1SecondEnd = 0xA0;

void AppendHex(std::string& out, uint8_t byte)
{
    // Room for the backslash, the x, two digits and the terminator.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    out += hex;
}

} // namespace

std::string EscapeControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<uint8_t>(text[i]);
        switch (byte)
        {
        case '\\':
            // Doubled, so a backslash in the input cannot be mistaken for the start of an escape.
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (byte < kFirstPrintable || byte == kDelete)
        {
            AppendHex(out, byte);
            continue;
        }
        if (byte == kC1Lead && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
            static_cast<uint8_t>(text[i + 1]) < kC1SecondEnd)
        {
            AppendHex(out, byte);
            AppendHex(out, static_cast<uint8_t>(text[++i]));
            continue;
        }
        out += text[i];
    }
    return out;
}
