// The voice the lip-sync analysis hears: a WAV file as it is, a script's
// voice track decoded as the player decodes it, or a voice chunk about to be
// packed, decoded the same way.
#pragma once

#include "render/lip_sync.h"
#include "tools/author/mono_voice.h"

#include <cstdint>
#include <string>
#include <vector>

// The curve of a WAV or script file; a WAV file is read and analysed a
// block at a time, and one without samples gives an empty curve. Throws
// CToolError.
LipSyncCurve LipSyncOfFile(const std::string& path);

// The curve of a "wac" payload, decoded by the player's script loader from a
// temporary script next to outPath, which is gone again on return. Throws
// CToolError naming outPath.
LipSyncCurve LipSyncOfVoiceChunk(const std::vector<uint8_t>& payload, const std::string& outPath);

// The same voices as the transcript aligner hears them: mono at their own
// rate. Throw CToolError as the curves do.
MonoVoice VoiceOfFile(const std::string& path);
MonoVoice VoiceOfVoiceChunk(const std::vector<uint8_t>& payload, const std::string& outPath);
