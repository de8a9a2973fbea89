// The sentences the lip-sync tests speak.
#pragma once

#include "tests/lip_sync/espeak_voice.h"

enum class TestSpeech
{
    Sentences, // pauses between sentences, long vowels of every kind, many "ee" and "oo"
    Bilabials, // m, b and p between vowels
};

// The speech, synthesised on first use. Both texts are always spoken, in
// the same order, because the synthesiser's output depends on what it
// spoke before: every test then hears the same voice whichever runs first.
const SpokenVoice& Spoken(TestSpeech speech);
