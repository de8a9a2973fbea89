/*
 * Looks up phones in two constant tables: one gives each CMU phone its kind and mouth shape, the
 * other turns espeak-ng names into one or two CMU names. A word from espeak-ng is cut at its bars,
 * and each piece is stripped of its marks and looked up on its own. The CMU names that come out
 * are all in the first table, so FindPhone finds them when the mouth curve is built. Nothing here
 * changes after start-up, and the pointers handed out stay valid for the whole run.
 */
#include "tools/author/phone_set.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace
{

// Jaw opening 0..1000 and width -1000 (rounded) .. 1000 (spread) for each
// CMU phone, from the usual visual classes: closed lips, lip on teeth,
// rounded, spread, and vowels open by their height.
constexpr std::array<PhoneInfo, 40> kPhones{{
    {"SIL", PhoneKind::Silence, {0, 0}},        {"AA", PhoneKind::OpenVowel, {660, 0}},
    {"AE", PhoneKind::OpenVowel, {620, 300}},   {"AH", PhoneKind::OpenVowel, {580, 50}},
    {"AO", PhoneKind::OpenVowel, {600, -450}},  {"AW", PhoneKind::OpenVowel, {620, -250}},
    {"AY", PhoneKind::OpenVowel, {640, 200}},   {"EH", PhoneKind::OpenVowel, {560, 350}},
    {"ER", PhoneKind::OtherVowel, {400, -250}}, {"EY", PhoneKind::OtherVowel, {440, 500}},
    {"IH", PhoneKind::OtherVowel, {400, 500}},  {"IY", PhoneKind::OtherVowel, {360, 750}},
    {"OW", PhoneKind::OtherVowel, {440, -700}}, {"OY", PhoneKind::OtherVowel, {440, -500}},
    {"UH", PhoneKind::OtherVowel, {380, -600}}, {"UW", PhoneKind::OtherVowel, {340, -850}},
    {"P", PhoneKind::Closure, {0, 0}},          {"B", PhoneKind::Closure, {0, 0}},
    {"M", PhoneKind::Closure, {0, 0}},          {"F", PhoneKind::Consonant, {150, 200}},
    {"V", PhoneKind::Consonant, {150, 200}},    {"W", PhoneKind::Consonant, {180, -800}},
    {"R", PhoneKind::Consonant, {230, -400}},   {"SH", PhoneKind::Consonant, {200, -350}},
    {"ZH", PhoneKind::Consonant, {200, -350}},  {"CH", PhoneKind::Consonant, {200, -350}},
    {"JH", PhoneKind::Consonant, {200, -350}},  {"S", PhoneKind::Consonant, {180, 400}},
    {"Z", PhoneKind::Consonant, {180, 400}},    {"TH", PhoneKind::Consonant, {220, 200}},
    {"DH", PhoneKind::Consonant, {220, 200}},   {"T", PhoneKind::Consonant, {220, 200}},
    {"D", PhoneKind::Consonant, {220, 200}},    {"N", PhoneKind::Consonant, {220, 200}},
    {"L", PhoneKind::Consonant, {250, 150}},    {"K", PhoneKind::Consonant, {250, 100}},
    {"G", PhoneKind::Consonant, {250, 100}},    {"NG", PhoneKind::Consonant, {250, 100}},
    {"HH", PhoneKind::Consonant, {280, 0}},     {"Y", PhoneKind::Consonant, {220, 600}},
}};

// One row of the mapping. Names are case-sensitive, since "t" is T while "T" is TH.
struct EspeakPhone
{
    std::string_view espeak;
    std::string_view cmu; // one or two CMU phones, space-separated
};

// espeak-ng's English phoneme names (its en and en-us phoneme tables,
// ASCII form) and the CMU phones that sound the same.
constexpr std::array<EspeakPhone, 62> kEspeakPhones{{
    {"p", "P"},     {"b", "B"},      {"t", "T"},     {"d", "D"},       {"k", "K"},     {"g", "G"},
    {"f", "F"},     {"v", "V"},      {"T", "TH"},    {"D", "DH"},      {"s", "S"},     {"z", "Z"},
    {"S", "SH"},    {"Z", "ZH"},     {"h", "HH"},    {"x", "HH"},      {"m", "M"},     {"n", "N"},
    {"N", "NG"},    {"l", "L"},      {"r", "R"},     {"w", "W"},       {"j", "Y"},     {"tS", "CH"},
    {"dZ", "JH"},   {"m-", "M"},     {"n-", "N"},    {"l-", "L"},      {"@L", "AH L"}, {"a", "AE"},
    {"aa", "AE"},   {"A", "AA"},     {"A:", "AA"},   {"0", "AA"},      {"O", "AO"},    {"O:", "AO"},
    {"V", "AH"},    {"@", "AH"},     {"3", "ER"},    {"3:", "ER"},     {"a@", "AA R"}, {"A@", "AA R"},
    {"E", "EH"},    {"e@", "EH R"},  {"eI", "EY"},   {"I", "IH"},      {"i", "IY"},    {"i:", "IY"},
    {"i@", "IY R"}, {"i@3", "IY R"}, {"aI", "AY"},   {"aI@", "AY ER"}, {"aU", "AW"},   {"aU@", "AW ER"},
    {"OI", "OY"},   {"oU", "OW"},    {"o@", "AO R"}, {"O@", "AO R"},   {"U", "UH"},    {"U@", "UH R"},
    {"u:", "UW"},   {"ju:", "Y UW"},
}};

// "AH0" becomes "AH". A name of digits alone becomes empty, which matches no phone.
std::string_view WithoutStress(std::string_view name)
{
    // The cast matters because isdigit is undefined for a negative char.
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
    return name;
}

// A name without espeak-ng's stress marks in front and its variant marks
// behind ("'@2" and ",t#" are "@" and "t"; "0" and "3" are names).
std::string_view BareEspeakName(std::string_view name)
{
    // Marks are taken off one at a time, so several in front of a name all go.
    while (!name.empty() && (name.front() == '\'' || name.front() == ','))
        name.remove_prefix(1);
    // The size check keeps the last character, or "0" and "3" would vanish. "3:" is untouched
    // because it ends in a colon.
    while (name.size() > 1 && (name.back() == '#' || std::isdigit(static_cast<unsigned char>(name.back()))))
        name.remove_suffix(1);
    return name;
}

// Exact match on a name already stripped by BareEspeakName; nullptr when the table has no such
// row.
const EspeakPhone* FindEspeakPhone(std::string_view name)
{
    const auto it = std::find_if(kEspeakPhones.begin(), kEspeakPhones.end(),
                                 [name](const EspeakPhone& p) { return p.espeak == name; });
    return it == kEspeakPhones.end() ? nullptr : &*it;
}

} // namespace

