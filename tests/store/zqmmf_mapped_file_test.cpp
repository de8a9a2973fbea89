// The memory-mapped file primitives the sample store is built on.
#include "platform/mapped_file.h"
#include "platform/temp_file_calls.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Fixture that gives a test its own temporary directory and, in m_szName, a name already reserved
// by an existing empty file.
class MappedFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
        // With 0 as the unique number the call picks a free name and also creates the file, which
        // is the reservation that Create relies on.
        ASSERT_NE(GetTempFileNameA(folder, "ZQ_", 0, m_szName), 0u);
    }

    ScopedTmpDir m_tmp;
    char m_szName[MAX_PATH] = {};
};

TEST_F(MappedFileTest, ViewsAreSharedWithTheFile)
{
    CFileMapping mapping;
    ASSERT_TRUE(mapping.Create(m_szName, 3 * kMapViewGranularity));
    EXPECT_EQ(fs::file_size(m_szName), 3 * kMapViewGranularity);
    {
        CMappedView view = mapping.MapView(kMapViewGranularity, kMapViewGranularity);
        ASSERT_TRUE(view);
        std::memcpy(view.Get(), "abc", 3);
    }
    // The view has ended but the mapping is still open. Reading the bytes through an ordinary
    // stream shows that the view wrote to the file and not to a private copy.
    std::ifstream in(m_szName, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(kMapViewGranularity));
    char text[4] = {};
    in.read(text, 3);
    EXPECT_STREQ(text, "abc");
}

TEST_F(MappedFileTest, RefusesViewsOffTheGrainOrPastTheEnd)
{
    CFileMapping mapping;
    ASSERT_TRUE(mapping.Create(m_szName, 2 * kMapViewGranularity));
    EXPECT_FALSE(mapping.MapView(4096, 4096));
    EXPECT_FALSE(mapping.MapView(0, 0));
    // One byte too long: offset plus length is two granules and one byte in a file of two
    // granules.
    EXPECT_FALSE(mapping.MapView(kMapViewGranularity, kMapViewGranularity + 1));
    EXPECT_FALSE(mapping.MapView(4 * kMapViewGranularity, 1));
    EXPECT_TRUE(mapping.MapView(kMapViewGranularity, kMapViewGranularity));
}

TEST_F(MappedFileTest, OpensOnlyTheReservedFileItself)
{
    const std::string target = m_tmp.Path() + "/target";
    std::ofstream(target) << "keep";
    fs::remove(m_szName);

    CFileMapping mapping;
    EXPECT_FALSE(mapping.Create(m_szName, kMapViewGranularity)); // name not reserved
    EXPECT_FALSE(fs::exists(m_szName));

    // The target keeps its 4 bytes, so the link was neither followed and resized nor emptied.
    fs::create_symlink(target, m_szName);
    EXPECT_FALSE(mapping.Create(m_szName, kMapViewGranularity));
    EXPECT_EQ(fs::file_size(target), 4u);
    fs::remove(m_szName);

    fs::create_directory(m_szName);
    EXPECT_FALSE(mapping.Create(m_szName, kMapViewGranularity));
    EXPECT_FALSE(mapping.IsOpen());
}

} // namespace
