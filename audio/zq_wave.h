// CZQWave: the program's container for sound, a PCM format record and a
// block of sample bytes, with WAV file reading, frame access and format
// conversion. The engine reads the same object, so the field order and
// widths are part of its interface.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The 18-byte PCM format record, as stored in a WAV file's fmt chunk (whose
// first 16 bytes are everything but cbSize).
struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// The PCM record of a layout: whole-byte samples, interleaved channels.
inline WAVEFORMATEX MakePcmFormat(WORD nChannels, DWORD nSamplesPerSec, WORD wBitsPerSample)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = nChannels;
    format.nSamplesPerSec = nSamplesPerSec;
    format.wBitsPerSample = wBitsPerSample;
    format.nBlockAlign = static_cast<WORD>(nChannels * (wBitsPerSample / 8));
    format.nAvgBytesPerSec = nSamplesPerSec * format.nBlockAlign;
    format.cbSize = sizeof(WAVEFORMATEX);
    return format;
}

// One frame on the 16-bit scale (-32768..32767 for full-scale samples).
struct StereoSample
{
    int32_t nLeft = 0;
    int32_t nRight = 0;

    StereoSample& operator+=(const StereoSample& other)
    {
        nLeft += other.nLeft;
        nRight += other.nRight;
        return *this;
    }

    // Each channel divides, truncating toward zero.
    StereoSample& operator/=(int divisor)
    {
        nLeft /= divisor;
        nRight /= divisor;
        return *this;
    }

    bool operator==(const StereoSample&) const = default;
};

// Observer of a long operation (Load, Resample).
class IZQProgress
{
public:
    // Value GetState gives when the user asked to stop.
    static constexpr int kStateStop = 2;

    virtual ~IZQProgress() = default;
    virtual void SetPercent(int nPercent) = 0;
    virtual int GetState() = 0;
};

// Size mask of Load, ConvertTo and Resample that keeps every byte count.
inline constexpr DWORD kAllSizes = 0xFFFFFFFF;

class CZQMMFView;

class CZQWave
{
public:
    // nStorage 1 marks a wave whose bytes may live in the sample store, 0 a
    // heap wave.
    explicit CZQWave(int nStorage = 0);
    virtual ~CZQWave();

    CZQWave(const CZQWave&) = delete;
    CZQWave& operator=(const CZQWave&) = delete;

    // Reads a RIFF WAVE file (this wave's name when pszPath is null); a
    // non-zero dwFormat converts to that standard format. 1 on success.
    int Load(const char* pszPath, DWORD dwFormat, DWORD dwSizeMask, IZQProgress* pProgress);
    void Clear();
    int HasData() const;
    // Storage mode 1 with a live sample-store handle: the bytes live in the
    // store and m_pData stays null.
    int IsStoreBacked() const;
    int SetFormat(const WAVEFORMATEX* pFormat);
    // Gives the wave a format record when it has none: zero-filled on the
    // process heap, extra size 18. False when memory runs out.
    bool EnsureFormat();
    // Compares everything but the extra-size field.
    int SameFormat(const CZQWave* pOther) const;
    // Allocates zero-filled sample bytes; m_dwSize is not changed.
    int CreateBuffer(DWORD dwBytes);
    void Release();
    void* Lock() const;
    void Unlock(void* pAddress) const;
    DWORD CopyRange(const CZQWave* pSource, DWORD dwFirst, DWORD dwCount);
    int CopyFrom(const CZQWave* pSource, DWORD dwFrameMask);
    // Diagnostic hook for every failure text of this class (see
    // audio/wave_report.h); the product discards the texts.
    void Report(const char* pszText) const;

    // Standard format codes (audio/standard_formats.h); 0 keeps the format.
    int SetStandardFormat(DWORD dwCode);
    void SetRate(DWORD dwSamplesPerSec);
    StereoSample GetFrame(DWORD dwIndex) const;
    int PutFrame(DWORD dwIndex, int nLeft, int nRight);
    // New wave in another format; the caller owns it. Null on failure.
    CZQWave* ConvertTo(DWORD dwCode, DWORD dwSizeMask, IZQProgress* pProgress) const;
    CZQWave* Resample(const WAVEFORMATEX* pTarget, DWORD dwSizeMask, IZQProgress* pProgress) const;

    char m_szName[MAX_PATH];
    WAVEFORMATEX* m_pFormat;
    DWORD m_dwSize;
    BYTE* m_pData;
    mutable CZQMMFView* m_pView;
    int m_nStorage;
    DWORD m_hStore;
};
