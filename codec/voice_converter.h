// Converts one coded voice track file into a WAV file through a decoder of
// the conversion-loop shape (Open, Run, SetBudget, Truncated): the AMR and
// music converters are this template over their decoders.
#pragma once

#include "codec/converter_files.h"
#include "common/win_types.h"
#include "platform/debug_output.h"

#include <utility>

template <typename Decoder> class VoiceConverter
{
public:
    // The arguments go to the decoder.
    template <typename... Args>
    explicit VoiceConverter(Args&&... args) : m_decoder(std::forward<Args>(args)...)
    {
    }
    VoiceConverter(const VoiceConverter&) = delete;
    VoiceConverter& operator=(const VoiceConverter&) = delete;

    // Keeps the path of the coded file; always true.
    bool SetSource(const char* pszPath)
    {
        CopyPathField(m_szSourcePath, sizeof(m_szSourcePath), pszPath);
        return true;
    }
    // Decodes the source into a WAV file at pszDestination, complete and
    // closed on return. A failure's text goes to the debugger output and
    // stays readable through GetError.
    bool Convert(const char* pszDestination)
    {
        CopyPathField(m_szDestinationPath, sizeof(m_szDestinationPath), pszDestination);
        m_szError[0] = '\0';
        if (m_decoder.Open(m_szSourcePath, m_szDestinationPath, m_szError) != 0 ||
            m_decoder.Run(m_szError) != 0)
        {
            OutputDebugStringA(m_szError);
            return false;
        }
        return true;
    }
    const char* GetError() const { return m_szError; }

    // The voice budget the output must fit; see the decoder's SetBudget.
    void SetBudget(const CVoiceBudget* pBudget) { m_decoder.SetBudget(pBudget); }
    // Whether the last Convert cut the voice at the budget.
    bool Truncated() const { return m_decoder.Truncated(); }

private:
    char m_szSourcePath[MAX_PATH] = {};
    char m_szDestinationPath[MAX_PATH] = {};
    char m_szError[kConverterErrorChars] = {};
    Decoder m_decoder;
};
