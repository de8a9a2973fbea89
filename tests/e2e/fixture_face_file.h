// The hand-placed test face's landmarks as a .pts file, for packing rigged
// models in the end-to-end tests.
#pragma once

#include "tests/fixtures/chunk_file_writer.h"
#include "tests/render/face_fixture.h"

#include <string>

// The fixture face as a .pts file, every point shifted by a quarter pixel.
inline std::string SavePts(const std::string& path)
{
    std::string text = "version: 1\nn_points: 68\n{\n";
    for (const RigPoint& p : kFixtureLandmarks)
        text += std::to_string(p.x + 0.25) + " " + std::to_string(p.y) + "\n";
    text += "}\n";
    WriteFileBytes(path, ByteVector(text.begin(), text.end()));
    return path;
}
