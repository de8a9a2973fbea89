// Seeking: moving the sound, the clock and the reported position together.
#include "engine/vx_player_object.h"
#include "platform/tick.h"

#include <algorithm>

int CVXPlayerObject::Seek(uint32_t nMs)
{
    if (!m_bInitialized)
        return -1;
    const uint32_t nTarget = std::min(nMs, GetDurationMs());
    if (m_state == State::Stopped)
        m_nStartMs = nTarget;
    else
        StartClockAt(nTarget);
    m_nPositionMs = nTarget;
    return 0;
}

// The sound goes on from nMs and the wall clock, for a voice without a
// device, counts from nMs now.
void CVXPlayerObject::StartClockAt(uint32_t nMs)
{
    m_pSound->Seek(nMs);
    m_nClockBaseMs = nMs;
    m_nClockStartTick = GetTickCount();
    m_nPositionMs = nMs;
}
