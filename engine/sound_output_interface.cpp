/*
 * Stores the volume atomically, clamped so that 150 becomes 100.
 */
#include "engine/sound_output_interface.h"

#include <algorithm>

void ISoundOutput::SetVolume(int nPercent)
{
    m_nVolumePercent.store(std::clamp(nPercent, 0, kFullVolumePercent));
}
