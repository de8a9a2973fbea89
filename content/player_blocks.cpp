/*
 * Copies script data from the loader and the content holder into heap blocks the caller owns. Each
 * fetch asks twice, first with a null block for the byte count and then, once the block has grown,
 * to fill it.
 */
#include "content/player_blocks.h"

#include "content/data_object_holder.h"
#include "content/script_loader.h"

namespace
{

// Copies one of the holder's data blocks into pBlock, grown to fit. 1 when
// the holder has the block and it was copied.
int FetchBlock(CDataObjectHolder& holder, BOOL (CDataObjectHolder::*pGetData)(void*, DWORD*), void*& pBlock,
               DWORD& nSize)
{
    DWORD nNeeded = 0;
    (holder.*pGetData)(nullptr, &nNeeded);
    if (nNeeded == 0)
        return 0;
    GrowPlayerBlock(pBlock, nSize, nNeeded);
    if (pBlock == nullptr)
        return 0;
    return (holder.*pGetData)(pBlock, &nSize) ? 1 : 0;
}

} // namespace

void GrowPlayerBlock(void*& pBlock, DWORD& nSize, DWORD nNeeded)
{
    // Old contents are not carried over: a 400-byte block is kept for a request of 300, but a
    // request of 500 frees it and starts from zeros.
    if (pBlock != nullptr && nNeeded <= nSize)
        return;
    if (pBlock != nullptr)
        HeapFree(GetProcessHeap(), 0, pBlock);
    pBlock = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, nNeeded);
    nSize = pBlock != nullptr ? nNeeded : 0;
}

void FetchAnimationBlock(CScriptLoader& loader, _VXPCAnimationData*& pBlock, DWORD& nSize)
{
    DWORD nNeeded = 0;
    loader.GetAnimationData(nullptr, &nNeeded);
    // Growing may free the old block, so pBlock is rewritten from this copy even when it comes
    // back null.
    void* pRaw = pBlock;
    GrowPlayerBlock(pRaw, nSize, nNeeded);
    pBlock = static_cast<_VXPCAnimationData*>(pRaw);
    if (pBlock != nullptr)
        loader.GetAnimationData(pBlock, &nSize);
}

void FetchTemplateBlocks(CDataObjectHolder& holder, void*& pExpressions, DWORD& nExpressionSize,
                         void*& pComics, DWORD& nComicSize)
{
    if (FetchBlock(holder, &CDataObjectHolder::GetExpressionData, pExpressions, nExpressionSize) == 1)
        FetchBlock(holder, &CDataObjectHolder::GetComicData, pComics, nComicSize);
}
