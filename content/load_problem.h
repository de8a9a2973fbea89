// Why a loader stopped, or left part of a file out: the chunk it was on (its
// place in the walk, tag and file offset) and the reason in words. Loaders
// keep their BOOL results; this record says what those results do not.
#pragma once

#include "common/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CChunkFile;
struct ChunkHeader;

struct LoadProblem
{
    int nChunk;         // 1 for the first chunk after the file header; 0: the file itself
    std::string strTag; // empty when the chunk header was not read whole
    uint64_t nOffset;   // of the chunk header
    std::string strReason;
};

// One line such as `chunk 3 "wac" at offset 1024: unknown voice codec 5`,
// or the reason alone for the file itself.
std::string DescribeLoadProblem(const LoadProblem& problem);

// The tag of a chunk header as text: its letters up to the terminator,
// never more than its four bytes.
std::string ChunkTagText(const ChunkHeader& header);

// A chunk header of which only left bytes are in the file.
std::string CutHeaderText(uint64_t left);
// The reason the file kept for its last failure, or a plain one.
std::string FailureText(const CChunkFile& file);

class CLoadProblems
{
public:
    void Clear() { m_problems.clear(); }
    void AddFileProblem(std::string reason);
    void AddChunkProblem(int chunk, const ChunkHeader* header, uint64_t offset, std::string reason);

    bool Empty() const { return m_problems.empty(); }
    const std::vector<LoadProblem>& All() const { return m_problems; }

private:
    std::vector<LoadProblem> m_problems;
};
