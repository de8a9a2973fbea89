// Opening a link text in the desktop's browser. Only web addresses are
// opened, and the text reaches the desktop's opener as one argument, never
// through a shell.
#pragma once

#include <string>
#include <string_view>

// True when the text is not valid UTF-8 or holds a character that a tip
// does not show as itself: C1 controls (U+0080-U+009F), zero-width and
// direction marks (U+200B-U+200F), embeddings and overrides
// (U+202A-U+202E), isolates (U+2066-U+2069) and U+FEFF. With them the tip
// could show other text than the one opened.
bool HasHiddenCharacters(std::string_view text);

// True for an "http:" or "https:" address (scheme in any letter case) made
// of visible characters and spaces only.
bool IsWebLink(const std::string& text);

// Starts xdg-open (found on PATH) with the link; false when the link is not
// a web link or the opener could not be started. The opener is reaped in
// the background, so the caller never waits for it.
bool OpenWebLink(const std::string& link);
