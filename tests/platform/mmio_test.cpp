/*
 * Tests the RIFF file layer against bytes put together by hand. The Put helpers build chunks
 * without calling any mmio function, so a file written through mmio can be compared byte for byte
 * with an independent one, and a hand-built file can be read back. The reading tests cover
 * buffering, seeking and the search for chunks within a parent; the writing tests cover the direct
 * buffer access and plain mmioWrite. In both ways of writing, a chunk is created, filled and then
 * ascended from, and the ascend corrects its size.
 */
#include "common/little_endian.h"
#include "platform/mmio.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<char>;

constexpr DWORD kCreateReadWriteBuffered = MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF;
static_assert(kCreateReadWriteBuffered == 0x11002);
// The first character goes in the lowest byte, so the value stored in little-endian order spells
// the tag in the file.
static_assert(mmioFOURCC('R', 'I', 'F', 'F') == 0x46464952);

void PutTag(Bytes& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

void PutU32(Bytes& out, DWORD value)
{
    char b[4];
    StoreLE32(b, value);
    out.insert(out.end(), b, b + 4);
}

// The size field counts the payload without the pad byte. A payload of 3 bytes states 3 but takes
// up 4 + 4 + 3 + 1 = 12 bytes.
void PutChunk(Bytes& out, const char* tag, const Bytes& payload)
{
    PutTag(out, tag);
    PutU32(out, static_cast<DWORD>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1)
        out.push_back(0);
}

// Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes. A block that is off
// by a 64-byte buffer differs by 448, which is 192 in a byte, and so shows up in the comparison.
Bytes Pattern(size_t size, int seed)
{
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
    return out;
}

class MmioTest : public testing::Test
{
protected:
    std::string PathOf(const char* name) const { return m_tmp.Path() + "/" + name; }

    std::string WriteFile(const char* name, const Bytes& bytes) const
    {
        const std::string path = PathOf(name);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static Bytes ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ScopedTmpDir m_tmp;
};

TEST_F(MmioTest, OpenReportsMissingFileAndSetsUpTheBuffer)
{
    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA(PathOf("missing.wav").c_str(), &info, MMIO_READ | MMIO_ALLOCBUF), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);

    const std::string path = WriteFile("a.bin", Pattern(10, 0));
    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(info.cchBuffer, MMIO_DEFAULTBUFFER);
    ASSERT_NE(info.pchBuffer, nullptr);
    EXPECT_EQ(info.pchNext, info.pchBuffer);
    // Nothing is read on opening: the readable part of the buffer is empty, while the writable
    // part already spans all of it.
    EXPECT_EQ(info.pchEndRead, info.pchBuffer);
    EXPECT_EQ(info.pchEndWrite, info.pchBuffer + MMIO_DEFAULTBUFFER);
    EXPECT_EQ(info.lBufOffset, 0);
    EXPECT_EQ(info.lDiskOffset, 0);
    EXPECT_EQ(info.hmmio, h);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    MMIOINFO sized{};
    // With MMIO_ALLOCBUF and no buffer of the caller's own, cchBuffer is the size to allocate; 0
    // asks for the default.
    sized.cchBuffer = 100;
    h = mmioOpenA(path.c_str(), &sized, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    mmioGetInfo(h, &info, 0);
    EXPECT_EQ(info.cchBuffer, 100);
    mmioClose(h, 0);

    h = mmioOpenA(path.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    mmioGetInfo(h, &info, 0);
    EXPECT_EQ(info.pchBuffer, nullptr);
    EXPECT_EQ(info.cchBuffer, 0);
    // Without a buffer there is nothing to advance through, but mmioRead still works directly on
    // the file.
    EXPECT_EQ(mmioAdvance(h, &info, MMIO_READ), MMIOERR_UNBUFFERED);
    char got[10];
    EXPECT_EQ(mmioRead(h, got, 10), 10);
    EXPECT_EQ(std::memcmp(got, Pattern(10, 0).data(), 10), 0);
    mmioClose(h, 0);
}

TEST_F(MmioTest, CreateDoesNotFollowALink)
{
    const std::string target = WriteFile("target.bin", Pattern(4, 1));
    const std::string link = PathOf("link.wav");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA(link.c_str(), &info, kCreateReadWriteBuffered), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    EXPECT_EQ(ReadFile(target), Pattern(4, 1));
}

TEST_F(MmioTest, ReadsAcrossBufferBoundariesAndSeeks)
{
    const Bytes content = Pattern(1000, 3);
    const std::string path = WriteFile("r.bin", content);
    MMIOINFO setup{};
    setup.cchBuffer = 64;
    HMMIO h = mmioOpenA(path.c_str(), &setup, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);

    // Small pieces through the buffer, then one piece larger than the buffer.
    Bytes got(1000, '\x55');
    ASSERT_EQ(mmioRead(h, got.data(), 10), 10);
    // Runs from 10 to 70 and so crosses the end of the 64-byte buffer. The last read asks for 5000
    // at position 570 and gets the 430 bytes that remain.
    ASSERT_EQ(mmioRead(h, got.data() + 10, 60), 60);
    ASSERT_EQ(mmioRead(h, got.data() + 70, 500), 500);
    ASSERT_EQ(mmioRead(h, got.data() + 570, 5000), 430);
    EXPECT_EQ(got, content);
    EXPECT_EQ(mmioRead(h, got.data(), 1), 0);

    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_END), 1000);
    EXPECT_EQ(mmioSeek(h, -990, MMIO_SEEK_CUR), 10);
    // A seek to before the start fails and must leave the position at 10, which the next read
    // proves by returning byte 10.
    EXPECT_EQ(mmioSeek(h, -1, MMIO_SEEK_SET), -1);
    char c = 0;
    ASSERT_EQ(mmioRead(h, &c, 1), 1);
    EXPECT_EQ(c, content[10]);
    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_CUR), 11);
    char byte = 1;
    EXPECT_EQ(mmioWrite(h, &byte, 1), -1);
    mmioClose(h, 0);
}

