// Decodes an AMR-NB file in the storage format ("#!AMR\n", then frames of a
// header byte and a payload) frame by frame into a WAV file of 8000 Hz,
// 16-bit mono samples, 160 per frame.
#pragma once

#include "codec/conversion_loop.h"
#include "common/win_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class AmrVoiceDecoder : public CConversionLoop
{
public:
    // The storage format's first bytes.
    static constexpr char kMagic[] = "#!AMR\n";
    static constexpr size_t kMagicBytes = sizeof(kMagic) - 1;
    static constexpr int kSamplesPerFrame = 160;
    // Header byte plus the largest payload (12.2 kbit/s).
    static constexpr int kFrameBytes = 32;

    AmrVoiceDecoder();
    ~AmrVoiceDecoder();

    AmrVoiceDecoder(const AmrVoiceDecoder&) = delete;
    AmrVoiceDecoder& operator=(const AmrVoiceDecoder&) = delete;

    // Opens the source for reading and creates the destination. 0 on
    // success; 1 with pszError (1024 characters) set on failure.
    int Open(const char* pszSource, const char* pszDestination, char* pszError);
    // Checks the magic and decodes every frame into the WAV file, which is
    // complete and closed when it returns 0; 1 on a bad magic.
    int Run(char* pszError);
    // Decodes the current frame and reads the next; false at the end.
    bool Step();
    // Ends the loop, finishes the WAV file and closes both files.
    void Close();

    // Payload bytes after the header byte for a frame type (0 to 15).
    static int PayloadSize(int nFrameType);

private:
    struct LibraryStateDeleter
    {
        void operator()(void* pState) const;
    };

    // Reads a header byte and its payload into m_abFrame; false when no
    // header byte is left.
    bool ReadFrame();

    std::unique_ptr<void, LibraryStateDeleter> m_libraryState;
    BYTE m_abFrame[kFrameBytes] = {};
    int m_nFrameType = 0;
    int m_nPayloadSize = 0;
    int16_t m_asSamples[kSamplesPerFrame] = {};
};
