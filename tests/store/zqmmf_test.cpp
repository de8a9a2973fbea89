/*
 * Tests the buffer store through its public calls: allocate, map, unmap and free. The handles
 * asserted here carry the file entry plus one in the high word and the first block plus one in the
 * low word, so 0x10003 is block 2 of the first file. Placement is checked through these numbers
 * and through the sizes of the files on disk. The tests share one store in the process, so a test
 * must free what it allocated; the fixture checks this by expecting the store's folder to be gone.
 */
#include "store/zqmmf.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr DWORD kBlock = 0x10000;
constexpr DWORD kMiB = 0x100000;
// 64 MiB, which is 1024 blocks of 64 KiB. A request one byte larger no longer fits a block file
// and gets a file of its own, exactly as long as the request.
constexpr uint64_t kBlockFile = 0x4000000;

// True when every page of [address, address + length) is mapped.
bool IsMapped(void* address, size_t length)
{
    // msync fails when part of the range is unmapped, so it can probe an address that would crash
    // the test if it were read. The address must lie on a page boundary, as the start of a view
    // does.
    return ::msync(address, length, MS_ASYNC) == 0;
}

// TearDown runs before m_tmp is destroyed, so the folder's path can still be worked out there, and
// a missing folder is the store's doing and not the fixture's.
class StoreTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Every test frees what it allocated: the folder must be gone again.
        EXPECT_FALSE(fs::exists(StoreFolder()));
    }

    std::string StoreFolder() const { return m_tmp.UserFolder() + "ZQTmp/"; }

    // Sizes of the files in the store's folder, smallest first.
    std::vector<uint64_t> FileSizes() const
    {
        // The iterator throws when the folder does not exist, so call this only while some buffer
        // is allocated.
        std::vector<uint64_t> sizes;
        for (const auto& entry : fs::directory_iterator(StoreFolder()))
            sizes.push_back(entry.file_size());
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    }

    static ZQMMFHandle Alloc(DWORD size)
    {
        ZQMMFHandle handle = 0;
        // ASSERT macros need a void function, so a failure is only recorded here and the caller
        // goes on with the handle as the store left it.
        EXPECT_TRUE(ZQMMF_Alloc(size, &handle)) << "size " << size;
        return handle;
    }

    ScopedTmpDir m_tmp;
};

TEST_F(StoreTest, SizeZeroFailsWithoutTouchingTheFolder)
{
    // A marker value, to show that a failed allocation leaves the caller's handle alone.
    ZQMMFHandle handle = 0x1234;
    EXPECT_FALSE(ZQMMF_Alloc(0, &handle));
    EXPECT_EQ(handle, 0x1234u);
    EXPECT_TRUE(fs::is_empty(m_tmp.Path()));
}

TEST_F(StoreTest, AStoreFileIsHeldWhileItLives)
{
    ZQMMFHandle handle = Alloc(100);
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(StoreFolder()))
        paths.push_back(entry.path().string());
    ASSERT_EQ(paths.size(), 1u);
    const int file = ::open(paths[0].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // flock locks belong to the open file description, so this second open conflicts with the
    // store's lock even though both are in the same process.
    EXPECT_NE(::flock(file, LOCK_EX | LOCK_NB), 0) << "a sweep must see it in use";
    ZQMMF_Free(&handle);
    ::close(file);
}

TEST_F(StoreTest, HandleZeroAndUnknownHandlesDoNothing)
{
    EXPECT_EQ(ZQMMF_Map(0), nullptr);
    ZQMMF_Unmap(0);
    // 0x10001 is the handle a fresh store gives out first, but nothing is allocated here, so it
    // must be refused like the ones far out of range. Free still sets the caller's variable to 0.
    for (ZQMMFHandle handle : {0u, 0x10001u, 0x7FFF0400u, 0xC0010001u})
    {
        EXPECT_EQ(ZQMMF_Map(handle), nullptr) << std::hex << handle;
        ZQMMF_Unmap(handle);
        ZQMMF_Free(&handle);
        EXPECT_EQ(handle, 0u);
    }

    int heap = 0;
    CZQMMFView view(0);
    // Without a buffer behind it, Get hands back the caller's own pointer, so code can use heap
    // memory and store buffers in the same way.
    EXPECT_EQ(view.Get(&heap), &heap);
    view.Release();
    EXPECT_TRUE(fs::is_empty(m_tmp.Path()));
}

