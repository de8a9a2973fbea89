/*
 * Checks the heap calls on the process heap: zero-filled blocks, requests for 0 bytes, and a null
 * heap, which makes both allocating and freeing report failure.
 */
#include "platform/heap.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

TEST(HeapTest, ZeroMemoryBlocksArriveZeroed)
{
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    // Dirty a block first so a reused one would show its old bytes.
    void* dirty = HeapAlloc(heap, 0, 4096);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, 4096);
    ASSERT_TRUE(HeapFree(heap, 0, dirty));

    auto* block = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4096));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(block[i], 0u) << i;
    EXPECT_TRUE(HeapFree(heap, 0, block));
}

TEST(HeapTest, EmptyRequestsAndBadHeaps)
{
    HANDLE heap = GetProcessHeap();
    // A request for 0 bytes still yields a block of its own, so null can only mean failure and two
    // live blocks never share an address. Both have to be freed like any other.
    void* first = HeapAlloc(heap, HEAP_ZERO_MEMORY, 0);
    void* second = HeapAlloc(heap, HEAP_ZERO_MEMORY, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    HeapFree(heap, 0, first);
    HeapFree(heap, 0, second);

    EXPECT_EQ(HeapAlloc(nullptr, HEAP_ZERO_MEMORY, 16), nullptr);
    EXPECT_FALSE(HeapFree(nullptr, 0, nullptr));
}

} // namespace
