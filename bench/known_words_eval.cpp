// How well the mouth follows known words: text spoken by espeak-ng voices,
// aligned from the sound and its text as pack-script --text does, and
// scored against espeak-ng's own phoneme events; the --say mouth (from the
// events themselves) beside it; and recorded read-book speech scored
// against its alignment. Prints r at lag 0 against the reference openness
// (open vowel 1, other vowel 0.6, consonant 0.3, silence and closure 0),
// the share of p/b/m reaching a jaw under 200 within the phone widened by
// 20 ms each side, and the aligner's speed in multiples of real time.
// espeak-ng times a stop at its release and leaves the closure before it
// to the phone before; the aligned scores are also given against events
// whose stops take back their closure (the quiet before the release), as
// the lips and tongue hold the stop's place there.
#include "audio/zq_wave.h"
#include "tools/author/audio_file_decoder.h"
#include "tools/author/known_words.h"
#include "tools/author/mono_voice.h"
#include "tools/author/phone_lip_sync.h"
#include "tools/author/phone_set.h"
#include "tools/author/speech_synthesis.h"
#include "tools/author/transcript_aligner.h"
#include "tools/common/output_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// The jaw has to be strictly below this to count as closed.
constexpr int kClosedJaw = 200;
constexpr uint32_t kWidenMs = 20;

const char* const kTexts[] = {
    "Peter Piper picked a peck of pickled peppers. Bob bought a big blue map.",
    "My mother made marmalade by the open window, and the boys played ball.",
    "Please remember the bright lamp above the table, then move the boxes back.",
    "A quiet evening by the harbour, where boats bob up and down in the moonlight.",
};
const char* const kVoices[] = {"en-us", "en", "en-us+f3"};

const char* const kLibrivox = "/usr/share/pocketsphinx/test/data/librivox/";

// Running sums for a correlation between jaw (X) and reference openness (Y). Keeping sums instead
// of a finished r lets many utterances be pooled in one score, weighted by their frames.
struct Score
{
    double sumXY = 0, sumX = 0, sumY = 0, sumXX = 0, sumYY = 0;
    size_t n = 0;
    size_t closures = 0, closed = 0;
    double audioSeconds = 0, alignSeconds = 0;

    // Pearson's r from the sums. It needs at least one frame, and both the jaw and the openness
    // must vary, or the divisor is zero.
    double R() const
    {
        const double cov = sumXY - sumX * sumY / n;
        return cov / std::sqrt((sumXX - sumX * sumX / n) * (sumYY - sumY * sumY / n));
    }
};

// A phone missing from the phone set counts as 0, like silence and closures, which take the
// default branch.
double Openness(const PhoneInfo* info)
{
    if (!info)
        return 0.0;
    switch (info->kind)
    {
    case PhoneKind::OpenVowel:
        return 1.0;
    case PhoneKind::OtherVowel:
        return 0.6;
    case PhoneKind::Consonant:
        return 0.3;
    default:
        return 0.0;
    }
}

void AddToScore(const std::vector<PhoneSegment>& reference, const LipSyncCurve& curve, Score* score)
{
    // This index only moves forward, so the reference must be in time order.
    size_t phone = 0;
    for (size_t i = 0; i < curve.shapes.size(); ++i)
    {
        const uint32_t t = static_cast<uint32_t>(i * kLipSyncHopMs);
        // A phone's end is exclusive: at t = 100 a phone ending at 100 is passed over. Starts are
        // not tested, so a frame in a gap is scored against the next phone.
        while (phone < reference.size() && reference[phone].nEndMs <= t)
            ++phone;
        // Curve frames after the last phone have no reference and stay out of the correlation.
        if (phone == reference.size())
            break;
        const double x = curve.shapes[i].nJawOpen;
        const double y = Openness(FindPhone(reference[phone].phone));
        score->sumX += x, score->sumY += y, score->sumXY += x * y, score->sumXX += x * x,
            score->sumYY += y * y;
        ++score->n;
    }
    for (const PhoneSegment& segment : reference)
    {
        const PhoneInfo* info = FindPhone(segment.phone);
        if (!info || info->kind != PhoneKind::Closure)
            continue;
        ++score->closures;
        // The times are unsigned, so a start within the first 20 ms is held at 0 instead of
        // wrapping to a huge value.
        const uint32_t from = segment.nStartMs > kWidenMs ? segment.nStartMs - kWidenMs : 0;
        bool reached = false;
        // A phone from 100 to 160 ms is searched from 80 up to and including 180. One sample below
        // the limit is enough.
        for (uint32_t t = from; t <= segment.nEndMs + kWidenMs; t += kLipSyncHopMs)
            reached = reached || SampleLipSync(curve, t).nJawOpen < kClosedJaw;
        score->closed += reached ? 1 : 0;
    }
}

