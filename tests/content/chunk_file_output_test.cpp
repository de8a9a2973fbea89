// The streaming chunk writer against the test fixture's writer, byte for
// byte, and against the player's reader.
#include "content/chunk_file.h"
#include "content/chunk_file_output.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{

ByteVector ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ChunkFileOutputTest, WritesWhatTheFixtureWriterWrites)
{
    ScopedTmpDir tmp;
    // The encoded pictures are made once and handed to both writers, so a difference in the files
    // can only come from the chunk layout.
    const ByteVector jpeg = SolidJpeg(4, 4, 1, 2, 3);
    const ByteVector mask = GreyJpeg(4, 4, 9);
    const ByteVector pixels(2 * 3 * 4, 0x5A);
    CChunkFileWriter expected("xm0");
    expected.AddJpegPictureWithMask("for", jpeg, mask)
        .AddRawPicture("eye", 2, 3, 0, pixels)
        .AddChunk("att", 0, {1, 0, 0, 0})
        .AddChunk("thm", 7, {});

    const std::string path = tmp.Path() + "/model.vxm";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    CChunkFileOutput output(file);
    EXPECT_TRUE(output.Begin("xm0"));
    EXPECT_TRUE(output.AddChunk("for", kWriterStorageJpeg | kWriterMaskFollows, jpeg));
    // The last argument keeps the mask out of the count: five chunks are written in all, yet
    // ChunkCount and the file header both say 4.
    EXPECT_TRUE(output.AddChunk("msk", kWriterStorageJpeg, mask, false));
    EXPECT_TRUE(output.AddRawPicture("eye", 0, 2, 3, 0, pixels.data(), pixels.size()));
    EXPECT_TRUE(output.AddChunk("att", 0, ByteVector{1, 0, 0, 0}));
    // Tags are cut to three letters, so the field stays terminated.
    EXPECT_TRUE(output.AddChunk("thmX", 7, nullptr, 0));
    EXPECT_TRUE(output.Finish());
    EXPECT_EQ(output.ChunkCount(), 4);
    // The test owns the FILE. Closing it flushes what is still buffered, so this has to come
    // before the file is read back.
    std::fclose(file);
    EXPECT_EQ(ReadAll(path), expected.Bytes());

    CChunkFile reader;
    ASSERT_TRUE(reader.OpenForRead(path.c_str()));
    EXPECT_STREQ(reader.GetTag(), "xm0");
    EXPECT_EQ(reader.GetChunkCount(), 4);
}

TEST(ChunkFileOutputTest, ReportsAFailedWrite)
{
    FILE* file = std::fopen("/dev/full", "wb");
    if (!file)
        GTEST_SKIP() << "no /dev/full";
    // Without a buffer each write reaches the device at once and fails there, instead of appearing
    // to succeed until fclose.
    std::setvbuf(file, nullptr, _IONBF, 0);
    CChunkFileOutput output(file);
    // The results of these two calls are left unchecked on purpose: a caller that looks only at
    // Finish must still learn of the failure.
    output.Begin("xs0");
    output.AddChunk("awt", 0, ByteVector(8, 0));
    EXPECT_FALSE(output.Finish());
    std::fclose(file);
}

} // namespace
