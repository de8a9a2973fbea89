// The parts of cameo-tool info's document: a model's pictures and control
// points, a script's tracks, templates, samples and voice. Keys are
// snake_case, coded values come with their names, times and durations are in
// seconds and sizes in bytes, as media inspectors give them.
#pragma once

#include "tools/common/json_writer.h"
#include "tools/common/presentation_file.h"

#include <optional>

// The "model" member.
void WriteModelSection(CJsonWriter& json, const FaceModel& model);

// The "script" member.
void WriteScriptSection(CJsonWriter& json, const CPresentationFile& file);

// The decoded voice's length in seconds, when the script has a voice.
std::optional<double> VoiceDuration(const CPresentationFile& file);

// A number or null.
void WriteOptional(CJsonWriter& json, const std::optional<double>& value);
void WriteOptional(CJsonWriter& json, const std::optional<uint64_t>& value);
