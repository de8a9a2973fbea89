// Scores the mouth the signal analysis gives on recorded speech against phone
// segments aligned to the recording's known words (bench/lip_sync_reference),
// beside a plain 10 ms loudness mouth, on a 100 frames-a-second grid:
//   silences of 150 ms or more, from 50 ms after their start to 50 ms before
//   their end, shut (jaw under 50) on 90 % of their frames;
//   p, b and m reaching a jaw under 200 within the phone widened by 20 ms;
//   open vowels of 80 ms or more reaching a jaw over 300;
//   "ee" (IY) of 60 ms or more with a mean width above 0, "oo" (UW, OW) with
//   one below 0;
//   r, the correlation at lag 0 with a reference openness: 1 for an open
//   vowel, 0.6 for another vowel, 0.3 for a consonant, 0 for silence and
//   closures.
// Usage: lip_sync_eval REFERENCE.tsv...; a reference whose recording is not
// installed is skipped with a note.
#include "render/lip_sync.h"
#include "render/lip_sync_analyser.h"
#include "tools/author/lip_sync_wav_reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Segment
{
    uint32_t nStartMs;
    uint32_t nEndMs;
    std::string phone;
};

struct Reference
{
    std::string voicePath;
    std::vector<Segment> segments;
};

const std::set<std::string> kOpenVowels = {"AA", "AE", "AH", "AO", "AW", "AY", "EH"};
const std::set<std::string> kOtherVowels = {"IY", "IH", "EY", "UW", "UH", "OW", "OY", "ER"};
const std::set<std::string> kClosures = {"P", "B", "M"};

// The loudness mouth opens from 30 dB under the recording's loudest 10 ms.
constexpr double kLoudnessRangeDb = 30.0;

Reference ReadReference(const std::string& path)
{
    Reference reference;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("# voice\t", 0) == 0)
            reference.voicePath = line.substr(8);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Segment s{};
        if (fields >> s.nStartMs >> s.nEndMs >> s.phone)
            reference.segments.push_back(s);
    }
    return reference;
}

// The reference's classes, in order of openness, for the mean jaw per class.
constexpr size_t kClasses = 5;
constexpr std::array<const char*, kClasses> kClassNames = {"silence", "p/b/m", "consonant", "other vowel",
                                                           "open vowel"};

size_t ClassOf(const std::string& phone)
{
    if (phone == "SIL")
        return 0;
    if (kClosures.count(phone))
        return 1;
    if (kOpenVowels.count(phone))
        return 4;
    return kOtherVowels.count(phone) ? 3 : 2;
}

// The reference openness of each class.
constexpr std::array<double, kClasses> kOpenness = {0.0, 0.0, 0.3, 0.6, 1.0};

// A mouth per 10 ms frame.
using Mouth = std::vector<MouthShape>;

Mouth LoudnessMouth(const std::vector<float>& samples, uint32_t nRate)
{
    const size_t frame = nRate / 100;
    std::vector<double> levels;
    for (size_t at = 0; at < samples.size(); at += frame)
    {
        double energy = 0.0;
        const size_t end = std::min(samples.size(), at + frame);
        for (size_t i = at; i < end; ++i)
            energy += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(10.0 * std::log10(std::max(energy / static_cast<double>(end - at), 1e-12)));
    }
    const double loudest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    Mouth mouth;
    for (const double level : levels)
    {
        const double open = std::clamp((level - (loudest - kLoudnessRangeDb)) / kLoudnessRangeDb, 0.0, 1.0);
        mouth.push_back({static_cast<int16_t>(std::lround(open * 1000.0)), 0});
    }
    return mouth;
}

MouthShape At(const Mouth& mouth, int64_t frame)
{
    if (frame < 0 || static_cast<size_t>(frame) >= mouth.size())
        return {0, 0};
    return mouth[static_cast<size_t>(frame)];
}

struct Tally
{
    int nSilences = 0, nSilencesShut = 0;
    int nClosures = 0, nClosuresShut = 0;
    int nOpen = 0, nOpenReached = 0;
    int nEe = 0, nEeSpread = 0;
    int nOo = 0, nOoRounded = 0;
    // Sums for the correlation.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    // Jaw summed per reference class (silence, closure, consonant, other
    // vowel, open vowel), and frames per class.
    std::array<double, kClasses> jawByClass{};
    std::array<double, kClasses> framesByClass{};

