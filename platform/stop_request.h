// The process-wide request to stop: set when the program is asked to end
// (SIGINT, SIGTERM, SIGHUP), read by long loops (loading, decoding) that would
// otherwise keep it from ending for seconds or minutes.
#pragma once

// Safe to call from a signal handler.
void RequestStop();
bool StopRequested();
// For tests: forgets an earlier request.
void ClearStopRequest();
