// How many cores this process may run on: the ones its affinity mask
// allows (taskset, a container's cpuset), not every core of the machine.
#pragma once

// At least 1.
int UsableCores();
