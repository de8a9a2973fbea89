/*
 * Drives the chunk reader over small files that the fixture writer builds, both well-formed and
 * damaged. A typical test saves a chunk under test followed by a sentinel chunk, opens the file,
 * reads the first header into m_header and calls one payload read with it. Reading the next header
 * then shows where the reader stands, which matters as much after a failed read as after a good
 * one. At the end of each test the base fixture checks that no temporary files remain.
 */
#include "content/chunk_file.h"
#include "platform/temp_file_calls.h"
#include "tests/content/content_test_support.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Closes every test file with a chunk whose header tells where the reader
// stands after the chunk under test.
constexpr char kSentinel[] = "end";

class ChunkFileTest : public ContentFileTest
{
protected:
    // Opens a file made of the writer's chunks and reads the first header.
    void OpenFirst(const CChunkFileWriter& writer)
    {
        // Save writes to the same file name each time, so tests that loop close m_file before they
        // come back here. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(m_file.OpenForRead(Save(writer).c_str()));
        ASSERT_TRUE(m_file.ReadChunkHeader(&m_header));
    }

    void ExpectAtSentinel()
    {
        // A local header leaves m_header, which describes the chunk under test, as it was.
        ChunkHeader next;
        ASSERT_TRUE(m_file.ReadChunkHeader(&next));
        EXPECT_STREQ(next.szTag, kSentinel);
    }

    static CChunkFileWriter Script() { return CChunkFileWriter("xs0"); }

    CChunkFile m_file;
    ChunkHeader m_header{};
    _ZQImage m_image{};

    void TearDown() override
    {
        // m_image starts zeroed, so this also runs for tests that never read a picture. The base
        // class then looks for leftover files.
        ImageFree(&m_image);
        ContentFileTest::TearDown();
    }
};

TEST_F(ChunkFileTest, HeaderGivesTagAndCount)
{
    // The file holds no chunks at all, so the 7 can only come from the header field and not from
    // counting.
    ASSERT_TRUE(m_file.OpenForRead(Save(CChunkFileWriter("xm0").SetChunkCount(7)).c_str()));
    EXPECT_STREQ(m_file.GetTag(), "xm0");
    EXPECT_EQ(m_file.GetChunkCount(), 7);
    EXPECT_TRUE(m_file.IsOpen());
    m_file.Close();
    EXPECT_FALSE(m_file.IsOpen());
}

TEST_F(ChunkFileTest, ShortOrUnterminatedFileHeaderHasNoTag)
{
    // The header takes 8 bytes, four of tag and four of count. The cases are an empty file, a tag
    // alone, one byte too few, and a full header whose tag lacks its terminating zero. Opening
    // succeeds for all of them, so a caller has to look at the tag.
    const std::vector<ByteVector> files = {
        {},
        {'x', 'm', '0', 0},
        {'x', 'm', '0', 0, 1, 0, 0},
        {'x', 'm', '0', 'X', 1, 0, 0, 0},
    };
    for (const ByteVector& bytes : files)
    {
        CChunkFile file;
        ASSERT_TRUE(file.OpenForRead(SaveBytes(bytes).c_str())) << bytes.size();
        EXPECT_STREQ(file.GetTag(), "") << bytes.size();
    }
}

TEST_F(ChunkFileTest, MissingFileDoesNotOpen)
{
    EXPECT_FALSE(m_file.OpenForRead(FilePath("absent.vxm").c_str()));
    EXPECT_FALSE(m_file.IsOpen());
}

