// Speech with a known phoneme time line, made by espeak-ng at run time: the
// ground truth of the lip-sync checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SpokenPhoneme
{
    std::string strName; // espeak-ng's ASCII phoneme name ("m", "i:", "_:" for a pause)
    uint32_t nStartMs;
    uint32_t nEndMs;
};

struct SpokenVoice
{
    uint32_t nRate = 0;
    std::vector<int16_t> samples; // mono
    std::vector<SpokenPhoneme> phonemes;
};

// Speaks text in American English; an empty voice when the
// synthesiser cannot start.
SpokenVoice Speak(const std::string& text);
