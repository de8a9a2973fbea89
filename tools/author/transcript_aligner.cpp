#include "tools/author/transcript_aligner.h"

#include "tools/author/phone_set.h"
#include "tools/author/transcript_pronunciation.h"
#include "tools/common/av_handles.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/jsgf.h>

namespace
{

constexpr int kModelRate = 16000;
constexpr uint32_t kFrameMs = 10; // pocketsphinx's default frame rate, 100 a second
constexpr int kFrameSamples = kModelRate / 100;
// Frame f is the 25.6 ms window from f * kFrameMs: what it hears is centred
// this much later.
constexpr uint32_t kWindowCentreMs = 13;
// Recordings longer than this are cut at pauses into pieces of at most
// kPieceMs where the pauses allow, so each grammar stays small.
constexpr uint32_t kWholeMaxMs = 25000;
constexpr uint32_t kPieceMs = 20000;
// A pause: at least this long, and this far below the speech level or this
// near the background.
constexpr uint32_t kPauseMinMs = 250;
constexpr double kPauseBelowDb = 30.0;
constexpr double kPauseAboveFloorDb = 6.0;
// A pause inside what the decoder gave one phone: long enough that the
// mouth shuts on it, longer than any stop's gap.
constexpr uint32_t kInnerPauseMs = 100;
constexpr uint32_t kPadMs = 200;
// Beams far wider than recognition uses: the grammar leaves few paths, and
// narrowband speech scores poorly against the wideband model, so the
// default beams can prune the one path that reaches the end.
constexpr const char* kBeam = "1e-100";
constexpr size_t kPadSamples = kPadMs * kModelRate / 1000;

struct CCmdLnFree
{
    void operator()(cmd_ln_t* p) const { cmd_ln_free_r(p); }
};
struct CDecoderFree
{
    void operator()(ps_decoder_t* p) const { ps_free(p); }
};
struct CJsgfFree
{
    void operator()(jsgf_t* p) const { jsgf_grammar_free(p); }
};
struct CFsgFree
{
    void operator()(fsg_model_t* p) const { fsg_model_free(p); }
};
using CmdLnPtr = std::unique_ptr<cmd_ln_t, CCmdLnFree>;
using JsgfPtr = std::unique_ptr<jsgf_t, CJsgfFree>;
using FsgPtr = std::unique_ptr<fsg_model_t, CFsgFree>;
using DecoderPtr = std::unique_ptr<ps_decoder_t, CDecoderFree>;

std::vector<int16_t> ResampleTo16k(std::span<const float> samples, uint32_t nRate)
{
    std::vector<int16_t> out;
    if (samples.empty())
        return out;
    SwrContext* made = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_S16, kModelRate, &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(nRate), 0, nullptr) < 0)
        throw CToolError("voice", "cannot resample the voice for alignment");
    const SwrContextPtr resampler(made);
    if (swr_init(resampler.get()) < 0)
        throw CToolError("voice", "cannot resample the voice for alignment");
    const int64_t room =
        av_rescale_rnd(static_cast<int64_t>(samples.size()), kModelRate, nRate, AV_ROUND_UP) + 64;
    out.resize(static_cast<size_t>(room));
    const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
    auto* to = reinterpret_cast<uint8_t*>(out.data());
    int got =
        swr_convert(resampler.get(), &to, static_cast<int>(room), &in, static_cast<int>(samples.size()));
    if (got < 0)
        throw CToolError("voice", "cannot resample the voice for alignment");
    size_t total = static_cast<size_t>(got);
    to = reinterpret_cast<uint8_t*>(out.data() + total);
    got = swr_convert(resampler.get(), &to, static_cast<int>(room) - got, nullptr, 0);
    total += static_cast<size_t>(std::max(got, 0));
    out.resize(total);
    return out;
}