// CH and JH belong here because they too begin with a closure; M does not, as its sound goes on
// while the lips are shut.
bool IsStop(const std::string& phone)
{
    for (const char* stop : {"P", "B", "T", "D", "K", "G", "CH", "JH"})
        if (phone == stop)
            return true;
    return false;
}

// The reference with each stop after a sound starting where the quiet
// before its release starts (5 ms steps, 25 dB below the speech level),
// leaving the phone before at least 25 ms.
std::vector<PhoneSegment> WithClosuresInStops(std::vector<PhoneSegment> phones,
                                              const std::vector<int16_t>& samples, int rate)
{
    constexpr uint32_t kStepMs = 5;
    // Samples per step, rounded down: 80 at 16000 Hz, 110 at 22050 Hz. The rate must be at least
    // 200 Hz, or the step is zero and the division below fails.
    const size_t step = static_cast<size_t>(rate) * kStepMs / 1000;
    std::vector<double> levels(samples.size() / step);
    for (size_t f = 0; f < levels.size(); ++f)
    {
        // Starting at 1 keeps the logarithm finite for digital silence: 80 zero samples give about
        // -19 dB.
        double energy = 1.0;
        for (size_t i = 0; i < step; ++i)
            energy += static_cast<double>(samples[f * step + i]) * samples[f * step + i];
        levels[f] = 10.0 * std::log10(energy / static_cast<double>(step));
    }
    if (levels.empty())
        return phones;
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The speech level is the 90th percentile of the step levels, so a few loud peaks don't set
    // it. With 1000 steps it is entry 900 of the sorted list.
    const double quietDb = sorted[sorted.size() * 9 / 10] - 25.0;
    for (size_t k = 1; k < phones.size(); ++k)
    {
        // After silence there is no sounding phone whose tail could hold the closure, so the stop
        // keeps its event time.
        if (!IsStop(phones[k].phone) || phones[k - 1].phone == kSilencePhone)
            continue;
        uint32_t start = phones[k].nStartMs;
        // The level tested is that of the step just before start: at 160 ms it is index 31,
        // covering 155 to 160. The size check ends the walk at once for events timed past the last
        // whole step.
        while (start >= phones[k - 1].nStartMs + 25 && start / kStepMs - 1 < levels.size() &&
               levels[start / kStepMs - 1] < quietDb)
            start -= kStepMs;
        // Both edges get the same time, so the two phones meet without gap or overlap. When stops
        // follow one another, the later one sees the start already moved here.
        phones[k - 1].nEndMs = start;
        phones[k].nStartMs = start;
    }
    return phones;
}

