// Text from outside (file names, bytes read from files, arguments) made safe
// to print on a terminal: control characters, which could move the cursor,
// clear the screen or retitle the window, are shown as escapes instead.
#pragma once

#include <string>
#include <string_view>

// Backslash, tab, line feed and carriage return become \\, \t, \n and \r;
// every other C0 control character, DEL and the C1 controls (U+0080 to
// U+009F, as UTF-8) become \xHH per byte. Everything else is kept.
std::string EscapeControlCharacters(std::string_view text);
