// Converts one music-codec voice track file into a WAV file. Constructed
// with no arguments it decodes through the music library; a test may give
// another entry point and a pump (see MusicDecoder).
#pragma once

#include "codec/music_decoder.h"
#include "codec/voice_converter.h"

using MusicConverter = VoiceConverter<MusicDecoder>;
