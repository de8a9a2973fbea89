// UTF-8 as RFC 3629 defines it: sequences of one to four bytes for code
// points up to U+10FFFF, no overlong forms, no surrogates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Length of the valid multi-byte UTF-8 sequence at text[at], or 0 when the
// bytes there do not form one.
size_t Utf8SequenceLength(std::string_view text, size_t at);

// Whether the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);
