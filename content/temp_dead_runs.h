// Leftovers of runs that ended without cleaning up (killed, or the machine
// went down): run folders whose lock nobody holds, and spill and sample-store
// files older than any live one can be. A run removes them when it starts.
#pragma once

// Files in the shared folders older than this are leftovers: a spill file
// lives for one picture decode.
inline constexpr long kLeftoverAgeSeconds = 10 * 60;

// Removes the leftovers below the per-user temporary folder and the other
// private per-user folders of this user beside it. A folder or
// file that is a link, belongs to someone else or is open to others is
// never touched, nor is a run folder whose lock is held.
void RemoveDeadRunLeftovers();