// The first allocation of a fresh store, then a one-byte allocation that
// shows how many blocks the first took and where the files went.
TEST_F(StoreTest, BlockCountsAndFileKinds)
{
    struct Case
    {
        DWORD size;
        ZQMMFHandle next;
        std::vector<uint64_t> fileSizes;
    };
    // The second handle shows the size of the first buffer in blocks: 0x10001 bytes need two
    // blocks, so the next one starts at block 2 and is 0x10003.
    const Case cases[] = {
        {1, 0x10002, {kBlockFile}},
        {kBlock, 0x10002, {kBlockFile}},
        {kBlock + 1, 0x10003, {kBlockFile}},
        {0x4000000, 0x20001, {kBlockFile, kBlockFile}}, // all 1024 blocks
        {0x4000001, 0x20001, {kBlockFile, 0x4000001}},  // a whole file
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        ZQMMFHandle first = Alloc(c.size);
        ZQMMFHandle second = Alloc(1);
        EXPECT_EQ(first, 0x10001u);
        EXPECT_EQ(second, c.next);
        EXPECT_EQ(FileSizes(), c.fileSizes);
        ZQMMF_Free(&first);
        ZQMMF_Free(&second);
        // The store must be empty again between cases, or the next first handle would not be
        // 0x10001.
        EXPECT_FALSE(fs::exists(StoreFolder()));
    }
}

TEST_F(StoreTest, FirstFitAcrossFiles)
{
    ZQMMFHandle a = Alloc(40 * kMiB);
    ZQMMFHandle b = Alloc(40 * kMiB); // 24 MiB left in the first file
    ZQMMFHandle c = Alloc(20 * kMiB);
    EXPECT_EQ(a, 0x10001u);
    EXPECT_EQ(b, 0x20001u);
    // 40 MiB are 640 blocks of 64 KiB, so c starts at block 640 of the first file, ahead of the
    // room left in the second.
    EXPECT_EQ(c, 0x10001u + 640);
    EXPECT_EQ(FileSizes(), (std::vector<uint64_t>{kBlockFile, kBlockFile}));

    // c's view starts right behind a's last block in the same file.
    auto* pa = static_cast<unsigned char*>(ZQMMF_Map(a));
    auto* pc = static_cast<unsigned char*>(ZQMMF_Map(c));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pc, nullptr);
    // The last byte of a is set before c is filled, so a view of c that began too early would
    // overwrite it. The check of pa[0] catches a view of c that was mapped at the start of the
    // file.
    pa[40 * kMiB - 1] = 0xAA;
    std::memset(pc, 0x55, 20 * kMiB);
    EXPECT_EQ(pa[40 * kMiB - 1], 0xAA);
    EXPECT_EQ(pa[0], 0);
    ZQMMF_Unmap(a);
    ZQMMF_Unmap(c);
    for (ZQMMFHandle* handle : {&a, &b, &c})
        ZQMMF_Free(handle);
}

TEST_F(StoreTest, ReleasedMiddleBlocksAreReused)
{
    ZQMMFHandle a = Alloc(2 * kBlock); // blocks 0-1
    ZQMMFHandle b = Alloc(3 * kBlock); // blocks 2-4
    ZQMMFHandle c = Alloc(kBlock);     // block 5
    EXPECT_EQ(b, 0x10003u);
    EXPECT_EQ(c, 0x10006u);
    ZQMMF_Free(&b);
    ZQMMFHandle d = Alloc(2 * kBlock); // blocks 2-3
    // The gap left by b had three blocks and d took two of them. A two-block request must skip the
    // single one left, which stays available for f.
    ZQMMFHandle e = Alloc(2 * kBlock); // block 4 alone is too short: 6-7
    ZQMMFHandle f = Alloc(kBlock);     // block 4
    EXPECT_EQ(d, 0x10003u);
    EXPECT_EQ(e, 0x10007u);
    EXPECT_EQ(f, 0x10005u);
    EXPECT_EQ(FileSizes().size(), 1u);
    for (ZQMMFHandle* handle : {&a, &c, &d, &e, &f})
        ZQMMF_Free(handle);
}

TEST_F(StoreTest, LastReleaseDeletesTheFileAndFreesItsEntry)
{
    ZQMMFHandle full = Alloc(0x4000000);
    ZQMMFHandle small = Alloc(1);
    EXPECT_EQ(small, 0x20001u);
    // This empties and deletes the first file while small keeps the second one alive, so the store
    // itself goes on living with a free entry 0.
    ZQMMF_Free(&full);
    EXPECT_EQ(FileSizes(), std::vector<uint64_t>{kBlockFile});

    ZQMMFHandle whole = Alloc(0x4000001);
    EXPECT_EQ(whole, 0x10001u); // the emptied entry 0 again
    EXPECT_EQ(FileSizes(), (std::vector<uint64_t>{kBlockFile, 0x4000001}));
    ZQMMF_Free(&small);
    ZQMMF_Free(&whole);
}

