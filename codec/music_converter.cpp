/*
 * Keeps the two paths in fixed fields and takes one decoder through Open and Run for each
 * conversion.
 */
#include "codec/music_converter.h"

#include "platform/debug_output.h"

#include <utility>

MusicConverter::MusicConverter(MusicDecoreFunction pfnDecore, BlockPump pump)
    : m_decoder(pfnDecore, std::move(pump))
{
}

bool MusicConverter::SetSource(const char* pszPath)
{
    CopyPathField(m_szSourcePath, sizeof(m_szSourcePath), pszPath);
    return true;
}

bool MusicConverter::Convert(const char* pszDestination)
{
    CopyPathField(m_szDestinationPath, sizeof(m_szDestinationPath), pszDestination);
    // Run can fail without writing a text, so the buffer must start out as an empty string.
    m_szError[0] = '\0';
    if (m_decoder.Open(m_szSourcePath, m_szDestinationPath, m_szError) != 0 || m_decoder.Run(m_szError) != 0)
    {
        OutputDebugStringA(m_szError);
        return false;
    }
    return true;
}