std::vector<double> FrameLevelsDb(const std::vector<int16_t>& samples)
{
    std::vector<double> levels(samples.size() / kFrameSamples);
    for (size_t f = 0; f < levels.size(); ++f)
    {
        double energy = 1.0;
        for (int i = 0; i < kFrameSamples; ++i)
        {
            const double s = samples[f * kFrameSamples + static_cast<size_t>(i)];
            energy += s * s;
        }
        levels[f] = 10.0 * std::log10(energy / kFrameSamples);
    }
    return levels;
}

struct Piece
{
    size_t nFirstFrame;
    size_t nEndFrame;
    size_t nSpeechFrames;
};

// Cuts the recording in the middle of pauses into pieces of at most
// kPieceMs where there is a pause to cut at.
// Which frames are quiet: far below the level of the speech (the loudest
// tenth of the frames), or near the background (the quietest tenth).
std::vector<bool> QuietFrames(const std::vector<double>& levels)
{
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double speechDb = sorted.empty() ? 0.0 : sorted[sorted.size() * 9 / 10];
    const double floorDb = sorted.empty() ? 0.0 : sorted[sorted.size() / 10];
    const double quietDb = std::max(speechDb - kPauseBelowDb, floorDb + kPauseAboveFloorDb);
    std::vector<bool> quiet(levels.size());
    for (size_t f = 0; f < levels.size(); ++f)
        quiet[f] = levels[f] < quietDb;
    return quiet;
}

std::vector<Piece> SplitAtPauses(const std::vector<bool>& quietFrames)
{
    const size_t frames = quietFrames.size();
    const auto quiet = [&](size_t f) { return quietFrames[f]; };

    std::vector<size_t> cuts; // pause middles
    if (frames * kFrameMs > kWholeMaxMs)
    {
        for (size_t f = 0; f < frames;)
        {
            if (!quiet(f))
            {
                ++f;
                continue;
            }
            size_t end = f;
            while (end < frames && quiet(end))
                ++end;
            if ((end - f) * kFrameMs >= kPauseMinMs && f > 0 && end < frames)
                cuts.push_back((f + end) / 2);
            f = end;
        }
    }
    std::vector<Piece> pieces;
    size_t start = 0;
    size_t lastCut = 0;
    for (const size_t cut : cuts)
    {
        if ((cut - start) * kFrameMs > kPieceMs && lastCut > start)
        {
            pieces.push_back({start, lastCut, 0});
            start = lastCut;
        }
        lastCut = cut;
    }
    if ((frames - start) * kFrameMs > kPieceMs && lastCut > start)
    {
        pieces.push_back({start, lastCut, 0});
        start = lastCut;
    }
    pieces.push_back({start, frames, 0});
    for (Piece& piece : pieces)
        for (size_t f = piece.nFirstFrame; f < piece.nEndFrame; ++f)
            piece.nSpeechFrames += quiet(f) ? 0 : 1;
    return pieces;
}