TEST_F(ChunkFileTest, HeaderAtEndOfFileFailsButShortHeaderIsRead)
{
    ASSERT_TRUE(m_file.OpenForRead(Save(Script()).c_str()));
    EXPECT_FALSE(m_file.ReadChunkHeader(&m_header));

    CChunkFile cut;
    ASSERT_TRUE(cut.OpenForRead(Save(Script().AppendBytes({'a', 'b', 0, 0, 9})).c_str()));
    // The file has only 5 bytes of chunk header. Filling the struct with 0xAA first shows that the
    // reader clears what the file does not supply: dwInfo gets its low byte 9 and zeros above it,
    // and dwSize is 0.
    std::memset(&m_header, 0xAA, sizeof(m_header));
    ASSERT_TRUE(cut.ReadChunkHeader(&m_header));
    EXPECT_STREQ(m_header.szTag, "ab");
    EXPECT_EQ(m_header.dwInfo, 9u);
    EXPECT_EQ(m_header.dwSize, 0u);
}

TEST_F(ChunkFileTest, TagsCompareCaseInsensitivelyWithinFourBytes)
{
    EXPECT_TRUE(ChunkTagIs({'F', 'o', 'R', 0}, "for"));
    // The fourth byte takes part in the compare, so a longer tag does not match by its first three
    // letters, nor does a shorter one.
    EXPECT_FALSE(ChunkTagIs({'f', 'o', 'r', 'x'}, "for"));
    EXPECT_FALSE(ChunkTagIs({'f', 'o', 0, 0}, "for"));
}

TEST_F(ChunkFileTest, BoundedReadTakesWhatFitsAndSkipsTheRest)
{
    OpenFirst(Script().AddChunk("ter", 0, ByteVector(20, 0x5A)).AddChunk(kSentinel, 0, {}));
    // One byte more than the capacity passed below, to catch an overrun. Of the 20 payload bytes
    // 12 are stored and the other 8 must be skipped to reach the sentinel.
    BYTE record[13] = {};
    ASSERT_TRUE(m_file.ReadChunkData(&m_header, record, 12));
    EXPECT_EQ(record[11], 0x5A);
    EXPECT_EQ(record[12], 0) << "wrote past the capacity";
    ExpectAtSentinel();
}

TEST_F(ChunkFileTest, PayloadPastEndOfFileFailsWithoutReading)
{
    // The header claims 1000 bytes where 10 follow. Not even those 10 may be copied, and the
    // reader moves to the end of the file.
    OpenFirst(Script().AddChunkWithSize("ter", 0, 1000, ByteVector(10, 1)));
    EXPECT_FALSE(m_file.PayloadFits(&m_header));
    BYTE record[1000] = {};
    EXPECT_FALSE(m_file.ReadChunkData(&m_header, record));
    EXPECT_EQ(record[0], 0);
    EXPECT_FALSE(m_file.ReadChunkHeader(&m_header)) << "the reader should stand at the end of the file";
}

TEST_F(ChunkFileTest, RawPictureIsCopiedUnchanged)
{
    const ByteVector pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Storage code 2 is no JPEG: the generic read takes it as raw pixels.
    for (uint32_t info : {kWriterStorageRaw | 0x1234u, 0x20000000u})
    {
        // The first info value has low bits set besides the storage code, and they must not change
        // how the picture is read.
        OpenFirst(Script().AddRawPicture("eye", 2, 2, kZQFormatBGR, pixels, info).AddChunk(kSentinel, 0, {}));
        ASSERT_TRUE(m_file.ReadPicture(&m_header, &m_image)) << std::hex << info;
        EXPECT_EQ(m_image.nWidth, 2);
        EXPECT_EQ(m_image.nHeight, 2);
        EXPECT_EQ(m_image.nFormat, kZQFormatBGR);
        EXPECT_EQ(ByteVector(m_image.pPixels, m_image.pPixels + 12), pixels);
        ExpectAtSentinel();
        m_file.Close();
    }
}

