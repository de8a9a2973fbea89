// The CMU phone set the aligner speaks (ARPAbet without stress digits),
// what the mouth does on each phone, and espeak-ng's English phoneme names
// mapped onto it.
#pragma once

#include "render/lip_sync.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The silence between words and phrases.
inline constexpr std::string_view kSilencePhone = "SIL";

enum class PhoneKind
{
    Silence,
    Closure,    // p, b, m: the lips shut
    OpenVowel,  // AA AE AH AO AW AY EH
    OtherVowel, // the closer vowels
    Consonant,
};

struct PhoneInfo
{
    std::string_view name;
    PhoneKind kind;
    // The mouth held on the phone at ordinary speech loudness: open vowels
    // reach about two thirds of the jaw's range.
    MouthShape shape;
};

// The phone named cmuName (stress digits allowed and ignored), or nullptr.
const PhoneInfo* FindPhone(std::string_view cmuName);

// CMU phones of one word from espeak-ng's ASCII phoneme names separated by
// '|' (stress marks allowed); names with no CMU counterpart (a glottal
// stop, a syllable mark) give nothing.
std::vector<std::string> CmuPhonesOfEspeak(std::string_view espeakWord);
