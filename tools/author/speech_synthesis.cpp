/*
 * Speaks a text through espeak-ng and turns the result into timed sentences, a WAV file and a
 * mouth curve. SpeakText holds the library's lock while the callback gathers samples, phonemes and
 * sentence marks through one global pointer, then works out end times once the lock is released.
 * The other outputs are computed from the finished SpokenText alone. Times are milliseconds from
 * the start of the voice, and phoneme ends must be filled in before sentences or segments are made
 * from them.
 */
#include "tools/author/speech_synthesis.h"

#include "tools/author/espeak_library.h"
#include "tools/author/phone_lip_sync.h"
#include "tools/author/phone_set.h"
#include "tools/common/number_text.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <espeak-ng/speak_lib.h>

namespace
{

// Where a sentence begins, both in the text and in the sound.
struct SentenceMark
{
    size_t nCharacter; // espeak-ng counts characters from 1
    uint32_t nStartMs;
};

// What one synthesis gathers. The marks stay out of SpokenText because they only serve to build
// its sentences afterwards.
struct SynthesisRun
{
    // Not owned; points at the local result in SpeakText.
    SpokenText* pSpoken;
    std::vector<SentenceMark> marks;
};

// The run the callback fills; set only while the library's lock is held.
SynthesisRun* g_pRun = nullptr;

// A negative position would wrap to a huge time in the cast, so it counts as 0.
uint32_t EventMs(const espeak_EVENT& event)
{
    return static_cast<uint32_t>(std::max(event.audio_position, 0));
}

// espeak-ng calls this repeatedly with successive pieces of sound, so everything is appended.
int OnSynthesis(short* wav, int count, espeak_EVENT* events)
{
    SynthesisRun* run = g_pRun;
    if (!run)
        return 0;
    // The closing call of a synthesis passes a null wav; its events are still read below.
    if (wav && count > 0)
        run->pSpoken->samples.insert(run->pSpoken->samples.end(), wav, wav + count);
    // The list carries no count, only a terminating event.
    for (const espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event)
    {
        if (event->type == espeakEVENT_PHONEME)
        {
            // The name sits in a fixed array that has no terminator when full, hence strnlen. The
            // end time stays 0 until SpeakText knows where the next phoneme starts.
            const char* name = event->id.string;
            run->pSpoken->phonemes.push_back(
                {std::string(name, strnlen(name, sizeof(event->id.string))), EventMs(*event), 0});
        }
        else if (event->type == espeakEVENT_SENTENCE)
            run->marks.push_back({static_cast<size_t>(std::max(event->text_position, 1)), EventMs(*event)});
    }
    // Zero tells espeak-ng to carry on; 1 would stop the synthesis.
    return 0;
}

// The byte offset of UTF-8 character nCharacter (counted from 1).
size_t ByteOfCharacter(const std::string& text, size_t nCharacter)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Continuation bytes (10xxxxxx) are not counted. In "é!" the bytes are C3 A9 21, so
        // character 2 is at offset 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++seen == nCharacter)
            return i;
    }
    return text.size();
}

// The empty test must come first, as front() needs a character.
bool IsPause(const SpokenPhoneme& phoneme)
{
    return phoneme.name.empty() || phoneme.name.front() == '_';
}

// Each sentence runs from its mark to where its last sound ends.
std::vector<TimedSentence> Sentences(const std::string& text, const std::vector<SentenceMark>& marks,
                                     const std::vector<SpokenPhoneme>& phonemes, uint32_t nEndMs)
{
    std::vector<TimedSentence> sentences;
    for (size_t s = 0; s < marks.size(); ++s)
    {
        const size_t from = ByteOfCharacter(text, marks[s].nCharacter);
        const size_t to = s + 1 < marks.size() ? ByteOfCharacter(text, marks[s + 1].nCharacter) : text.size();
        const uint32_t nextMs = s + 1 < marks.size() ? marks[s + 1].nStartMs : nEndMs;
        // Starting at the mark means a sentence without any sound keeps zero length and is dropped
        // below.
        uint32_t soundEndMs = marks[s].nStartMs;
        for (const SpokenPhoneme& phoneme : phonemes)
        {
            // With marks at 0 and 1500 and a pause from 1200 to 1500, the first sentence ends at
            // 1200.
            if (phoneme.nStartMs >= marks[s].nStartMs && phoneme.nStartMs < nextMs && !IsPause(phoneme))
                soundEndMs = std::max(soundEndMs, phoneme.nEndMs);
        }
        // Marks out of order give an empty text instead of a wrapped length.
        std::string words(TrimmedText(std::string_view(text).substr(from, to > from ? to - from : 0)));
        if (!words.empty() && soundEndMs > marks[s].nStartMs)
            sentences.push_back({std::move(words), marks[s].nStartMs, soundEndMs});
    }
    return sentences;
}

