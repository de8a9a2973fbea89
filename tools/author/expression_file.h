// An expression template from a JSON file of landmark offsets:
// {"offsets": [[dx, dy], ...]}, one pair for each of the 68 face landmarks,
// or {"offsets": {"48": [dx, dy], ...}} for the landmarks that move (the
// others stay); whole numbers in thousandths of the distance between the
// eye centres (x right, y down), so the same expression fits any face.
#pragma once

#include "render/vxdo_mem_templates.h"

#include <string>

// The template named name. Throws CUsageError for a name that is not 1 to
// 31 bytes of UTF-8 or a file that is not such a document.
_VXDOMemExpressionTemplate ReadExpressionFile(const std::string& name, const std::string& path);

// A template named "neutral" that moves no landmark.
_VXDOMemExpressionTemplate NeutralExpressionTemplate();
