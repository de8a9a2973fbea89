/*
 * Validates UTF-8 by decoding it: IsValidUtf8 steps over ASCII bytes itself, because
 * Utf8SequenceLength returns 0 for them, and advances by the measured length elsewhere.
 */
#include "tools/common/utf8_text.h"

// The lead byte is read before any bounds check, so at must be below text.size().
size_t Utf8SequenceLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t min = 0;
    uint32_t value = 0;
    // C0 and C1 could only start overlong forms, so they end at 0.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        min = 0x80;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        min = 0x800;
        value = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        min = 0x10000;
        value = lead & 0x07;
    }
    else
    {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // E0 80 80 decodes to 0, below min 0x800, and is refused as overlong; ED A0 80 gives 0xD800, a
    // surrogate.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();)
    {
        if (static_cast<uint8_t>(text[at]) < 0x80)
        {
            ++at;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}
