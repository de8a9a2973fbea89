// How long a voice track plays, from its header and coded data alone,
// without decoding it: what is known of the voice while it still decodes.
// Equal to the decoded voice's WaveDurationMs, as long as the decoder gets
// through every frame and no voice budget cuts it.
#pragma once

#include "common/win_types.h"
#include "content/voice_track.h"

#include <cstdint>
#include <optional>

// pData holds header.dataSize coded bytes. Nothing for a track whose
// length only decoding tells (a music track of raw blocks, or one that is
// not a stream the music library reads) or whose parameters the delta
// decoder refuses.
std::optional<uint32_t> CodedVoiceDurationMs(const VoiceTrackHeader& header, const BYTE* pData);
