// A plain CELP encoder for the tests: open-loop analysis of 8 kHz speech
// into the decoder's 18-byte frames. Each frame's linear prediction gives
// its line spectral pairs; each subframe's prediction residual picks the
// integer pitch delay and gain, then the stochastic codeword and gain, that
// match it best, with the excitation kept exactly as the decoder builds it.
// No perceptual weighting and no closed-loop search: rough speech, but
// speech whose loudness, formants and pitch follow the input.
#pragma once

#include <cstdint>
#include <vector>

// The frames of samples (16-bit, 8000 Hz); the pitch table must exist.
std::vector<uint8_t> EncodeCelp(const std::vector<int16_t>& samples);
