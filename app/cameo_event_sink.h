// The player's event sink. Only OnEvent has no base behaviour in the player
// library; it does nothing here, and every other event keeps its base.
#pragma once

#include "engine/vx_po_event_interface.h"

class CCameoDlg;

class CCameoEventSink : public CVXPOEventInterface
{
public:
    ~CCameoEventSink() override;

    void OnEvent(int32_t nEvent) override;

    CCameoDlg* m_pOwner = nullptr; // set before the sink is registered
};
