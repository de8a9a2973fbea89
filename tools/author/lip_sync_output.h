// A voice's mouth curve as cameo-tool writes it: track-0 key lines an
// author can edit, or a time line of every frame as TSV or JSON.
#pragma once

#include "render/lip_sync.h"

#include <cstdint>
#include <string>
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

// "0 TIME JAW WIDTH 0 0" lines, as pack-script --keys reads them.
std::string LipSyncKeyLines(const std::vector<LipSyncKey>& keys);
// One line per frame: seconds, jaw open, mouth width, tab-separated, under
// a header line.
std::string LipSyncTsv(const LipSyncCurve& curve, uint32_t nFps);
// {"fps": N, "frames": [{"time": s, "jaw_open": j, "mouth_width": w}, ...]}
std::string LipSyncJson(const LipSyncCurve& curve, uint32_t nFps);
