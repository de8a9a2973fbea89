// Everything the model and script files deliver, held by the player dialog:
// the script's voice and key tracks, its sample pictures and data objects,
// and the character model.
#pragma once

#include "audio/zq_wave.h"
#include "content/face_model.h"
#include "engine/vxdo_mem_comic.h"
#include "engine/vxdo_mem_expression.h"
#include "engine/vxdo_mem_key.h"
#include "image/zq_image.h"

#include <cstdint>

inline constexpr int kKeyTrackCount = 6;
inline constexpr int kTrackWeightCount = 4;
inline constexpr int kSampleCount = 256;
inline constexpr int16_t kDefaultTrackWeight = 255;

struct ScriptTracks
{
    CZQWave voiceWave;
    CVXDOMemKey keyTracks[kKeyTrackCount];
    int16_t trackWeights[kTrackWeightCount] = {kDefaultTrackWeight, kDefaultTrackWeight, kDefaultTrackWeight,
                                               kDefaultTrackWeight};
};

struct ContentData
{
    _ZQImage samples[kSampleCount] = {}; // picture 0 is the content picture
    CVXDOMemExpression expressions;
    CVXDOMemComic comics;
};

class CContentStore
{
public:
    CContentStore();
    virtual ~CContentStore();

    CContentStore(const CContentStore&) = delete;
    CContentStore& operator=(const CContentStore&) = delete;

    // Empties the model's picture slots (without freeing) and resets its
    // control points. Returns 0.
    int ResetContent();
    // Releases the model's pictures and frees every sample picture; safe to
    // repeat.
    void ReleasePictures();

    ScriptTracks tracks;
    ContentData data;
    FaceModel model;
};

// Control points as they are before any model chunk sets them.
void ResetControlPoints(_VXPCControlPoint* points);