TEST_F(StoreTest, BuffersKeepTheirBytesAndAreZeroWhenReused)
{
    // One and a half blocks, which the store rounds up to two; the view covers both, so the fill
    // below may pass kSize.
    constexpr DWORD kSize = kBlock + kBlock / 2;
    ZQMMFHandle handle = Alloc(kSize);
    auto* bytes = static_cast<unsigned char*>(ZQMMF_Map(handle));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xCD, 2 * kBlock); // the whole view: both blocks
    ZQMMF_Unmap(handle);
    // The first view is gone, so the bytes seen now must have come back from the file.
    bytes = static_cast<unsigned char*>(ZQMMF_Map(handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(bytes[kSize - 1], 0xCD);
    ZQMMF_Unmap(handle);
    ZQMMF_Free(&handle);

    handle = Alloc(kSize);
    // The same handle means the same place in the store, where 0xCD stood before; the new owner
    // must find zeros instead.
    EXPECT_EQ(handle, 0x10001u);
    bytes = static_cast<unsigned char*>(ZQMMF_Map(handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + kSize, [](unsigned char b) { return b == 0; }));
    ZQMMF_Unmap(handle);
    ZQMMF_Free(&handle);
}

TEST_F(StoreTest, NestedMapsShareOneView)
{
    ZQMMFHandle handle = Alloc(kBlock);
    void* first = ZQMMF_Map(handle);
    void* second = ZQMMF_Map(handle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Maps are counted: after two calls the first unmap leaves the view in place and the second
    // removes it.
    ZQMMF_Unmap(handle);
    EXPECT_TRUE(IsMapped(first, kBlock));
    ZQMMF_Unmap(handle);
    EXPECT_FALSE(IsMapped(first, kBlock));

    int heap = 0;
    CZQMMFView view(handle);
    void* mapped = view.Get(&heap);
    // With a real handle the view wins over the pointer passed in, and Release undoes the map that
    // the object made.
    EXPECT_NE(mapped, &heap);
    EXPECT_TRUE(IsMapped(mapped, kBlock));
    view.Release();
    EXPECT_FALSE(IsMapped(mapped, kBlock));
    ZQMMF_Free(&handle);
}

TEST_F(StoreTest, ReleasingAMappedBufferUnmapsIt)
{
    for (DWORD size : {kBlock, 0x4000001u})
    {
        SCOPED_TRACE(size);
        ZQMMFHandle handle = Alloc(size);
        void* address = ZQMMF_Map(handle);
        ASSERT_NE(address, nullptr);
        // The buffer is now mapped twice, so a single Free has to drop the view whatever the count
        // is.
        EXPECT_EQ(ZQMMF_Map(handle), address);
        ZQMMF_Free(&handle);
        EXPECT_EQ(handle, 0u);
        EXPECT_FALSE(IsMapped(address, size));
    }
}

// The folder field holds 256 characters with its terminator, and so does
// each file's path: a temporary path too long for them makes allocation
// fail, with nothing left on disk, instead of a shortened name.
TEST_F(StoreTest, OverlongTemporaryPathIsRefused)
{
    const std::string userSuffix = m_tmp.UserFolder().substr(m_tmp.Path().size()); // "/cameo-<uid>/"
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    int refused = 0;
    int accepted = 0;
    // The lengths run across the limit of 255 characters plus terminator, so some folders leave
    // room for a file name and others are too long even by themselves.
    for (size_t folderLength = 236; folderLength <= 262; ++folderLength)
    {
        SCOPED_TRACE(folderLength);
        // Everything in the folder's path except the padding. If this came to 60, a length of 236
        // would take 176 letters; it must stay below folderLength, or the unsigned subtraction
        // would wrap.
        const size_t fixed = m_tmp.Path().size() + 1 + userSuffix.size() + std::strlen("ZQTmp/");
        const std::string base = m_tmp.Path() + "/" + std::string(folderLength - fixed, 'd');
        fs::create_directory(base);
        ::setenv("TMPDIR", base.c_str(), 1);
        const std::string folder = base + userSuffix + "ZQTmp/";
        ASSERT_EQ(folder.size(), folderLength);

        ZQMMFHandle handle = 0;
        if (ZQMMF_Alloc(1, &handle))
        {
            ++accepted;
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_LT(entry.path().string().size(), 256u);
            ZQMMF_Free(&handle);
        }
        else
        {
            ++refused;
            EXPECT_EQ(handle, 0u);
        }
        // Walks the whole base, so a file left in a folder above the store's would be found too.
        for (const auto& entry : fs::recursive_directory_iterator(base))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        EXPECT_FALSE(fs::exists(folder));
        fs::remove_all(base);
    }
    ::setenv("TMPDIR", saved.c_str(), 1);
    // Both outcomes must occur, or the range of lengths missed the limit and the loop proved
    // little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

} // namespace
