// Finding the other half of a presentation: given only a model or only a
// script, the file beside it with the same stem and the other extension (in
// any letter case), as media players find a subtitle beside a video.
#pragma once

#include "app/cameo_command_line_info.h"

#include <string>

// The sibling of pszPath with extension pszExtension (".vxs", ".vxm"),
// empty when there is none. Only a regular file the user can read counts,
// reached through a link or not; a directory does not. Among several names
// that differ only in the extension's case, the lower-case one, else the
// first in byte order.
std::string FindPairedFile(const char* pszPath, const char* pszExtension);

// Fills the record's empty model or script path from the other one; a path
// given on the command line is never replaced.
void PairPresentationFiles(CCameoCommandLineInfo& info);
