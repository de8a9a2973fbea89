// Whether the records of a block the player is handed fit the bytes the
// block holds: the template blocks' counts and the animation block's track
// records and keys. A block that fails is left out of the presentation.
#pragma once

#include <cstddef>
#include <string>

struct _VXPCAnimationData;

// Why a template block (a 32-bit count, then templates of nTemplateBytes
// each) of nBytes does not hold the templates its count claims; empty when
// it does. pszWhat names the block ("expression", "comic").
std::string TemplateBlockProblem(const void* pBlock, size_t nBytes, size_t nTemplateBytes,
                                 const char* pszWhat);

// Why an animation block of nBytes has a track record or keys outside it;
// empty when it has none. An empty mouth track's slot may point outside the
// block, at the fixed one-key record.
std::string AnimationBlockProblem(const _VXPCAnimationData* pBlock, size_t nBytes);
