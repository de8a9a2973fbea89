// A file written under a temporary name next to its final path and renamed
// into place only when complete, so a failed write never leaves a half file
// and never writes through a link planted at the final path (the rename
// replaces the link itself).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class COutputFile
{
public:
    explicit COutputFile(std::string path);
    // Removes the temporary file unless Commit succeeded.
    ~COutputFile();

    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates the temporary file, exclusively and readable as the umask
    // allows. Throws CToolError naming the final path.
    void Create();
    // The temporary file as a stream for writing, or its name for writers
    // that open it themselves.
    FILE* Stream();
    const std::string& TemporaryPath() const { return m_strTemporary; }
    // Closes the stream, for a writer that opens the temporary file by name.
    void CloseStream();
    // Flushes and closes the stream, if still open, and renames the temporary file to the final path.
    // Throws CToolError on failure.
    void Commit();

    const std::string& Path() const { return m_strPath; }

private:
    void Discard();

    std::string m_strPath;
    std::string m_strTemporary;
    FILE* m_pStream = nullptr;
    bool m_bCommitted = false;
};

// Writes bytes to path through a COutputFile. Throws CToolError.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole regular file. Throws CToolError.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
