// The player's command-line record: the four presentation files, sorted by
// extension, and the engine parameter block with the loop, play and link
// flags. It is filled once while the command line is parsed and read-only
// afterwards; the frame player keeps the address of m_param.
#pragma once

#include "common/win_types.h"
#include "engine/view/vx_cameo_param.h"
#include "engine/view/vx_cameo_view_options.h"
#include "platform/ui/command_line_info.h"

#include <cstddef>

inline constexpr std::size_t kUrlChars = 2048;

class CCameoCommandLineInfo : public CCommandLineInfo
{
public:
    CCameoCommandLineInfo();
    // m_param.pszUrl points into this record, so it is never copied.
    CCameoCommandLineInfo(const CCameoCommandLineInfo&) = delete;
    CCameoCommandLineInfo& operator=(const CCameoCommandLineInfo&) = delete;

    // Flags "loop", "play", "url:<text>", "autoexit", "fs" and
    // "volume:<0-100>" (case-insensitive); files by the extension of their
    // last path component: ".vxm", ".vxs", ".pak", ".bin". Another flag is
    // ignored with a warning on stderr, as is another file; a volume out
    // of range is refused with a message. An argument too long for its field is
    // refused with a message on stderr and the field keeps its value.
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    char m_szModelPath[MAX_PATH];
    char m_szScriptPath[MAX_PATH];
    char m_szFramePath[MAX_PATH];
    char m_szCropPath[MAX_PATH];
    char m_szUrl[kUrlChars]; // read only through m_param.pszUrl
    _tmpVXCAMEOPARAM m_param;
    CameoViewOptions m_viewOptions;
    bool m_bPathRefused = false; // a presentation file's path was too long

private:
    void ParseFlag(const char* pszFlag);
    bool ParseViewOption(const char* pszFlag);
    void ParseFile(const char* pszPath);
};