    void Score(const Reference& reference, const Mouth& mouth)
    {
        for (const Segment& s : reference.segments)
        {
            const int64_t first = s.nStartMs / 10;
            const int64_t last = (static_cast<int64_t>(s.nEndMs) + 9) / 10 - 1;
            const uint32_t length = s.nEndMs - s.nStartMs;
            if (s.phone == "SIL" && length >= 150)
            {
                int frames = 0, shut = 0;
                for (int64_t f = (s.nStartMs + 50 + 9) / 10; f * 10 <= static_cast<int64_t>(s.nEndMs) - 50;
                     ++f)
                {
                    ++frames;
                    shut += At(mouth, f).nJawOpen < 50 ? 1 : 0;
                }
                ++nSilences;
                nSilencesShut += frames == 0 || shut >= 0.9 * frames ? 1 : 0;
            }
            else if (kClosures.count(s.phone))
            {
                int lowest = 1000;
                for (int64_t f = (static_cast<int64_t>(s.nStartMs) - 20) / 10; f <= (s.nEndMs + 20) / 10; ++f)
                    lowest = std::min<int>(lowest, At(mouth, f).nJawOpen);
                ++nClosures;
                nClosuresShut += lowest < 200 ? 1 : 0;
            }
            else if (kOpenVowels.count(s.phone) && length >= 80)
            {
                int highest = 0;
                for (int64_t f = first; f <= last; ++f)
                    highest = std::max<int>(highest, At(mouth, f).nJawOpen);
                ++nOpen;
                nOpenReached += highest > 300 ? 1 : 0;
            }
            else if ((s.phone == "IY" || s.phone == "UW" || s.phone == "OW") && length >= 60)
            {
                double width = 0.0;
                for (int64_t f = first; f <= last; ++f)
                    width += At(mouth, f).nWidth;
                width /= static_cast<double>(last - first + 1);
                if (s.phone == "IY")
                {
                    ++nEe;
                    nEeSpread += width > 0.0 ? 1 : 0;
                }
                else
                {
                    ++nOo;
                    nOoRounded += width < 0.0 ? 1 : 0;
                }
            }
            for (int64_t f = first; f <= last; ++f)
            {
                const size_t c = ClassOf(s.phone);
                const double x = kOpenness[c];
                const double y = At(mouth, f).nJawOpen / 1000.0;
                jawByClass[c] += y;
                framesByClass[c] += 1;
                n += 1;
                sx += x;
                sy += y;
                sxx += x * x;
                syy += y * y;
                sxy += x * y;
            }
        }
    }

    double R() const
    {
        const double cov = n * sxy - sx * sy;
        const double vx = n * sxx - sx * sx;
        const double vy = n * syy - sy * sy;
        return vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0.0;
    }
};

double Percent(int part, int whole)
{
    return whole ? 100.0 * part / whole : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    Tally signal;
    Tally loudness;
    double seconds = 0.0;
    double analysisSeconds = 0.0;
    int files = 0;
    for (int i = 1; i < argc; ++i)
    {
        const Reference reference = ReadReference(argv[i]);
        CLipSyncWavReader reader;
        if (reference.voicePath.empty() || !reader.Open(reference.voicePath))
        {
            std::printf("skipped %s: its recording %s is not installed\n", argv[i],
                        reference.voicePath.c_str());
            continue;
        }
        std::vector<float> samples;
        std::vector<float> block(1 << 14);
        while (const size_t n = reader.Read(block.data(), block.size()))
            samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        const auto start = std::chrono::steady_clock::now();
        const LipSyncCurve curve = AnalyseLipSync(samples.data(), samples.size(), reader.Rate());
        analysisSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += static_cast<double>(samples.size()) / reader.Rate();
        ++files;
        signal.Score(reference, curve.shapes);
        loudness.Score(reference, LoudnessMouth(samples, reader.Rate()));
    }
    std::printf("%d recordings, %.1f s of speech, analysed at %.0fx real time\n", files, seconds,
                analysisSeconds > 0 ? seconds / analysisSeconds : 0.0);
    std::printf("%-34s %10s %10s %8s\n", "measure", "signal", "loudness", "target");
    const auto row = [&](const char* name, int Tally::*part, int Tally::*whole, const char* target)
    {
        std::printf("%-34s %9.1f%% %9.1f%% %8s\n", name, Percent(signal.*part, signal.*whole),
                    Percent(loudness.*part, loudness.*whole), target);
    };
    std::printf("(counts: %d silences, %d p/b/m, %d open vowels, %d ee, %d oo)\n", signal.nSilences,
                signal.nClosures, signal.nOpen, signal.nEe, signal.nOo);
    row("silences shut", &Tally::nSilencesShut, &Tally::nSilences, ">= 97%");
    row("p/b/m closing", &Tally::nClosuresShut, &Tally::nClosures, ">= 92%");
    row("open vowels opening", &Tally::nOpenReached, &Tally::nOpen, ">= 95%");
    row("ee spread", &Tally::nEeSpread, &Tally::nEe, ">= 90%");
    row("oo rounded", &Tally::nOoRounded, &Tally::nOo, ">= 85%");
    std::printf("%-34s %10.2f %10.2f %8s\n", "r against reference openness", signal.R(), loudness.R(),
                ">= 0.72");
    std::printf("mean jaw per reference class (of 1000)\n");
    for (size_t c = 0; c < kClasses; ++c)
    {
        const auto mean = [c](const Tally& t)
        { return t.framesByClass[c] > 0 ? 1000.0 * t.jawByClass[c] / t.framesByClass[c] : 0.0; };
        std::printf("  %-32s %10.0f %10.0f\n", kClassNames[c], mean(signal), mean(loudness));
    }
    return 0;
}