// A linear search over 40 rows after the stress digits are dropped, so "AH0" and "AH" give the
// same row. Callers must test for nullptr, as PhoneLipSync does.
const PhoneInfo* FindPhone(std::string_view cmuName)
{
    const std::string_view name = WithoutStress(cmuName);
    const auto it =
        std::find_if(kPhones.begin(), kPhones.end(), [name](const PhoneInfo& p) { return p.name == name; });
    return it == kPhones.end() ? nullptr : &*it;
}

// "h|@|l|'oU" gives HH, AH, L, OW. An empty word, or one whose names are all unknown, gives an
// empty list, which SpokenPhoneSegments turns into silence.
std::vector<std::string> CmuPhonesOfEspeak(std::string_view espeakWord)
{
    std::vector<std::string> phones;
    while (!espeakWord.empty())
    {
        const size_t bar = espeakWord.find('|');
        const std::string_view name = BareEspeakName(espeakWord.substr(0, bar));
        // The piece is consumed before the lookup, so skipping an unknown name below still moves
        // the loop on. Without a bar this was the last piece.
        espeakWord = bar == std::string_view::npos ? std::string_view() : espeakWord.substr(bar + 1);
        const EspeakPhone* phone = FindEspeakPhone(name);
        // A long vowel with no row of its own falls back to the short one: "E:" is not listed, so
        // "E" gives EH. "A:" has its own row and doesn't get here.
        if (!phone && !name.empty() && name.back() == ':')
            phone = FindEspeakPhone(name.substr(0, name.size() - 1));
        if (!phone)
            continue;
        std::string_view cmu = phone->cmu;
        // "AA R" has its space at 2 and gives "AA" and "R"; without a space the first substr takes
        // the whole name. Only the first space is looked for, so a row must not hold three phones.
        const size_t space = cmu.find(' ');
        phones.emplace_back(cmu.substr(0, space));
        if (space != std::string_view::npos)
            phones.emplace_back(cmu.substr(space + 1));
    }
    return phones;
}
