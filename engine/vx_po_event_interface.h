// Callbacks of the player object. The slot order is part of the interface:
// destructor, OnStart, OnEvent, OnEof, OnPause, OnPlayback, BeforeUpdate,
// AfterUpdate, showFPS. Every handler but OnEvent has a base that does
// nothing, so a sink overrides only what it needs.
#pragma once

#include <cstdint>

struct _ZQImage;

class CVXPOEventInterface
{
public:
    virtual ~CVXPOEventInterface() = default;

    // Playback began (or resumed after a pause).
    virtual void OnStart() {}
    // Player-defined notification; no base behaviour.
    virtual void OnEvent(int32_t nEvent) = 0;
    // Playback reached the end of the presentation.
    virtual void OnEof() {}
    // Playback was paused.
    virtual void OnPause() {}
    // Playback position in milliseconds, once per frame.
    virtual void OnPlayback(unsigned long dwPositionMs) { (void)dwPositionMs; }
    // Asked before a frame is composed; non-zero skips the frame.
    virtual int BeforeUpdate() { return 0; }
    // The composed frame, valid until the next frame.
    virtual void AfterUpdate(_ZQImage* pFrame) { (void)pFrame; }
    // Frame-rate text, about once a second while playing.
    virtual void showFPS(const char* pszText) { (void)pszText; }
};