std::string PhoneWord(std::string_view phone)
{
    std::string word(phone);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

class CPhoneDecoder
{
public:
    explicit CPhoneDecoder(const AlignOptions& options)
    {
        // Frames are counted from the start of the samples only when the
        // front end keeps the silent ones. The decoder's log goes nowhere: the tool's own messages are the
        // only output.
        err_set_logfp(nullptr);
        m_config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", options.modelDir.c_str(), "-samprate",
                                   "16000", "-remove_silence", "no", "-dither", "yes", "-fsgusefiller", "no",
                                   "-beam", kBeam, "-pbeam", kBeam, "-wbeam", kBeam, nullptr));
        if (m_config)
            m_decoder.reset(ps_init(m_config.get()));
        if (!m_decoder)
            throw CToolError(options.modelDir, "cannot load the speech model for alignment");
        // Every phone is a word of its own, so the grammar fixes the phone
        // order; silence is a word too, allowed only between the words of
        // the transcript (the search's own fillers would go between any two
        // phones).
        std::vector<std::string_view> phones;
        for (std::string_view name :
             {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY",
              "UH", "UW", "P",  "B",  "M",  "F",  "V",  "W",  "R",  "SH", "ZH", "CH", "JH",
              "S",  "Z",  "TH", "DH", "T",  "D",  "N",  "L",  "K",  "G",  "NG", "HH", "Y"})
            phones.push_back(name);
        if (ps_add_word(m_decoder.get(), "sil", "SIL", FALSE) < 0)
            throw CToolError(options.modelDir, "the speech model lacks a silence phone");
        for (size_t i = 0; i < phones.size(); ++i)
        {
            const std::string word = PhoneWord(phones[i]);
            const std::string pron(phones[i]);
            if (ps_add_word(m_decoder.get(), word.c_str(), pron.c_str(), i + 1 == phones.size()) < 0)
                throw CToolError(options.modelDir, "the speech model lacks the phone " + pron);
        }
    }

    // The phones decoded from samples against grammar, with times in ms
    // from the samples' start.
    std::vector<PhoneSegment> Decode(const std::string& grammar, std::span<const int16_t> samples)
    {
        std::vector<PhoneSegment> segments;
        ps_decoder_t* ps = m_decoder.get();
        if (!SetGrammar(grammar) || ps_set_search(ps, "align") < 0)
            return segments;
        if (ps_start_utt(ps) < 0)
            return segments;
        // Quiet padding on both sides, so speech that starts or ends right at
        // the piece's edge still has the silence the model expects there.
        std::vector<int16_t> padded(kPadSamples, 0);
        padded.insert(padded.end(), samples.begin(), samples.end());
        padded.resize(padded.size() + kPadSamples, 0);
        uint32_t noise = 1;
        for (size_t i = 0; i < padded.size(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            if (i < kPadSamples || i >= kPadSamples + samples.size())
                padded[i] = static_cast<int16_t>(static_cast<int>(noise >> 29) - 4);
        }
        ps_process_raw(ps, padded.data(), padded.size(), FALSE, TRUE);
        ps_end_utt(ps);
        for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg))
        {
            int first = 0;
            int last = 0;
            ps_seg_frames(seg, &first, &last);
            std::string name = ps_seg_word(seg);
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const PhoneInfo* info = FindPhone(name);
            if (!info || info->kind == PhoneKind::Silence || last < first)
                continue;
            // Every phone is kept, so they can be counted against the
            // words; one that fell in the padding is left with no length.
            const int pad = static_cast<int>(kPadMs / kFrameMs);
            const int frames = static_cast<int>(samples.size() / kFrameSamples);
            const int start = std::clamp(first - pad, 0, frames);
            const int end = std::clamp(last + 1 - pad, start, frames);
            segments.push_back({std::string(info->name),
                                static_cast<uint32_t>(start) * kFrameMs + kWindowCentreMs,
                                static_cast<uint32_t>(end) * kFrameMs + kWindowCentreMs});
        }
        return segments;
    }

private:
    // The grammar as the search named "align". Parsed here rather than by
    // ps_set_jsgf_string, which does not free the parsed grammar.
    bool SetGrammar(const std::string& grammar)
    {
        const JsgfPtr jsgf(jsgf_parse_string(grammar.c_str(), nullptr));
        jsgf_rule_t* rule = jsgf ? jsgf_get_public_rule(jsgf.get()) : nullptr;
        if (!rule)
            return false;
        const FsgPtr fsg(jsgf_build_fsg(jsgf.get(), rule, ps_get_logmath(m_decoder.get()),
                                        cmd_ln_float32_r(m_config.get(), "-lw")));
        // The search keeps its own reference to the model.
        return fsg && ps_set_fsg(m_decoder.get(), "align", fsg.get()) >= 0;
    }

    CmdLnPtr m_config;
    DecoderPtr m_decoder;
};

// "w0 [w1 [w2 ...]]" after the mandatory words: the piece may end after
// any word from the mandatory count on; with bPauses an optional silence
// before, between and after the words.
std::string PieceGrammar(const std::vector<TranscriptWord>& words, size_t nFirst, size_t nMandatory,
                         size_t nEnd, bool bPauses)
{
    const std::string pause = bPauses ? "[ sil ] " : "";
    std::string rule = pause;
    for (size_t w = nFirst; w < nEnd; ++w)
    {
        if (w >= nFirst + nMandatory)
            rule += "[ ";
        for (const std::string& phone : words[w].phones)
            rule += PhoneWord(phone) + ' ';
        rule += pause;
    }
    rule.append(nEnd - std::min(nEnd, nFirst + nMandatory), ']');
    return "#JSGF V1.0;\ngrammar align;\npublic <utterance> = " + rule + ";\n";
}

