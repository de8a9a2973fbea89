// Converts one AMR-NB voice track file into a WAV file.
#pragma once

#include "codec/amr_voice_decoder.h"
#include "codec/voice_converter.h"

using AmrVoiceConverter = VoiceConverter<AmrVoiceDecoder>;