// The 44-byte head of a plain PCM WAV file, little-endian throughout.
#pragma pack(push, 1)
struct WavHead
{
    char riff[4];
    uint32_t riffBytes; // everything after this field
    char wave[4];
    char fmt[4];
    // Counts the bytes from formatTag to bitsPerSample.
    uint32_t fmtBytes;
    uint16_t formatTag;
    uint16_t channels;
    uint32_t rate;
    uint32_t bytesPerSecond;
    // Bytes of one sample across all channels.
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    char data[4];
    uint32_t dataBytes;
};
#pragma pack(pop)
// The struct is copied into the file as it stands, so padding or a moved field would spoil the
// header.
static_assert(sizeof(WavHead) == 44);
static_assert(offsetof(WavHead, fmtBytes) == 16 && offsetof(WavHead, dataBytes) == 40);

} // namespace

// Options not given keep their defaults. The voice name is not checked until SpeakText asks
// espeak-ng for it.
SpeechOptions SpeechOptionsOf(const CCommandArgs& parsed)
{
    SpeechOptions options;
    if (const std::string* voice = parsed.Value("--say-voice"))
        options.voice = *voice;
    if (const std::string* rate = parsed.Value("--say-rate"))
    {
        int64_t wpm = 0;
        // The range is tested on the 64-bit value, so a huge number can't wrap into it when
        // narrowed to int.
        if (!ParseWholeNumber(*rate, &wpm) || wpm < kMinWordsPerMinute || wpm > kMaxWordsPerMinute)
            throw CUsageError("--say-rate takes " + std::to_string(kMinWordsPerMinute) + " to " +
                              std::to_string(kMaxWordsPerMinute) + " words a minute (got '" + *rate + "')");
        options.nWordsPerMinute = static_cast<int>(wpm);
    }
    return options;
}

// Throws CToolError for an unknown voice, a failed synthesis or a text that gives no samples.
SpokenText SpeakText(const std::string& text, const SpeechOptions& options)
{
    CEspeakLibrary& library = CEspeakLibrary::Instance();
    SpokenText spoken;
    SynthesisRun run{&spoken, {}};
    {
        // Voice, rate, callback and g_pRun are shared by the whole process, so one lock covers
        // them from the first setting to the end of the synthesis.
        const auto lock = library.Lock();
        if (espeak_SetVoiceByName(options.voice.c_str()) != EE_OK)
            throw CToolError("--say-voice", "espeak-ng has no voice '" + options.voice + "'");
        espeak_SetParameter(espeakRATE, options.nWordsPerMinute, 0);
        g_pRun = &run;
        espeak_SetSynthCallback(OnSynthesis);
        // The size includes the terminating zero.
        const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                 espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
        // Waits until espeak-ng has finished, so no callback can still need the run when the
        // pointer is cleared.
        espeak_Synchronize();
        // Cleared before the result is tested, so a throw leaves no pointer to a dead local.
        g_pRun = nullptr;
        if (result != EE_OK)
            throw CToolError("--say", "espeak-ng could not speak the text");
    }
    spoken.nRate = library.SampleRate();
    if (spoken.samples.empty())
        throw CToolError("--say", "the text gives no speech");
    const uint32_t endMs =
        static_cast<uint32_t>(spoken.samples.size() * 1000 / static_cast<size_t>(spoken.nRate));
    // A phoneme lasts until the next one starts.
    for (size_t i = 0; i < spoken.phonemes.size(); ++i)
    {
        // Also keeps the clamp below valid, which needs its lower bound no higher than endMs.
        spoken.phonemes[i].nStartMs = std::min(spoken.phonemes[i].nStartMs, endMs);
        spoken.phonemes[i].nEndMs = i + 1 < spoken.phonemes.size() ? spoken.phonemes[i + 1].nStartMs : endMs;
        // The next start has not been capped yet, and may lie before this one. Starts of 90 then
        // 80 give the first phoneme an end of 90, so no length.
        spoken.phonemes[i].nEndMs = std::clamp(spoken.phonemes[i].nEndMs, spoken.phonemes[i].nStartMs, endMs);
    }
    spoken.sentences = Sentences(text, run.marks, spoken.phonemes, endMs);
    return spoken;
}

