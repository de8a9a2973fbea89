/*
 * Gathers the animation, expression and comic blocks for the player in process-heap buffers that a
 * later fetch can reuse. Each buffer has a capacity (the Size field) and a number of bytes in use
 * (the Bytes field), and 0 bytes in use means there is no block even if a buffer remains. A fetch
 * asks for the size, grows the buffer and has it filled; CheckPlayerBlocks then frees and reports
 * blocks whose contents do not fit.
 */
#include "content/player_blocks.h"

#include "content/data_object_holder.h"
#include "content/load_problem.h"
#include "content/player_block_check.h"
#include "content/script_loader.h"
#include "render/expression_templates.h"
#include "render/vxdo_mem_templates.h"

namespace
{

// Copies one of the holder's data blocks into pBlock, grown to fit. The
// bytes it holds when the holder has the block and it was copied, else 0.
DWORD FetchBlock(CDataObjectHolder& holder, BOOL (CDataObjectHolder::*pGetData)(void*, DWORD*), void*& pBlock,
                 DWORD& nSize)
{
    // Starts at 0, so a holder that reports no size is taken to have no block.
    DWORD nNeeded = 0;
    (holder.*pGetData)(nullptr, &nNeeded);
    if (nNeeded == 0)
        return 0;
    GrowPlayerBlock(pBlock, nSize, nNeeded);
    if (pBlock == nullptr)
        return 0;
    // nSize is the capacity and may exceed the need: a 500-byte buffer reused for 300 bytes
    // returns 300.
    return (holder.*pGetData)(pBlock, &nSize) ? nNeeded : 0;
}

// The loader's animation block, in pBlock grown to fit; the bytes it holds.
DWORD FetchAnimationBlock(CScriptLoader& loader, _VXPCAnimationData*& pBlock, DWORD& nSize)
{
    DWORD nNeeded = 0;
    loader.GetAnimationData(nullptr, &nNeeded);
    // A typed pointer cannot bind to void*&, so a copy is passed and written back. The write-back
    // is needed even on failure, as the old buffer is already freed by then.
    void* pRaw = pBlock;
    GrowPlayerBlock(pRaw, nSize, nNeeded);
    pBlock = static_cast<_VXPCAnimationData*>(pRaw);
    if (pBlock == nullptr)
        return 0;
    loader.GetAnimationData(pBlock, &nSize);
    return nNeeded;
}

// Frees the block and forgets its bytes when problem says it does not fit.
template <typename Block>
void DropUnfitting(const std::string& problem, Block*& pBlock, DWORD& nSize, DWORD& nBytes,
                   CLoadProblems& problems)
{
    if (problem.empty())
        return;
    // Filed as a problem of the file, since a finished block belongs to no single chunk.
    problems.AddFileProblem(problem + "; it is left out");
    FreePlayerBlock(pBlock, nSize);
    nBytes = 0;
}

} // namespace

// The old contents are not carried over: the old buffer is freed before the new one is allocated.
// If that fails, pBlock is null and nSize 0.
void GrowPlayerBlock(void*& pBlock, DWORD& nSize, DWORD nNeeded)
{
    // A buffer never shrinks: one of 300 bytes stays when 250 are needed. It keeps its old bytes,
    // as only a new buffer is zeroed.
    if (pBlock != nullptr && nNeeded <= nSize)
        return;
    if (pBlock != nullptr)
        HeapFree(GetProcessHeap(), 0, pBlock);
    pBlock = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, nNeeded);
    nSize = pBlock != nullptr ? nNeeded : 0;
}

void FetchPlayerBlocks(CScriptLoader& loader, CDataObjectHolder& holder, PlayerBlocks& blocks,
                       CLoadProblems& problems)
{
    blocks.nAnimationBytes = FetchAnimationBlock(loader, blocks.pAnimation, blocks.nAnimationSize);
    blocks.nExpressionBytes = FetchBlock(holder, &CDataObjectHolder::GetExpressionData, blocks.pExpressions,
                                         blocks.nExpressionSize);
    // Comics are asked for only when there is an expression block. This is decided before the
    // check below, so an expression block dropped there does not take the comics with it.
    blocks.nComicBytes = blocks.nExpressionBytes == 0 ? 0
                                                      : FetchBlock(holder, &CDataObjectHolder::GetComicData,
                                                                   blocks.pComics, blocks.nComicSize);
    CheckPlayerBlocks(blocks, problems);
}

void CheckPlayerBlocks(PlayerBlocks& blocks, CLoadProblems& problems)
{
    // Absent blocks are passed over, as the check would otherwise report 0 bytes as too few.
    if (blocks.nAnimationBytes != 0)
        DropUnfitting(AnimationBlockProblem(blocks.pAnimation, blocks.nAnimationBytes), blocks.pAnimation,
                      blocks.nAnimationSize, blocks.nAnimationBytes, problems);
    if (blocks.nExpressionBytes != 0)
        DropUnfitting(TemplateBlockProblem(blocks.pExpressions, blocks.nExpressionBytes,
                                           kExpressionTemplateBytes, "expression"),
                      blocks.pExpressions, blocks.nExpressionSize, blocks.nExpressionBytes, problems);
    if (blocks.nComicBytes != 0)
        DropUnfitting(
            TemplateBlockProblem(blocks.pComics, blocks.nComicBytes, sizeof(_VXDOMemComicTemplate), "comic"),
            blocks.pComics, blocks.nComicSize, blocks.nComicBytes, problems);
}
