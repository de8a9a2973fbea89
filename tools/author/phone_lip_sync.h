// The mouth curve of a voice whose phones are known (aligned from a
// transcript, or told by the synthesiser that spoke them): each phone's
// mouth shape, its opening scaled by how loud the phone is against the
// voice's usual vowel level, blended across each boundary towards the
// next phone's opening as real mouths anticipate, and moved no faster
// than a jaw moves.
#pragma once

#include "render/lip_sync.h"
#include "tools/author/transcript_aligner.h"

#include <span>
#include <vector>

// phones cover the voice from 0 to its duration, as AlignTranscript gives
// them; samples are the voice, mono at nRate. The curve has the hops the
// signal analysis gives the voice: from 0 to the first at or past its end,
// which is shut; none for no samples.
LipSyncCurve PhoneLipSync(const std::vector<PhoneSegment>& phones, std::span<const float> samples,
                          uint32_t nRate);
