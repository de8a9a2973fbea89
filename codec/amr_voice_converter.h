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
    // closed on return. A failure's text goes to the debugger output and
    // stays readable through GetError.
    bool Convert(const char* pszDestination);
    const char* GetError() const { return m_szError; }

    // The voice budget the output must fit; see the decoder's SetBudget.
    void SetBudget(const CVoiceBudget* pBudget) { m_decoder.SetBudget(pBudget); }
    // Whether the last Convert cut the voice at the budget.
    bool Truncated() const { return m_decoder.Truncated(); }

private:
    char m_szSourcePath[MAX_PATH] = {};
    char m_szDestinationPath[MAX_PATH] = {};
    char m_szError[kConverterErrorChars] = {};
    AmrVoiceDecoder m_decoder;
};
