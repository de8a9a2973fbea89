// Shared set-up of the content-file tests: a private temporary folder for
// each test, file paths inside it, and the check that no temporary file of
// the program is left behind.
#pragma once

#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>

// Regular files anywhere below folder (none when it does not exist), but
// the lock files that mark the run folders of loaders still alive.
inline std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        if (it->is_regular_file() && it->path().filename() != "run.lock")
            files.push_back(it->path().string());
    }
    return files;
}

class ContentFileTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(FilesUnder(m_tmp.UserFolder()), std::vector<std::string>{})
            << "temporary files left behind";
    }

    std::string FilePath(const std::string& name) const { return m_tmp.Path() + "/" + name; }

    std::string Save(const CChunkFileWriter& writer, const std::string& name = "content.bin") const
    {
        return writer.Save(FilePath(name));
    }

    std::string SaveBytes(const ByteVector& bytes, const std::string& name = "content.bin") const
    {
        WriteFileBytes(FilePath(name), bytes);
        return FilePath(name);
    }

    ScopedTmpDir m_tmp;
};

// Packed pixels of count pixels of the given bytes each, every pixel the
// same bytes.
inline ByteVector RepeatPixel(const ByteVector& pixel, size_t count)
{
    ByteVector out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}