TEST_F(MmioTest, AdvanceReadWalksTheFileBufferByBuffer)
{
    const Bytes content = Pattern(150, 9);
    const std::string path = WriteFile("adv.bin", content);
    MMIOINFO setup{};
    setup.cchBuffer = 64;
    HMMIO h = mmioOpenA(path.c_str(), &setup, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    MMIOINFO info{};
    mmioGetInfo(h, &info, 0);
    Bytes got;
    // The 150 bytes arrive as 64, 64 and 22, and the fourth round finds the end. The limit of 10
    // keeps a buffer that never runs dry from looping for ever.
    for (int round = 0; round < 10; ++round)
    {
        ASSERT_EQ(info.pchNext, info.pchEndRead);
        ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
        // Advancing at the end of the file is not an error. An empty readable range is the only
        // sign of it.
        if (info.pchNext == info.pchEndRead)
            break;
        EXPECT_EQ(info.lBufOffset, static_cast<LONG>(got.size()));
        while (info.pchNext < info.pchEndRead)
            got.push_back(*info.pchNext++);
    }
    EXPECT_EQ(got, content);
    // The loop moved pchNext in the local copy only. Handing it back is what lets the handle
    // report 150 as its position.
    ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_CUR), 150);
    mmioClose(h, 0);
}

TEST_F(MmioTest, DescendFindsChunksWithinTheirParent)
{
    // In the finished file the junk data starts at 20 and its pad byte is at 23, so LIST starts at
    // 24, fmt at 48 and tail at 72, where the RIFF chunk ends.
    Bytes list;
    PutTag(list, "INFO");
    PutChunk(list, "INAM", {'a', 'b', 'c'});
    Bytes form;
    PutTag(form, "WAVE");
    PutChunk(form, "junk", {1, 2, 3}); // odd size: a pad byte follows
    PutChunk(form, "LIST", list);
    PutChunk(form, "fmt ", Pattern(16, 0));
    Bytes file;
    PutChunk(file, "RIFF", form);
    PutChunk(file, "tail", {7, 7});
    const std::string path = WriteFile("d.wav", file);

    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    // A search that fails puts the position back, so the next one can start from the same place.
    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_CUR), 0);
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.cksize, form.size());
    EXPECT_EQ(riff.dwDataOffset, 8u);
    // Descending into a RIFF or LIST chunk also steps over the form type, so the position is 12
    // although the data offset is 8.
    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_CUR), 12);

    MMCKINFO info{};
    info.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(h, &info, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    MMCKINFO name{};
    // Without a search flag this takes the chunk at the current position, which is INAM right
    // after the INFO type.
    ASSERT_EQ(mmioDescend(h, &name, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(name.ckid, mmioFOURCC('I', 'N', 'A', 'M'));
    EXPECT_EQ(name.cksize, 3u);
    // Leaves LIST from inside INAM in one step, because the target comes from the offset and size
    // in info. The search for fmt then goes on from 48.
    ASSERT_EQ(mmioAscend(h, &info, 0), MMSYSERR_NOERROR);

    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(fmt.cksize, 16u);
    EXPECT_EQ(fmt.fccType, 0u);
    EXPECT_EQ(static_cast<LONG>(fmt.dwDataOffset), mmioSeek(h, 0, MMIO_SEEK_CUR));
    ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);

    // 'tail' lies after the RIFF chunk, so it is outside the parent.
    MMCKINFO tail{};
    tail.ckid = mmioFOURCC('t', 'a', 'i', 'l');
    // The ascend from fmt ended at 72, exactly on the tail header. The search inside riff must
    // still refuse it, since the parent ends there.
    const LONG before = mmioSeek(h, 0, MMIO_SEEK_CUR);
    EXPECT_EQ(mmioDescend(h, &tail, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_CUR), before);
    ASSERT_EQ(mmioDescend(h, &tail, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(tail.cksize, 2u);
    mmioClose(h, 0);
}

// Expected bytes of a WAVE file with a 16-byte fmt chunk and the given data.
Bytes ExpectedWave(const Bytes& fmt, const Bytes& data)
{
    Bytes form;
    PutTag(form, "WAVE");
    PutChunk(form, "fmt ", fmt);
    PutChunk(form, "data", data);
    Bytes file;
    PutChunk(file, "RIFF", form);
    return file;
}

struct WriterCase
{
    LONG cchBuffer; // 0: default buffer
    size_t dataBytes;
};

class MmioWriterTest : public MmioTest, public testing::WithParamInterface<WriterCase>
{
};

// The write-through-buffer path a WAV writer takes: chunk headers with a
// size of 0, samples stored at pchNext with mmioAdvance whenever the buffer
// is full, then mmioSetInfo with MMIO_DIRTY and ascends that fix the sizes.
TEST_P(MmioWriterTest, DirectBufferWritesProduceAnExactFile)
{
    const WriterCase param = GetParam();
    const Bytes fmt = Pattern(16, 5);
    const Bytes data = Pattern(param.dataBytes, 11);
    const std::string path = PathOf("w.wav");

    MMIOINFO setup{};
    setup.cchBuffer = param.cchBuffer;
    HMMIO h = mmioOpenA(path.c_str(), &setup, kCreateReadWriteBuffered);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(riff.dwFlags, MMIO_DIRTY);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    // The fmt size is stated up front and already right when the chunk is left. The data chunk
    // below starts with 0 and gets its size from the ascend.
    chunk.cksize = 16;
    ASSERT_EQ(mmioCreateChunk(h, &chunk, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioWrite(h, fmt.data(), 16), 16);
    ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
    chunk = {};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(h, &chunk, 0), MMSYSERR_NOERROR);
    // 12 bytes of RIFF header and form type, 8 + 16 for the fmt chunk and 8 for the data header
    // make 44.
    EXPECT_EQ(chunk.dwDataOffset, 44u);

    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
    for (char byte : data)
    {
        if (info.pchNext == info.pchEndWrite)
        {
            // The flag tells mmioAdvance that the buffer holds new bytes to write out. Without it
            // the samples stored through pchNext would be lost when the buffer moves on.
            info.dwFlags |= MMIO_DIRTY;
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
            // After an advance there must be room for at least one byte, because the next line
            // stores without another check.
            ASSERT_LT(info.pchNext, info.pchEndWrite);
        }
        *info.pchNext++ = byte;
    }
    info.dwFlags |= MMIO_DIRTY;
    // The ascend below works out the size from the position of the handle, so the last pchNext has
    // to be handed back before it.
    ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(chunk.cksize, param.dataBytes);
    // The outer chunk comes last: its size has to include the data chunk with its pad byte, which
    // is written when that one is left.
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    EXPECT_EQ(ReadFile(path), ExpectedWave(fmt, data));
}

// The sizes cover no data, less than one buffer and several buffers. The odd counts 7, 20001 and
// 45 need a pad byte, and a 16-byte buffer is also too small to hold the headers at once.
INSTANTIATE_TEST_SUITE_P(Sizes, MmioWriterTest,
                         testing::Values(WriterCase{0, 0}, WriterCase{0, 7}, WriterCase{0, 20000},
                                         WriterCase{0, 20001}, WriterCase{16, 45}, WriterCase{16, 1000}),
                         [](const testing::TestParamInfo<WriterCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, as in Buffer16Data45.
                             return "Buffer" + std::to_string(info.param.cchBuffer) + "Data" +
                                    std::to_string(info.param.dataBytes);
                         });

TEST_F(MmioTest, WritesThroughMmioWriteFixSizesAndPad)
{
    const Bytes fmt = Pattern(16, 2);
    const Bytes data = Pattern(9001, 4);
    const std::string path = PathOf("plain.wav");
    HMMIO h = mmioOpenA(path.c_str(), nullptr, kCreateReadWriteBuffered);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    mmioCreateChunk(h, &riff, MMIO_CREATERIFF);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    mmioCreateChunk(h, &chunk, 0);
    mmioWrite(h, fmt.data(), 16);
    mmioAscend(h, &chunk, 0);
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The ascend from fmt left that chunk's size in the structure, so it is cleared before the
    // structure is used again.
    chunk.cksize = 0;
    mmioCreateChunk(h, &chunk, 0);
    ASSERT_EQ(mmioWrite(h, data.data(), 5000), 5000);
    // The second write goes on at 5000 and brings the data to 9001 bytes, more than one default
    // buffer and an odd count that needs a pad byte.
    ASSERT_EQ(mmioWrite(h, data.data() + 5000, 4001), 4001);
    ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadFile(path), ExpectedWave(fmt, data));
}

TEST_F(MmioTest, ReadWriteKeepsTheBytesItDidNotTouch)
{
    const Bytes content = Pattern(20000, 6);
    const std::string path = WriteFile("rw.bin", content);
    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    char got[4];
    ASSERT_EQ(mmioRead(h, got, 4), 4);
    // 9000 lies beyond the first default buffer, so the buffer has to move. The seek back to 100
    // then has to write out ABCD before it loads the earlier part again.
    ASSERT_EQ(mmioSeek(h, 9000, MMIO_SEEK_SET), 9000);
    ASSERT_EQ(mmioWrite(h, "ABCD", 4), 4);
    ASSERT_EQ(mmioSeek(h, 100, MMIO_SEEK_SET), 100);
    ASSERT_EQ(mmioWrite(h, "xy", 2), 2);
    // Reading straight after writing continues at 102, and the bytes there must be those of the
    // file, not leftovers of the buffer.
    ASSERT_EQ(mmioRead(h, got, 2), 2);
    EXPECT_EQ(got[0], content[102]);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    Bytes expected = content;
    std::memcpy(expected.data() + 9000, "ABCD", 4);
    std::memcpy(expected.data() + 100, "xy", 2);
    EXPECT_EQ(ReadFile(path), expected);
}

} // namespace