TEST_F(ChunkFileTest, MalformedRawPictureFailsAndLeavesTheChunk)
{
    struct Case
    {
        const char* name;
        int32_t width, height, format;
        size_t pixelBytes;
    };
    // The sizes sit just beside the limits: 4 x 4 x 3 needs 48 bytes and gets 47, while 2 x 2 x 4
    // holds 16 and gets 17. The huge claim multiplies to 17179344900 bytes, more than 32 bits can
    // hold.
    const Case cases[] = {
        {"huge claim, few bytes", 65535, 65535, kZQFormatBGRA, 16},
        {"fewer pixels than claimed", 4, 4, kZQFormatBGR, 47},
        {"more pixels than the buffer", 2, 2, kZQFormatBGRA, 17},
        {"negative width", -2, 2, kZQFormatBGR, 12},
        {"zero height", 2, 0, kZQFormatBGR, 0},
        {"unknown format", 2, 2, 9, 16},
    };
    for (const Case& c : cases)
    {
        OpenFirst(Script()
                      .AddRawPicture("smp", c.width, c.height, c.format, ByteVector(c.pixelBytes, 7))
                      .AddChunk(kSentinel, 0, {}));
        EXPECT_FALSE(m_file.ReadPicture(&m_header, &m_image)) << c.name;
        EXPECT_FALSE(ImageHasPixels(&m_image)) << c.name;
        ExpectAtSentinel();
        m_file.Close();
    }

    // The payload stops after width and height, so there is no format field to read.
    OpenFirst(Script().AddChunk("smp", 0, {1, 0, 0, 0, 1, 0, 0, 0}).AddChunk(kSentinel, 0, {}));
    EXPECT_FALSE(m_file.ReadPicture(&m_header, &m_image)) << "payload below 12 bytes";
    ExpectAtSentinel();
}

TEST_F(ChunkFileTest, RawPictureWithRowSlackFitsItsBuffer)
{
    // A 24-bit buffer holds one byte past the pixels.
    OpenFirst(Script().AddRawPicture("smp", 1, 1, kZQFormatBGR, {1, 2, 3, 4}));
    ASSERT_TRUE(m_file.ReadPicture(&m_header, &m_image));
    EXPECT_EQ(m_image.pPixels[3], 4);
}

TEST_F(ChunkFileTest, JpegPictureDecodesWithoutLeavingSpillFiles)
{
    OpenFirst(Script().AddJpegPicture("bak", SolidJpeg(16, 8, 30, 120, 220)).AddChunk(kSentinel, 0, {}));
    ASSERT_TRUE(m_file.ReadJpegPicture(&m_header, &m_image));
    EXPECT_EQ(m_image.nWidth, 16);
    EXPECT_EQ(m_image.nHeight, 8);
    EXPECT_EQ(m_image.nFormat, kZQFormatBGR);
    // JPEG is lossy, hence the tolerance. The three colour arguments of SolidJpeg come back in
    // memory order, blue first.
    EXPECT_NEAR(m_image.pPixels[0], 30, 3);
    EXPECT_NEAR(m_image.pPixels[1], 120, 3);
    EXPECT_NEAR(m_image.pPixels[2], 220, 3);
    ExpectAtSentinel();
}

TEST_F(ChunkFileTest, StorageCodesInTheJpegRead)
{
    // Code 0 is refused; any other code is a JPEG here.
    OpenFirst(Script().AddRawPicture("for", 1, 1, kZQFormatBGRA, {1, 2, 3, 4}).AddChunk(kSentinel, 0, {}));
    EXPECT_FALSE(m_file.ReadJpegPicture(&m_header, &m_image));
    ExpectAtSentinel();
    m_file.Close();

    // ReadPicture copies code 2 as raw pixels, but this call decodes the same code, so the two
    // reads are not interchangeable.
    OpenFirst(Script().AddChunk("for", 0x20000000, SolidJpeg(4, 4, 0, 0, 0)));
    EXPECT_TRUE(m_file.ReadJpegPicture(&m_header, &m_image));
    EXPECT_EQ(m_image.nWidth, 4);
}

