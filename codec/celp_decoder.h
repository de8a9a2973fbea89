// Compact decoder of 4.8 kbit/s CELP speech in the FS-1016 frame format:
// 30 ms frames of 144 bits give 240 samples at 8000 Hz. No fractional pitch
// interpolation, no postfilter; the parity and synchronisation bits are not used.
//
// Calling order: CelpBuildPitchTable once; per stream CelpCreate, then
// CelpUnpackFrame and CelpDecodeFrame for each frame in order, then
// CelpDestroy; CelpFreePitchTable after the last state is gone.
#pragma once

#include "codec/celp_filter_section.h"
#include "codec/celp_tables.h"
#include "common/win_types.h"

#include <cstddef>
#include <cstdint>

// Results of every operation.
inline constexpr int kCelpOk = 0;
inline constexpr int kCelpNoPitchTable = -2;
inline constexpr int kCelpInvalidArgument = -3;
inline constexpr int kCelpOutOfMemory = -4;

inline constexpr int kCelp16BitConfig = 16; // the only accepted configuration
inline constexpr int kCelpFrameBytes = 18;
inline constexpr int kCelpFrameSamples = 240;
inline constexpr int kCelpSubframes = 4;
inline constexpr int kCelpSubframeSamples = 60;
inline constexpr int kCelpPitchTableSize = 256;
inline constexpr int kCelpMaxDelay = 147;
inline constexpr int kCelpExcitationSize = kCelpMaxDelay + kCelpSubframeSamples;
inline constexpr int kCelpLpcOrder = 10;

// One unpacked frame, grouped by kind rather than in frame order.
struct CelpFrameParams
{
    int32_t lspIndex[kCelpLspCount];
    int32_t delayIndex[kCelpSubframes];     // absolute (8 bits) in subframes 1, 3; relative (6 bits) in 2, 4
    int32_t pitchGainIndex[kCelpSubframes]; // 5 bits
    int32_t codebookIndex[kCelpSubframes];  // 9 bits
    int32_t codebookGainIndex[kCelpSubframes]; // 5 bits
    int32_t trailing[3];                       // 1, 4 and 1 bits; not used in decoding
};
static_assert(sizeof(CelpFrameParams) == 29 * sizeof(int32_t));

// A frame's parameters after table look-up.
struct CelpDecodedParams
{
    float lsp[kCelpLspCount]; // fractions of the sample rate
    float delay[kCelpSubframes];
    float pitchGain[kCelpSubframes];
    int32_t codebookIndex[kCelpSubframes];
    float codebookGain[kCelpSubframes];
};

struct CelpDecoderState
{
    int config;
    float output[kCelpFrameSamples];
    CelpDecodedParams decoded;
    CelpFilterSection* highpassZeros;
    CelpFilterSection* highpassPoles;
    float oldLsp[kCelpLspCount];
    float excitationMemory[kCelpExcitationSize]; // 147 values of history, then the current subframe
    // The synthesis filter is the sharpest resonator of the decoder; it runs in
    // double precision so that its output tracks an exact computation.
    double synthesisState[kCelpLpcOrder + 1];
};

// Builds the shared pitch-delay table; does nothing when it exists.
int CelpBuildPitchTable();
void CelpFreePitchTable();
// The shared pitch-delay table of 256 delays in samples, or null before it is built.
const float* CelpGetPitchTable();

int CelpCreate(const int* config, CelpDecoderState** state);
int CelpDestroy(CelpDecoderState* state);

// Unpacks the 18 bytes of a frame.
int CelpUnpackFrame(const BYTE* frame, CelpFrameParams* params);
// Decodes one frame into 240 samples. Indices outside their field widths are
// an invalid argument; the state is then left as it was.
int CelpDecodeFrame(CelpDecoderState* state, const CelpFrameParams* params, int16_t* samples);

// Pitch-table entry of a 6-bit delay offset relative to the previous
// subframe's 8-bit absolute index; always inside the 256-entry table.
int CelpRelativeDelayIndex(int absoluteIndex, int offset);
// An output value as a 16-bit sample: clipped, otherwise truncated toward zero.
int16_t CelpToSample(float value);
