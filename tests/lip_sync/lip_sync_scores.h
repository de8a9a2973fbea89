// How well a mouth curve follows a spoken phoneme time line, by the four
// measures of the lip-sync checks.
#pragma once

#include "render/lip_sync.h"
#include "tests/lip_sync/espeak_voice.h"

#include <cstdio>
#include <string>

struct LipSyncScores
{
    // Pauses of 150 ms or more, and those with the jaw under 5 % from 60 ms
    // after they start to 60 ms before speech resumes.
    int nPauses = 0;
    int nPausesShut = 0;
    int nPauseJawMax = 0;
    // Open vowels of 80 ms or more, and those with the jaw over 30 % at their
    // middle.
    int nVowels = 0;
    int nVowelsOpen = 0;
    int nVowelJawMin = 1000;
    // m, b and p, and those within which the jaw drops under 15 %.
    int nBilabials = 0;
    int nBilabialsShut = 0;
    // Mean width over the middle half of "ee" and of "oo" vowels.
    int nEe = 0;
    int nOo = 0;
    double dEeWidth = 0.0;
    double dOoWidth = 0.0;
};

LipSyncScores ScoreLipSync(const SpokenVoice& voice, const LipSyncCurve& curve);

// The curve beside the phoneme of each hop, one line per hop, for reading
// by eye.
void WriteCurveTimeLine(FILE* out, const SpokenVoice& voice, const LipSyncCurve& curve);
