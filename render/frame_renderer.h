// The character's frames: a pure function of the loaded presentation and a
// time in milliseconds. Everything that does not depend on the time (the
// rig and its mesh, the voice's mouth curve, the caption pictures, the
// background scaled to the frame) is made once in Prepare; Render then only
// poses and draws, into a premultiplied BGRA picture, without SDL and
// without touching the renderer's state, so the window, the tool's still
// and the video export draw the same bytes for the same time, from as many
// threads as they like.
#pragma once

#include "image/zq_image.h"
#include "render/key_track.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

struct _VXPCControlPoint;
struct _VXPCAnimationData;
class CZQWave;

// What the player object is given. Every pointer may be null; a picture
// without pixels is left out. Prepare keeps its own copies of what Render
// reads, so the sources need only last through Prepare.
struct LipSyncCurve;

struct FrameSources
{
    const _ZQImage* pFace = nullptr; // BGRA, alpha from the mask
    const _ZQImage* pBackground = nullptr;
    const _ZQImage* pEye = nullptr;
    const _ZQImage* pTeeth = nullptr;
    const _ZQImage* pTongue = nullptr;
    const _VXPCControlPoint* pCtrlPoints = nullptr;
    const _ZQImage* pSamples = nullptr; // the first of the 256 sample pictures
    const void* pComics = nullptr;      // count + comic templates
    const void* pExpressions = nullptr; // count + expression templates
    const _VXPCAnimationData* pAnimation = nullptr;
    const CZQWave* pWave = nullptr;
    // The voice's length in ms as known before it is decoded, seeding
    // blinking and idle motion; without it, the wave's length does.
    std::optional<uint32_t> seedMs;
    // The voice's lip-sync curve analysed already (copied), so preparing
    // does not analyse the wave again; null: analysed from pWave.
    const LipSyncCurve* pLipSync = nullptr;
    // The bytes each block holds (kUnknownBlockBytes when not known): no
    // count and no record is read beyond them.
    size_t nComicBytes = kUnknownBlockBytes;
    size_t nExpressionBytes = kUnknownBlockBytes;
    size_t nAnimationBytes = kUnknownBlockBytes;
};

struct FrameModel;

class CFrameRenderer
{
public:
    CFrameRenderer();
    ~CFrameRenderer();

    CFrameRenderer(const CFrameRenderer&) = delete;
    CFrameRenderer& operator=(const CFrameRenderer&) = delete;

    // Makes everything time-independent from the sources. False, leaving
    // nothing to render, when there is no usable face picture.
    bool Prepare(const FrameSources& sources);
    bool IsPrepared() const;

    // The frame size: the face picture's; 0 before a successful Prepare.
    int Width() const;
    int Height() const;

    // Draws the frame at nTimeMs into pOut, which becomes a BGRA picture of
    // Width() x Height() with premultiplied alpha (reused when it already
    // has that size). Safe to call from many threads at once. The frame's
    // bands are drawn on up to nThreads threads (FrameBandThreads() is what
    // one frame can use); the bytes are the same for any count. Only what
    // moves is drawn over a still made in Prepare, unless bOverStill is
    // false: the same bytes, every layer drawn.
    bool Render(uint32_t nTimeMs, _ZQImage* pOut, int nThreads = 1, bool bOverStill = true) const;

    // The time of the last key of any key track; 0 without keys.
    uint32_t KeyedLengthMs() const;

private:
    std::unique_ptr<FrameModel> m_model;
};
