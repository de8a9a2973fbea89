// The flat blocks the player object takes from the loaded script: the
// animation block of the key tracks and the expression and comic template
// blocks. Each lives in a grow-only block of the process heap that its
// holder frees with FreePlayerBlock.
#pragma once

#include "common/win_types.h"
#include "platform/heap.h"
#include "render/vxpc_animation_data.h"

class CDataObjectHolder;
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

// The loader's animation block, in pBlock grown to fit.
void FetchAnimationBlock(CScriptLoader& loader, _VXPCAnimationData*& pBlock, DWORD& nSize);

// The expression block and, only together with it, the comic block, as the
// player is handed them; a block the holder does not give stays as it was.
void FetchTemplateBlocks(CDataObjectHolder& holder, void*& pExpressions, DWORD& nExpressionSize,
                         void*& pComics, DWORD& nComicSize);
