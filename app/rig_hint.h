// The player's word on a model whose face is not rigged (one made before
// the landmark rig, whose face then only sways): what is missing and the
// command that rigs a copy of it.
#pragma once

#include "content/face_model.h"

#include <string>

// The hint for the model at path, or empty when its face is rigged or it
// has no foreground.
std::string UnriggedModelHint(const std::string& path, const FaceModel& model);
