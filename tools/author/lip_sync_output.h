// A voice's mouth curve as cameo-tool writes it: track-0 key lines an
// author can edit, or a time line of every frame as TSV or JSON.
#pragma once

#include "render/lip_sync.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Frames per second of the time line when none is asked for: one per hop
// of the curve.
inline constexpr uint32_t kLipSyncDefaultFps = 1000 / kLipSyncHopMs;
inline constexpr uint32_t kLipSyncMaxFps = 1000;

struct LipSyncKey
{
    int32_t nTimeMs;
    MouthShape shape;
};

// Keys on the frame grid of nFps, as few as keep the keys' ease between them
// within a small step of the curve: where the curve leaves a rest or comes
// to one, and where the ease would stray furthest. The first and last frames
// always have a key.
std::vector<LipSyncKey> LipSyncKeys(const LipSyncCurve& curve, uint32_t nFps);

// Text is handed on a line or a few at a time, so a time line of hours is
// written out without being held whole.
using LipSyncTextSink = std::function<void(std::string_view text)>;

// "0 TIME JAW WIDTH 0 0" lines, as pack-script --keys reads them.
void WriteLipSyncKeyLines(const std::vector<LipSyncKey>& keys, const LipSyncTextSink& sink);
// One line per frame: seconds, jaw open, mouth width, tab-separated, under
// a header line.
void WriteLipSyncTsv(const LipSyncCurve& curve, uint32_t nFps, const LipSyncTextSink& sink);
// {"fps": N, "frames": [{"time": s, "jaw_open": j, "mouth_width": w}, ...]},
// laid out as CJsonWriter lays out a document.
void WriteLipSyncJson(const LipSyncCurve& curve, uint32_t nFps, const LipSyncTextSink& sink);

// The same, as one text.
std::string LipSyncKeyLines(const std::vector<LipSyncKey>& keys);
std::string LipSyncTsv(const LipSyncCurve& curve, uint32_t nFps);
