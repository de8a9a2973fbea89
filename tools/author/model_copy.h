// A model file copied with new control points: an older model rigged
// without packing its pictures again.
#pragma once

#include "render/vxpc_control_point.h"
#include "tools/common/presentation_file.h"

#include <string>

// Writes to out the model file from (loaded without problems) with every
// chunk but its control points ("ctl", "ctf") kept byte for byte and in
// order, then a "ctf" chunk of record, whose info word is that of the
// model's last "ctf" chunk, or 0. Throws CToolError.
void WriteModelWithControlPoints(const CPresentationFile& from, const _VXPCControlPoint& record,
                                 const std::string& out);
