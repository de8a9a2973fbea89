/*
 * Holds the two test texts and keeps their synthesised voices, made together on the first request,
 * until the process ends.
 */
#include "tests/lip_sync/test_speech.h"

namespace
{

constexpr const char* kSentences =
    "We eat cheese and keep the key. Who knew you too? The moon is blue, and the food is cool. "
    "She sees three green trees. Do you choose the blue shoes? Father saw the dark car on the lawn.";
constexpr const char* kBilabials =
    "Mama. Papa. Baba. Mama made a map. Bob bought a baby a bib. Pam paid for the pub. "
    "Maybe my mom bumped the pump. Papa, pop by the bay.";

struct SpokenTexts
{
    // Members are initialised in declaration order, so swapping these two lines would change which
    // text is spoken first.
    SpokenVoice sentences = Speak(kSentences);
    SpokenVoice bilabials = Speak(kBilabials);
};

} // namespace

const SpokenVoice& Spoken(TestSpeech speech)
{
    static const SpokenTexts texts;
    return speech == TestSpeech::Sentences ? texts.sentences : texts.bilabials;
}
