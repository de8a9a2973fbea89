#include "tools/author/espeak_library.h"

#include "tools/common/tool_error.h"

#include <espeak-ng/speak_lib.h>

namespace
{

// espeak_Initialize's option bits: phoneme events, and a missing data
// folder reported as -1 rather than ending the process.
constexpr int kEspeakPhonemeEvents = 0x0001;
constexpr int kEspeakDontExit = 0x8000;

} // namespace

CEspeakLibrary::CEspeakLibrary()
{
    m_nSampleRate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, kEspeakPhonemeEvents | kEspeakDontExit);
    if (m_nSampleRate <= 0)
        throw CToolError("espeak-ng",
                         "cannot initialise the speech synthesiser (is espeak-ng-data installed?)");
}

CEspeakLibrary& CEspeakLibrary::Instance()
{
    static CEspeakLibrary library;
    return library;
}
