// The flat blocks the player object takes from the loaded script: the
// animation block of the key tracks and the expression and comic template
// blocks. Each lives in a grow-only block of the process heap that its
// holder frees with FreePlayerBlock.
#pragma once

#include "common/win_types.h"
#include "platform/heap.h"
#include "render/vxpc_animation_data.h"

class CDataObjectHolder;
class CLoadProblems;
class CScriptLoader;

// A new zero-filled block replaces the old one only when none exists or
// more bytes are needed than it holds.
void GrowPlayerBlock(void*& pBlock, DWORD& nSize, DWORD nNeeded);
template <typename Block> void FreePlayerBlock(Block*& pBlock, DWORD& nSize)
{
    if (pBlock != nullptr)
        HeapFree(GetProcessHeap(), 0, pBlock);
    pBlock = nullptr;
    nSize = 0;
}

// The blocks the player is handed, each in a heap block grown to fit, and
// the bytes each holds (0 for a block not given).
struct PlayerBlocks
{
    _VXPCAnimationData*& pAnimation;
    DWORD& nAnimationSize; // the heap block's size
    void*& pExpressions;
    DWORD& nExpressionSize;
    void*& pComics;
    DWORD& nComicSize;
    DWORD nAnimationBytes = 0;
    DWORD nExpressionBytes = 0;
    DWORD nComicBytes = 0;
};

// Fetches the loader's animation block, then the expression block and,
// only together with it, the comic block; a block the holder does not give
// stays as it was. Then checks them as CheckPlayerBlocks does.
void FetchPlayerBlocks(CScriptLoader& loader, CDataObjectHolder& holder, PlayerBlocks& blocks,
                       CLoadProblems& problems);

// Checks each block given (its bytes not 0) against the bytes it holds: one
// whose records do not fit is freed and its bytes set to 0, so the
// presentation plays without it, and problems gets a line saying why.
void CheckPlayerBlocks(PlayerBlocks& blocks, CLoadProblems& problems);
