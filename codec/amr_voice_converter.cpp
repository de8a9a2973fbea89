/*
 * Stores the source path, then opens and runs the decoder on both paths in one blocking call, so
 * SetSource must come before Convert.
 */
#include "codec/amr_voice_converter.h"

#include "platform/debug_output.h"

namespace
{
constexpr size_t kErrorTextChars = 1024;
} // namespace

bool AmrVoiceConverter::SetSource(const char* pszPath)
{
    CopyPathField(m_szSourcePath, sizeof(m_szSourcePath), pszPath);
    return true;
}

bool AmrVoiceConverter::Convert(const char* pszDestination)
{
    CopyPathField(m_szDestinationPath, sizeof(m_szDestinationPath), pszDestination);
    char szError[kErrorTextChars] = {};
    // Run is skipped when Open fails.
    if (m_decoder.Open(m_szSourcePath, m_szDestinationPath, szError) != 0 || m_decoder.Run(szError) != 0)
    {
        OutputDebugStringA(szError);
        return false;
    }
    return true;
}
