/*
 * Discards the event number it receives, so events change nothing here.
 */
#include "app/cameo_event_sink.h"

CCameoEventSink::~CCameoEventSink() = default;

void CCameoEventSink::OnEvent(int32_t nEvent)
{
    (void)nEvent;
}
