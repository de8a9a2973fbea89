#include "common/little_endian.h"
#include "content/load_problem.h"
#include "content/player_blocks.h"
#include "render/expression_templates.h"
#include "render/vxdo_mem_templates.h"
#include "tests/fixtures/animation_block.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// A heap block of nBytes, as the feed hands the player, whose first word is
// nCount.
void* CountedBlock(DWORD nBytes, uint32_t nCount, DWORD& nSize)
{
    void* pBlock = nullptr;
    GrowPlayerBlock(pBlock, nSize, nBytes);
    if (nBytes >= sizeof(uint32_t))
        StoreLE32(static_cast<BYTE*>(pBlock), nCount);
    return pBlock;
}

// A block whose count claims more templates than its bytes hold is freed and
// told; one whose records fit stays as it is.
TEST(PlayerBlocksTest, ATemplateBlockWhoseCountDoesNotFitIsLeftOutAndTold)
{
    constexpr DWORD kOneExpression = 4 + kExpressionTemplateBytes;
    constexpr DWORD kOneComic = 4 + sizeof(_VXDOMemComicTemplate);
    const struct
    {
        const char* name;
        DWORD nExpressionBytes;
        uint32_t nExpressions;
        DWORD nComicBytes;
        uint32_t nComics;
        bool bExpressionsKept;
        bool bComicsKept;
        const char* problem; // the one problem line, or null
    } cases[] = {
        {"both fit", kOneExpression, 1, kOneComic, 1, true, true, nullptr},
        {"a count of 0 fits", 4, 0, 4, 0, true, true, nullptr},
        {"expressions claim two", kOneExpression, 2, kOneComic, 1, false, true,
         "the expression block's count claims 2 templates, more than its 660 bytes hold; it is left out"},
        {"comics claim 4096", kOneExpression, 1, kOneComic, 4096, true, false,
         "the comic block's count claims 4096 templates, more than its 7292 bytes hold; it is left out"},
        {"no room for the count", 3, 0, kOneComic, 1, false, true,
         "the expression block holds 3 bytes, too few for its count; it is left out"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _VXPCAnimationData* pAnimation = nullptr;
        DWORD nAnimationSize = 0;
        DWORD nExpressionSize = 0;
        DWORD nComicSize = 0;
        void* pExpressions = CountedBlock(c.nExpressionBytes, c.nExpressions, nExpressionSize);
        void* pComics = CountedBlock(c.nComicBytes, c.nComics, nComicSize);
        PlayerBlocks blocks{pAnimation, nAnimationSize, pExpressions, nExpressionSize, pComics, nComicSize};
        blocks.nExpressionBytes = c.nExpressionBytes;
        blocks.nComicBytes = c.nComicBytes;
        CLoadProblems problems;
        CheckPlayerBlocks(blocks, problems);

        EXPECT_EQ(pExpressions != nullptr, c.bExpressionsKept);
        EXPECT_EQ(blocks.nExpressionBytes, c.bExpressionsKept ? c.nExpressionBytes : 0u);
        EXPECT_EQ(pComics != nullptr, c.bComicsKept);
        EXPECT_EQ(blocks.nComicBytes, c.bComicsKept ? c.nComicBytes : 0u);
        ASSERT_EQ(problems.All().size(), c.problem ? 1u : 0u);
        if (c.problem)
        {
            EXPECT_EQ(DescribeLoadProblem(problems.All().front()), c.problem);
        }
        FreePlayerBlock(pExpressions, nExpressionSize);
        FreePlayerBlock(pComics, nComicSize);
    }
}

// An animation block passes when every record and key lies inside it, and
// is left out when a record claims keys beyond its end.
TEST(PlayerBlocksTest, AnAnimationBlockWithKeysBeyondItsEndIsLeftOut)
{
    CAnimationBlock built;
    built.Add(0, 0, 10).Add(1, 0, 5).Add(1, 40, 0).Add(3, 0, 1, 2, 3);
    const _VXPCAnimationData* pBuilt = built.Build();
    for (const bool bCut : {false, true})
    {
        SCOPED_TRACE(bCut ? "keys cut" : "whole");
        // The block as the feed holds it: a heap copy, with two keys claimed
        // for the empty track 5, whose record ends the block, when cut.
        DWORD nAnimationSize = 0;
        void* pRaw = nullptr;
        GrowPlayerBlock(pRaw, nAnimationSize, static_cast<DWORD>(built.Bytes()));
        std::memcpy(pRaw, pBuilt, built.Bytes());
        auto* pAnimation = static_cast<_VXPCAnimationData*>(pRaw);
        // The record pointers are rebased onto the copy.
        const auto rebase = [&](auto* p)
        {
            return reinterpret_cast<decltype(p)>(
                static_cast<BYTE*>(pRaw) +
                (reinterpret_cast<const BYTE*>(p) - reinterpret_cast<const BYTE*>(pBuilt)));
        };
        for (AnimTrack** pp :
             {&pAnimation->pTrack0, &pAnimation->pTrack3, &pAnimation->pTrack4, &pAnimation->pTrack5})
        {
            *pp = rebase(*pp);
            (*pp)->pKeys = rebase((*pp)->pKeys);
        }
        for (AnimTrackUnweighted** pp : {&pAnimation->pTrack1, &pAnimation->pTrack2})
        {
            *pp = rebase(*pp);
            (*pp)->pKeys = rebase((*pp)->pKeys);
        }
        if (bCut)
            pAnimation->pTrack5->nKeys = 2;

        void* pExpressions = nullptr;
        void* pComics = nullptr;
        DWORD nExpressionSize = 0;
        DWORD nComicSize = 0;
        PlayerBlocks blocks{pAnimation, nAnimationSize, pExpressions, nExpressionSize, pComics, nComicSize};
        blocks.nAnimationBytes = static_cast<DWORD>(built.Bytes());
        CLoadProblems problems;
        CheckPlayerBlocks(blocks, problems);
        EXPECT_EQ(pAnimation != nullptr, !bCut);
        ASSERT_EQ(problems.All().size(), bCut ? 1u : 0u);
        if (bCut)
        {
            EXPECT_NE(DescribeLoadProblem(problems.All().front()).find("track 5 claims 2 keys"),
                      std::string::npos);
        }
        FreePlayerBlock(pAnimation, nAnimationSize);
    }
}

} // namespace
