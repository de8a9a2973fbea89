// The player window's title: the presentation's name, "demo — cameo",
// from the script's file name without its folder and extension, else the
// model's; "cameo" alone when neither is given.
#pragma once

#include <string>

std::string PresentationTitle(const char* pszModelPath, const char* pszScriptPath);
