// Converts one music-codec voice track file into a WAV file.
#pragma once

#include "codec/music_decoder.h"
#include "common/win_types.h"

class MusicConverter
{
public:
    // pfnDecore is the music library's entry point; tests give another.
    // pump runs after each decoded block.
    explicit MusicConverter(MusicDecoreFunction pfnDecore = ZQMusicDecore, BlockPump pump = {});

    // Keeps the path of the music file; always true.
    bool SetSource(const char* pszPath);
    // Decodes the source into a WAV file at pszDestination, complete and
    // closed on return. A failure's text goes to the debugger output.
    bool Convert(const char* pszDestination);

private:
    char m_szSourcePath[MAX_PATH] = {};
    char m_szDestinationPath[MAX_PATH] = {};
    MusicDecoder m_decoder;
};
