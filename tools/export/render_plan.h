// What one `cameo-tool render` makes, worked out from its arguments and
// the presentation: the frames and their times, the sizes, the encoder
// settings and the piece of the voice that goes with the frames.
#pragma once

#include "audio/zq_wave.h"
#include "render/frame_renderer.h"
#include "tools/export/player_picture.h"

#include <cstdint>
#include <string>

struct RenderPlan
{
    std::string strOut; // the movie file, "-", or the --frames folder
    bool bFrameFiles = false;
    bool bOverwrite = false; // --frames into a folder that holds other files
    int nFps = 0;
    uint32_t nFromMs = 0;
    int64_t nFrames = 0;
    // The frames' size. The rendered picture is scaled to it when a size was
    // asked for (nScale set); otherwise it is the rendered size, for a movie
    // rounded down to even by leaving out the last column or row.
    int nWidth = 0;
    int nHeight = 0;
    bool bScale = false;
    FrameFit fit = FrameFit::kPad;
    int nCrf = -1; // -1: the format's own default
    std::string strPreset;
    bool bProgress = false;
    // The voice from nFromMs on, as long as the frames last.
    const WAVEFORMATEX* pVoiceFormat = nullptr;
    const BYTE* pVoice = nullptr;
    DWORD dwVoiceBytes = 0;
};

// The time frame nFrame shows: nFromMs + nFrame / fps, to the nearest
// millisecond.
uint32_t FrameTimeMs(const RenderPlan& plan, int64_t nFrame);

// The shape each rendered picture is scaled into (width 0: left as it is).
FrameShape PlanFrameShape(const RenderPlan& plan);

// How many frame-making threads a render runs: one per core, fewer when
// their pictures, and dSlotBytesPerPixel bytes per output pixel that each
// holds in the queue, would take more than the render's memory budget.
int RenderWorkerCount(const RenderPlan& plan, const CFrameRenderer& renderer, double dSlotBytesPerPixel);

// Writes the movie; returns the exit status (128 + signal when stopped).
// Throws CToolError.
int RenderMovie(const RenderPlan& plan, const CFrameRenderer& renderer);

// Writes frame-NNNNNN.png for every frame and voice.wav into the folder,
// marked and locked as this program's frames folder.
int RenderFrameFiles(const RenderPlan& plan, const CFrameRenderer& renderer);