// Spreads phones evenly over [nStartMs, nEndMs), for speech the decoder
// could not place.
void SpreadPhones(const std::vector<TranscriptWord>& words, size_t nFirst, size_t nEnd, uint32_t nStartMs,
                  uint32_t nEndMs, std::vector<PhoneSegment>* out)
{
    std::vector<std::string_view> phones;
    std::vector<int32_t> wordOf;
    for (size_t w = nFirst; w < nEnd; ++w)
    {
        phones.insert(phones.end(), words[w].phones.begin(), words[w].phones.end());
        wordOf.insert(wordOf.end(), words[w].phones.size(), words[w].nIndex);
    }
    if (phones.empty() || nEndMs <= nStartMs)
        return;
    const double step = static_cast<double>(nEndMs - nStartMs) / static_cast<double>(phones.size());
    for (size_t i = 0; i < phones.size(); ++i)
        out->push_back({std::string(phones[i]),
                        nStartMs + static_cast<uint32_t>(step * static_cast<double>(i)),
                        nStartMs + static_cast<uint32_t>(step * static_cast<double>(i + 1)), wordOf[i]});
}

// A pause the decoder gave to the phone around it (the gap of a stop
// stretched over a breath): kInnerPauseMs or more of quiet frames inside
// a phone become a gap, which CoverWithSilence fills with SIL.
std::vector<PhoneSegment> SplitOutPauses(std::vector<PhoneSegment> phones, const std::vector<bool>& quiet)
{
    std::vector<PhoneSegment> out;
    for (PhoneSegment& phone : phones)
    {
        const size_t first = std::min<size_t>(quiet.size(), phone.nStartMs / kFrameMs);
        const size_t end = std::min<size_t>(quiet.size(), phone.nEndMs / kFrameMs);
        size_t runStart = first;
        size_t at = first;
        uint32_t fromMs = phone.nStartMs;
        for (; at <= end; ++at)
        {
            if (at < end && quiet[at])
                continue;
            if ((at - runStart) * kFrameMs >= kInnerPauseMs)
            {
                const auto quietFromMs = static_cast<uint32_t>(runStart) * kFrameMs;
                if (quietFromMs > fromMs)
                    out.push_back({phone.phone, fromMs, quietFromMs, phone.nWord});
                fromMs = static_cast<uint32_t>(at) * kFrameMs;
            }
            runStart = at + 1;
        }
        // What is left after a pause, unless less than a frame.
        if (phone.nEndMs >= fromMs + kFrameMs || (fromMs == phone.nStartMs && phone.nEndMs > fromMs))
            out.push_back({phone.phone, fromMs, phone.nEndMs, phone.nWord});
    }
    return out;
}

// Orders segments, trims overlaps and fills every gap with SIL so the
// segments cover [0, nDurationMs).
std::vector<PhoneSegment> CoverWithSilence(std::vector<PhoneSegment> phones, uint32_t nDurationMs)
{
    std::vector<PhoneSegment> out;
    uint32_t at = 0;
    for (PhoneSegment& phone : phones)
    {
        phone.nStartMs = std::max(phone.nStartMs, at);
        phone.nEndMs = std::min(phone.nEndMs, nDurationMs);
        if (phone.nEndMs <= phone.nStartMs)
            continue;
        if (phone.nStartMs > at)
            out.push_back({std::string(kSilencePhone), at, phone.nStartMs});
        at = phone.nEndMs;
        out.push_back(std::move(phone));
    }
    if (at < nDurationMs || out.empty())
        out.push_back({std::string(kSilencePhone), at, nDurationMs});
    return out;
}

} // namespace

bool IsAlignedLanguage(std::string_view language)
{
    return language == "en" || language == "en-us" || language == "en-US";
}

