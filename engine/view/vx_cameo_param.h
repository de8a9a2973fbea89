// The frame player's parameter block. It is exchanged by address, so its
// layout is fixed: twelve reserved words, the loop and play flags, the link
// text. Laid out on 4-byte boundaries; only the pointer widens with the
// platform.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct _tmpVXCAMEOPARAM
{
    uint32_t reserved[12];
    int32_t bLoop;      // 1: start again at the end
    int32_t bPlay;      // 1: start playing once initialised
    const char* pszUrl; // link text, or null
};
#pragma pack(pop)

static_assert(offsetof(_tmpVXCAMEOPARAM, bLoop) == 48);
static_assert(offsetof(_tmpVXCAMEOPARAM, bPlay) == 52);
static_assert(offsetof(_tmpVXCAMEOPARAM, pszUrl) == 56);
static_assert(sizeof(_tmpVXCAMEOPARAM) == 56 + sizeof(void*));
