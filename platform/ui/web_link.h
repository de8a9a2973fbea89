// Opening a link text in the desktop's browser. Only web addresses are
// opened, and the text reaches the desktop's opener as one argument, never
// through a shell.
#pragma once

#include <string>

// True for an "http:" or "https:" address (scheme in any letter case) made
// of visible characters and spaces only.
bool IsWebLink(const std::string& text);

// Starts xdg-open (found on PATH) with the link; false when the link is not
// a web link or the opener could not be started. The opener is reaped in
// the background, so the caller never waits for it.
bool OpenWebLink(const std::string& link);
