// Decodes a music-codec file block by block through the music library into
// a WAV file of 16-bit PCM in the stream's own rate and channel count.
#pragma once

#include "codec/conversion_loop.h"
#include "codec/zq_music_decore.h"
#include "common/win_types.h"

#include <functional>
#include <memory>

// Called once after each decoded block, so a program with a window can
// dispatch a waiting message and stay responsive while a long track
// converts. The call may close the decoder.
using BlockPump = std::function<void()>;

class MusicDecoder : public CConversionLoop
{
public:
    // Bytes of the stream handed to the library's open operation.
    static constexpr DWORD kHeaderBytes = 100;
    // Input bytes per decode call unless the library asks for more.
    static constexpr DWORD kDefaultBlockBytes = 1500;

    explicit MusicDecoder(MusicDecoreFunction pfnDecore = ZQMusicDecore, BlockPump pump = {});
    ~MusicDecoder();

    MusicDecoder(const MusicDecoder&) = delete;
    MusicDecoder& operator=(const MusicDecoder&) = delete;

    // Opens the source for reading and creates the destination. 0 on
    // success; 1 with pszError (1024 characters) set on failure.
    int Open(const char* pszSource, const char* pszDestination, char* pszError);
    // Starts the stream and decodes it into the WAV file, which is complete
    // and closed when it returns 0 (also after a decode failure, which ends
    // the stream early); 1 when the stream cannot start.
    int Run(char* pszError);
    // Decodes one block and moves the unused input to the front of the
    // buffer; false at the end.
    bool Step();
    // Ends the loop, closes the library stream and the WAV file and releases
    // the buffers.
    void Close();

private:
    // Fills the input buffer behind the header bytes the library left; false
    // when the buffer holds no stream byte.
    bool FillFirstBlock();
    // Reads from the source behind the valid bytes, up to the block size.
    void ReadMore();

    MusicDecoreFunction m_pfnDecore;
    BlockPump m_pump;
    std::unique_ptr<MusicStreamInfo> m_pInfo;
    std::unique_ptr<BYTE[]> m_pbHeader;
    std::unique_ptr<MusicBlockBuffers> m_pBlocks;
    std::unique_ptr<BYTE[]> m_pbInput;
    std::unique_ptr<BYTE[]> m_pbOutput;
    DWORD m_cbOutput = 0;
    DWORD m_cbHeaderRead = 0;
    DWORD m_cbBlock = 0; // capacity of the input buffer
    // Stream bytes at the start of the input buffer, and whether the source
    // has given all it holds.
    DWORD m_cbValid = 0;
    bool m_bSourceEnded = false;
    void* m_pLibraryHandle = nullptr;
    bool m_bLibraryOpen = false;
};
