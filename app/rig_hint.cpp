/*
 * Gives a hint only for a face image with pixels whose control points fail the check against its
 * width and height; any other model yields an empty string.
 */
#include "app/rig_hint.h"

#include "common/escaped_text.h"
#include "render/face_rig.h"

std::string UnriggedModelHint(const std::string& path, const FaceModel& model)
{
    const _ZQImage* face = model.pForeground;
    if (!face || !ImageHasPixels(face) || face->nWidth < 1 || face->nHeight < 1)
        return {};
    const std::string problem = FindControlPointProblem(model.ctrlPoints, face->nWidth, face->nHeight);
    if (problem.empty())
        return {};
    // Escaped once for both the message and the suggested command.
    const std::string name = EscapeControlCharacters(path);
    return "cameo: " + name + ": the face is not rigged (" + problem +
           "), so it only sways; cameo-tool pack-model --from " + name +
           " --landmarks auto -o RIGGED.vxm writes a rigged copy\n";
}