void FillWave(const std::vector<int16_t>& samples, int rate, CZQWave& wave)
{
    const WAVEFORMATEX format = MakePcmFormat(1, static_cast<DWORD>(rate), 16);
    const auto bytes = static_cast<DWORD>(samples.size() * sizeof(int16_t));
    wave.SetFormat(&format);
    wave.CreateBuffer(bytes);
    // The length is set explicitly because it, and not the buffer's capacity, is what frame access
    // is checked against.
    wave.m_dwSize = bytes;
    std::memcpy(wave.m_pData, samples.data(), bytes);
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Print(const char* name, const Score& score)
{
    // Taking at least 1 as the divisor prints 0 % when the reference holds no closures.
    std::printf("%-34s r %.3f  p/b/m %zu/%zu = %.1f %%", name, score.R(), score.closed, score.closures,
                100.0 * static_cast<double>(score.closed) /
                    static_cast<double>(std::max<size_t>(score.closures, 1)));
    // Scores that were never timed leave alignSeconds at 0 and print no speed.
    if (score.alignSeconds > 0)
        std::printf("  alignment %.0fx real time", score.audioSeconds / score.alignSeconds);
    std::printf("\n");
}

void EvaluateSynthetic()
{
    // These pool all voices and texts, so their r is computed over all frames together and is not
    // the mean of the per-voice figures.
    Score aligned, spoken, alignedClosures;
    for (const char* voice : kVoices)
    {
        Score alignedVoice;
        for (const char* text : kTexts)
        {
            const SpokenText speech = SpeakText(text, {voice, 175});
            const std::vector<PhoneSegment> reference = SpokenPhoneSegments(speech);
            CZQWave wave;
            FillWave(speech.samples, speech.nRate, wave);
            // The timed span includes the MonoVoiceOf conversion as well as the alignment.
            const auto start = std::chrono::steady_clock::now();
            const LipSyncCurve curve = AlignedMouth(MonoVoiceOf(wave), text).curve;
            alignedVoice.alignSeconds += Seconds(std::chrono::steady_clock::now() - start);
            alignedVoice.audioSeconds += static_cast<double>(speech.samples.size()) / speech.nRate;
            AddToScore(reference, curve, &alignedVoice);
            // Setting the variable to any value, even an empty one, adds a line for each text.
            if (std::getenv("EVAL_VERBOSE"))
            {
                // A fresh score is needed, since alignedVoice already holds the voice's earlier
                // texts.
                Score one;
                AddToScore(reference, curve, &one);
                Print(text, one);
            }
            AddToScore(reference, curve, &aligned);
            // The same curve is scored again; only the reference times differ.
            AddToScore(WithClosuresInStops(reference, speech.samples, speech.nRate), curve, &alignedClosures);
            // This hides the loop's voice name until the end of the block; the Print after the
            // inner loop uses the name again.
            const MonoVoice voice = MonoVoiceOf(wave);
            AddToScore(reference, PhoneLipSync(reference, voice.samples, voice.nRate), &spoken);
        }
        // AddToScore leaves the times alone, so they are carried over once per voice.
        aligned.alignSeconds += alignedVoice.alignSeconds;
        aligned.audioSeconds += alignedVoice.audioSeconds;
        Print((std::string("aligned, espeak-ng ") + voice).c_str(), alignedVoice);
    }
    Print("aligned, all espeak-ng voices", aligned);
    Print("aligned, stops keeping closures", alignedClosures);
    Print("--say (espeak-ng events)", spoken);
}

void EvaluateRecorded()
{
    std::ifstream list(std::string(kLibrivox) + "transcription");
    // Without the recordings this part ends with a note, and the synthetic results already printed
    // stand.
    if (!list)
    {
        std::printf("recorded speech: pocketsphinx-testdata is not installed\n");
        return;
    }
    Score score;
    for (std::string line; std::getline(list, line);)
    {
        // The id is in the last parentheses of the line: "<s> some words </s> (book-01)" gives
        // book-01. Searching from the end lets the text hold parentheses of its own.
        const size_t open = line.rfind('(');
        const std::string id = line.substr(open + 1, line.rfind(')') - open - 1);
        std::string text = line.substr(0, open);
        // Each line must hold both tags, because erase throws when find returns npos.
        for (const char* tag : {"<s>", "</s>"})
            text.erase(text.find(tag), std::strlen(tag));
        const std::string path = std::string(kLibrivox) + id + ".wav";
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        CAudioFileDecoder decoder(bytes, path);
        std::vector<int16_t> samples;
        decoder.Run(16000, 1,
                    [&](const float* const* planes, int frames)
                    {
                        // Blocks are appended in the order they arrive, with full scale 1.0
                        // becoming 32767.
                        for (int i = 0; i < frames; ++i)
                            samples.push_back(static_cast<int16_t>(std::lround(planes[0][i] * 32767.0f)));
                    });
        CZQWave wave;
        FillWave(samples, 16000, wave);
        const MonoVoice voice = MonoVoiceOf(wave);
        // Only the alignment is timed here; the mono conversion is already done, unlike in the
        // synthetic run.
        const auto start = std::chrono::steady_clock::now();
        const std::vector<PhoneSegment> phones = AlignTranscript(voice.samples, voice.nRate, text);
        score.alignSeconds += Seconds(std::chrono::steady_clock::now() - start);
        score.audioSeconds += static_cast<double>(samples.size()) / 16000.0;
        // The same phones drive the mouth and serve as its reference, so this r shows how well the
        // mouth follows the phones and says nothing about the accuracy of the alignment.
        AddToScore(phones, PhoneLipSync(phones, voice.samples, voice.nRate), &score);
    }
    Print("recorded read book, vs alignment", score);
}

} // namespace

int main()
{
    EvaluateSynthetic();
    EvaluateRecorded();
    // The scores are only printed; a low one does not change the exit code.
    return 0;
}