TEST_F(ChunkFileTest, MaskBecomesAlphaAndBothChunksAreConsumed)
{
    OpenFirst(Script()
                  .AddJpegPictureWithMask("for", SolidJpeg(8, 8, 10, 20, 30), GreyJpeg(8, 8, 200))
                  .AddChunk(kSentinel, 0, {}));
    ASSERT_TRUE(m_file.ReadJpegPicture(&m_header, &m_image));
    EXPECT_EQ(m_image.nFormat, kZQFormatBGRA) << "a masked picture is 32-bit";
    EXPECT_EQ(m_image.nBytesPerPixel, 4u);
    // The grey level of the mask lands in the fourth byte of each of the 8 x 8 pixels.
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(m_image.pPixels[4 * k + 3], 200, 2) << k;
    EXPECT_NEAR(m_image.pPixels[0], 10, 3);
    ExpectAtSentinel();
}

TEST_F(ChunkFileTest, FailedMaskLeavesThePictureUnmasked)
{
    struct Case
    {
        const char* name;
        ByteVector mask;
    };
    const Case cases[] = {
        {"mask of another size", GreyJpeg(4, 8, 255)},
        {"mask that is no JPEG", ByteVector(40, 0x11)},
    };
    for (const Case& c : cases)
    {
        OpenFirst(Script()
                      .AddJpegPictureWithMask("for", SolidJpeg(8, 8, 10, 20, 30), c.mask)
                      .AddChunk(kSentinel, 0, {}));
        // False does not mean an empty image here: the decoded picture stays, in its 24-bit
        // format, and a caller must check for pixels separately.
        EXPECT_FALSE(m_file.ReadJpegPicture(&m_header, &m_image)) << c.name;
        EXPECT_EQ(m_image.nWidth, 8) << c.name;
        EXPECT_EQ(m_image.nFormat, kZQFormatBGR) << c.name;
        ExpectAtSentinel();
        m_file.Close();
    }
}

TEST_F(ChunkFileTest, BrokenJpegFailsAndSkipsItsMask)
{
    OpenFirst(Script()
                  .AddJpegPictureWithMask("for", ByteVector(64, 0x42), GreyJpeg(8, 8, 255))
                  .AddChunk(kSentinel, 0, {}));
    EXPECT_FALSE(m_file.ReadJpegPicture(&m_header, &m_image));
    // Had only the picture chunk been skipped, the next header would be that of the mask.
    ExpectAtSentinel();
}

TEST_F(ChunkFileTest, TruncatedJpegFailsWithoutSpillFiles)
{
    const ByteVector jpeg = SolidJpeg(8, 8, 1, 2, 3);
    // The JPEG itself is whole, but its chunk claims 100 bytes more than the file has, so the read
    // must fail on the size.
    OpenFirst(
        Script().AddChunkWithSize("bak", kWriterStorageJpeg, static_cast<uint32_t>(jpeg.size() + 100), jpeg));
    EXPECT_FALSE(m_file.ReadJpegPicture(&m_header, &m_image));
    EXPECT_FALSE(ImageHasPixels(&m_image));
}

TEST_F(ChunkFileTest, SpillFolderThatCannotBeMadeRaisesFileError)
{
    char tempPath[MAX_PATH];
    // The folder name is appended directly below, which relies on the returned path ending in a
    // separator.
    ASSERT_GT(GetTempPathA(sizeof(tempPath), tempPath), 0u);
    // A plain file where the folder should go.
    WriteFileBytes(std::string(tempPath) + "ZQTMP", {0});
    OpenFirst(Script().AddJpegPicture("bak", SolidJpeg(8, 8, 1, 2, 3)));
    // This failure is thrown, unlike the bad payloads above, which make the read return false.
    EXPECT_THROW(m_file.ReadJpegPicture(&m_header, &m_image), CFileException);
    // Clears the blocking file away, so that it is not taken for a leftover or met by a later
    // spill.
    std::filesystem::remove(std::string(tempPath) + "ZQTMP");
}

} // namespace
