// Helpers shared by the wave tests: a capture of the diagnostic texts, a
// recording observer, and WAV files written byte by byte.
#pragma once

#include "audio/wave_report.h"
#include "audio/zq_wave.h"
#include "common/little_endian.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// Collects every text the waves report while it lives.
class ReportCapture
{
public:
    ReportCapture()
        : m_previous(SetWaveReportSink([this](const char* pszText) { m_texts.emplace_back(pszText); }))
    {
    }
    ~ReportCapture() { SetWaveReportSink(std::move(m_previous)); }

    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    WaveReportSink m_previous;
};

// Records what it is told; GetState answers 2 (stop) from call stopAt on.
class RecordingProgress : public IZQProgress
{
public:
    explicit RecordingProgress(int stopAt = -1) : m_stopAt(stopAt) {}

    void SetPercent(int nPercent) override { m_events.push_back(nPercent); }
    int GetState() override
    {
        m_events.push_back(kStateMark);
        return m_stopAt >= 0 && ++m_calls > m_stopAt ? kStateStop : 0;
    }

    // SetPercent values in order, with kStateMark where GetState was asked.
    static constexpr int kStateMark = -1;
    std::vector<int> m_events;

private:
    int m_stopAt;
    int m_calls = 0;
};

inline WAVEFORMATEX PcmFormat(DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

inline void PutTag(Bytes& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

inline void PutU32(Bytes& out, DWORD v)
{
    BYTE b[4];
    StoreLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

inline void PutChunk(Bytes& out, const char* tag, const Bytes& payload, DWORD declared)
{
    PutTag(out, tag);
    PutU32(out, declared);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1)
        out.push_back(0);
}

inline void PutChunk(Bytes& out, const char* tag, const Bytes& payload)
{
    PutChunk(out, tag, payload, static_cast<DWORD>(payload.size()));
}

// The fmt payload: the record's first 16 bytes, then fmtBytes - 16 more
// bytes (an extensible layout's tail), or only the first fmtBytes.
inline Bytes FmtPayload(const WAVEFORMATEX& f, size_t fmtBytes = 16)
{
    Bytes out(sizeof(WAVEFORMATEX) - 2);
    std::memcpy(out.data(), &f, out.size());
    if (fmtBytes <= out.size())
    {
        out.resize(fmtBytes);
        return out;
    }
    // cbSize, then filler.
    const size_t extra = fmtBytes - 18;
    out.push_back(static_cast<BYTE>(extra));
    out.push_back(0);
    for (size_t i = 0; i < extra; ++i)
        out.push_back(static_cast<BYTE>(0xA0 + i));
    return out;
}

inline Bytes RiffWave(const Bytes& chunks)
{
    Bytes form;
    PutTag(form, "WAVE");
    form.insert(form.end(), chunks.begin(), chunks.end());
    Bytes file;
    PutChunk(file, "RIFF", form);
    return file;
}

inline Bytes SimpleWav(const WAVEFORMATEX& f, const Bytes& data)
{
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtPayload(f));
    PutChunk(chunks, "data", data);
    return RiffWave(chunks);
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Deterministic sample bytes.
inline Bytes Noise(size_t size, unsigned seed)
{
    Bytes out(size);
    unsigned x = seed * 2654435761u + 1;
    for (BYTE& b : out)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<BYTE>(x >> 16);
    }
    return out;
}

// A heap wave holding the given format and bytes.
inline void FillWave(CZQWave& wave, const WAVEFORMATEX& f, const Bytes& data)
{
    wave.SetFormat(&f);
    wave.CreateBuffer(static_cast<DWORD>(data.size()));
    wave.m_dwSize = static_cast<DWORD>(data.size());
    if (!data.empty())
        std::memcpy(wave.Lock(), data.data(), data.size());
}

inline Bytes WaveBytes(const CZQWave& wave)
{
    if (!wave.m_pData)
        return {};
    return Bytes(wave.m_pData, wave.m_pData + wave.m_dwSize);
}