std::vector<PhoneSegment> AlignTranscript(std::span<const float> samples, uint32_t nRate,
                                          std::string_view text, const AlignOptions& options)
{
    if (!IsAlignedLanguage(options.language))
        throw CToolError("--language", "transcripts in '" + options.language + "' are not aligned");
    if (nRate == 0)
        throw CToolError("voice", "the voice has no sample rate");
    const uint32_t durationMs =
        static_cast<uint32_t>(std::min<uint64_t>(samples.size() * 1000ULL / nRate, UINT32_MAX));
    const std::vector<TranscriptWord> words = PronounceTranscript(text, options.dictPath);
    if (words.empty() || samples.empty())
        return CoverWithSilence({}, durationMs);

    const std::vector<int16_t> voice = ResampleTo16k(samples, nRate);
    const std::vector<bool> quiet = QuietFrames(FrameLevelsDb(voice));
    const std::vector<Piece> pieces = SplitAtPauses(quiet);
    CPhoneDecoder decoder(options);

    size_t speechLeft = 0;
    for (const Piece& piece : pieces)
        speechLeft += piece.nSpeechFrames;
    std::vector<PhoneSegment> phones;
    size_t word = 0;
    for (size_t p = 0; p < pieces.size() && word < words.size(); ++p)
    {
        const Piece& piece = pieces[p];
        const bool last = p + 1 == pieces.size();
        const size_t left = words.size() - word;
        const double share = speechLeft ? static_cast<double>(piece.nSpeechFrames) / speechLeft : 1.0;
        const size_t expected = static_cast<size_t>(std::lround(share * static_cast<double>(left)));
        const size_t end = last ? words.size() : std::min(words.size(), word + expected * 3 / 2 + 4);
        const size_t mandatory = last ? left : std::max<size_t>(1, expected * 3 / 5);
        speechLeft -= piece.nSpeechFrames;
        if (piece.nSpeechFrames == 0 && !last)
            continue;

        const uint32_t offsetMs = static_cast<uint32_t>(piece.nFirstFrame) * kFrameMs;
        const uint32_t pieceEndMs = last ? durationMs : static_cast<uint32_t>(piece.nEndFrame) * kFrameMs;
        const std::span<const int16_t> audio(voice.data() + piece.nFirstFrame * kFrameSamples,
                                             last ? voice.size() - piece.nFirstFrame * kFrameSamples
                                                  : (piece.nEndFrame - piece.nFirstFrame) * kFrameSamples);
        const size_t must = std::min(mandatory, end - word);
        std::vector<PhoneSegment> found = decoder.Decode(PieceGrammar(words, word, must, end, true), audio);
        // A search with pauses can fail to reach the end of the grammar;
        // the phones alone still align.
        if (found.empty())
            found = decoder.Decode(PieceGrammar(words, word, must, end, false), audio);

        // Whole words decoded; a word cut short is aligned again with the next piece.
        size_t phoneCount = 0;
        size_t done = word;
        while (done < end && phoneCount + words[done].phones.size() <= found.size())
            phoneCount += words[done++].phones.size();
        found.resize(phoneCount);
        // The grammar fixes the order, so the i-th phone found is the i-th
        // phone of the words from word on.
        size_t inWord = 0;
        size_t of = word;
        for (PhoneSegment& segment : found)
        {
            while (inWord == words[of].phones.size())
                inWord = 0, ++of;
            segment.nWord = words[of].nIndex;
            ++inWord;
        }
        uint32_t lastEnd = offsetMs;
        for (PhoneSegment& segment : found)
        {
            segment.nStartMs += offsetMs;
            segment.nEndMs += offsetMs;
            lastEnd = segment.nEndMs;
            phones.push_back(std::move(segment));
        }
        if (last && done < words.size())
            SpreadPhones(words, done, words.size(), lastEnd, pieceEndMs, &phones);
        word = last ? words.size() : done;
    }
    return CoverWithSilence(SplitOutPauses(std::move(phones), quiet), durationMs);
}