std::vector<uint8_t> SpokenWavBytes(const SpokenText& spoken)
{
    // Leaves room for the header, so neither dataBytes nor the 36 added to it overflows 32 bits.
    if (spoken.samples.size() > (UINT32_MAX - sizeof(WavHead)) / sizeof(int16_t))
        throw CToolError("--say", "the spoken text is too long for a WAV file");
    const auto dataBytes = static_cast<uint32_t>(spoken.samples.size() * sizeof(int16_t));
    const auto rate = static_cast<uint32_t>(spoken.nRate);
    // Values follow the field order of WavHead: mono, 16-bit PCM. 22050 samples make 44100 data
    // bytes and a riffBytes of 44136.
    const WavHead head{{'R', 'I', 'F', 'F'},
                       36 + dataBytes,
                       {'W', 'A', 'V', 'E'},
                       {'f', 'm', 't', ' '},
                       16,
                       1,
                       1,
                       rate,
                       rate * 2,
                       2,
                       16,
                       {'d', 'a', 't', 'a'},
                       dataBytes};
    std::vector<uint8_t> bytes(sizeof head + dataBytes);
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, spoken.samples.data(), dataBytes);
    return bytes;
}

// Fills the voice from 0 to its end, with silence wherever no phone is known, as PhoneLipSync
// expects.
std::vector<PhoneSegment> SpokenPhoneSegments(const SpokenText& spoken)
{
    std::vector<PhoneSegment> segments;
    const uint32_t endMs =
        static_cast<uint32_t>(spoken.samples.size() * 1000 / static_cast<size_t>(std::max(spoken.nRate, 1)));
    // How far the segments reach so far.
    uint32_t at = 0;
    const auto add = [&](std::string phone, uint32_t startMs, uint32_t stopMs)
    {
        // Callers may pass an empty span freely; it adds nothing and leaves the reach alone.
        if (stopMs <= startMs)
            return;
        // Only silences merge. PhoneLipSync judges a silence by its length, so two of 60 ms must
        // count as one pause of 120 ms, not as two short breaths. Repeated sounds stay separate.
        if (!segments.empty() && segments.back().phone == phone && phone == kSilencePhone)
            segments.back().nEndMs = stopMs;
        else
            segments.push_back({std::move(phone), startMs, stopMs});
        at = stopMs;
    };
    for (const SpokenPhoneme& phoneme : spoken.phonemes)
    {
        const std::vector<std::string> phones =
            IsPause(phoneme) ? std::vector<std::string>{} : CmuPhonesOfEspeak(phoneme.name);
        // Covers a gap before the phoneme, such as a first one that starts at 50 ms.
        add(std::string(kSilencePhone), at, phoneme.nStartMs);
        if (phones.empty())
        {
            add(std::string(kSilencePhone), phoneme.nStartMs, phoneme.nEndMs);
            continue;
        }
        // A phoneme that is two CMU phones (a vowel before r) is split evenly.
        const uint32_t length = phoneme.nEndMs - phoneme.nStartMs;
        // "AA R" from 100 to 175 ms becomes AA to 137 and R from there; the last part ends exactly
        // on the phoneme's end.
        for (size_t p = 0; p < phones.size(); ++p)
            add(phones[p], phoneme.nStartMs + static_cast<uint32_t>(length * p / phones.size()),
                phoneme.nStartMs + static_cast<uint32_t>(length * (p + 1) / phones.size()));
    }
    add(std::string(kSilencePhone), at, endMs);
    // Happens when the sound is shorter than a millisecond; PhoneLipSync gives no curve for an
    // empty list.
    if (segments.empty())
        segments.push_back({std::string(kSilencePhone), 0, endMs});
    return segments;
}

LipSyncCurve SpokenLipSync(const SpokenText& spoken)
{
    std::vector<float> samples(spoken.samples.size());
    // Scales to -1..1. The range matters when the voice has no vowels, as loudness is then
    // measured against 0 dB.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(spoken.samples[i]) / 32768.0f;
    return PhoneLipSync(SpokenPhoneSegments(spoken), samples, static_cast<uint32_t>(spoken.nRate));
}
