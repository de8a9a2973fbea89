// A file written under a temporary name next to its final path and renamed
// into place only when complete, so a failed write never leaves a half file
// and never writes through a link planted at the final path (the rename
// replaces the link itself). "-" means standard output; a path under /dev
// (/dev/null, /dev/stdout) or naming something other than a regular file or
// folder (a FIFO, a terminal) is written to as it is. Those outputs are first written to a
// scratch file in the user's temporary folder, so writers that seek or open
// the file by name work the same, and copied out on Commit.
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

    // Creates the temporary file, exclusively, with the mode of the regular
    // file it will replace, or for a new file the mode the umask allows, and
    // opens a direct output. Throws CToolError naming the final path.
    void Create();
    // The temporary file as a stream for writing, or its name for writers
    // that open it themselves.
    FILE* Stream();
    const std::string& TemporaryPath() const { return m_strTemporary; }
    // Closes the stream, for a writer that opens the temporary file by name.
    void CloseStream();
    // Flushes and closes the stream, if still open, and renames the
    // temporary file to the final path, or copies it to the direct output.
    // Throws CToolError on failure.
    void Commit();

    const std::string& Path() const { return m_strPath; }

private:
    void Discard();
    // Deletes the temporary file, if any.
    void RemoveTemporary();
    void OpenDirectOutput();
    void CopyToDirectOutput();

    std::string m_strPath;
    std::string m_strTemporary;
    FILE* m_pStream = nullptr;
    // Standard output or the opened device; -1 for a regular file.
    int m_nDirectFd = -1;
    bool m_bOwnsDirectFd = false;
    bool m_bCommitted = false;
};

// Refuses "-" when standard output is a terminal, for outputs that are not
// text. Throws CToolError.
void RefuseTerminalOutput(const std::string& path);

// Refuses, before anything is written, an output that is the same regular
// file (device and inode, links followed) as one of the inputs: a path
// among them, or the FILE of a NAME=FILE among them. "-" is standard
// output's file. Throws CUsageError.
void RefuseOutputOverInput(const std::string& path, const std::vector<std::string>& inputs);

// Writes bytes to path through a COutputFile. Throws CToolError.
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole regular file. Throws CToolError.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Reads a whole text file, without the UTF-8 byte order mark some editors
// put first. Unlike a content file it may be a pipe, as `<(...)` gives.
// Throws CToolError.
std::string ReadTextFile(const std::string& path);
