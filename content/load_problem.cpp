/*
 * Builds the records of what a load left out and turns them into one line of text. Chunk number 0
 * stands for the file itself, so chunks must be numbered from 1.
 */
#include "content/load_problem.h"

#include "content/chunk_file.h"

#include <cstring>

std::string DescribeLoadProblem(const LoadProblem& problem)
{
    if (problem.nChunk == 0)
        return problem.strReason;
    std::string text = "chunk " + std::to_string(problem.nChunk);
    if (!problem.strTag.empty())
        text += " \"" + problem.strTag + "\"";
    return text + " at offset " + std::to_string(problem.nOffset) + ": " + problem.strReason;
}

std::string ChunkTagText(const ChunkHeader& header)
{
    // The tag may fill its array with no terminator, so the length is bounded by the array.
    return std::string(header.szTag, ::strnlen(header.szTag, sizeof(header.szTag)));
}

std::string CutHeaderText(uint64_t left)
{
    return "the chunk header is cut short (" + std::to_string(left) + " of " +
           std::to_string(sizeof(ChunkHeader)) + " bytes)";
}

std::string FailureText(const CChunkFile& file)
{
    return file.GetFailure().empty() ? std::string("could not be read") : file.GetFailure();
}

void CLoadProblems::AddFileProblem(std::string reason)
{
    m_problems.push_back(LoadProblem{0, {}, 0, std::move(reason)});
}

void CLoadProblems::AddChunkProblem(int chunk, const ChunkHeader* header, uint64_t offset, std::string reason)
{
    // A null header leaves the tag empty, and DescribeLoadProblem then leaves out the quoted tag.
    m_problems.push_back(
        LoadProblem{chunk, header ? ChunkTagText(*header) : std::string(), offset, std::move(reason)});
}
