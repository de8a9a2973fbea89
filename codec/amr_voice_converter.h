// Converts one AMR-NB voice track file into a WAV file.
#pragma once

#include "codec/amr_voice_decoder.h"
#include "common/win_types.h"

class AmrVoiceConverter
{
public:
    AmrVoiceConverter() = default;

    // Keeps the path of the AMR file; always true.
    bool SetSource(const char* pszPath);
    // Decodes the source into a WAV file at pszDestination, complete and
    // closed on return. A failure's text goes to the debugger output.
    bool Convert(const char* pszDestination);

private:
    char m_szSourcePath[MAX_PATH] = {};
    char m_szDestinationPath[MAX_PATH] = {};
    AmrVoiceDecoder m_decoder;
};
