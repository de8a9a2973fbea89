/*
 * Writes the model part of the info document: the pictures the model holds, its control points,
 * whether the face can be rigged, and its flags and attribute words. WriteModelSection drives the
 * helpers in sequence, and they append to one shared JSON writer, so the order of the calls is the
 * order of the output. Parts that are absent are written as null and keep their keys, so a reader
 * finds the same keys for any model.
 */
#include "common/fixed16.h"
#include "render/face_rig.h"
#include "tools/inspect/info_sections.h"

namespace
{

// The attribute words the player reads.
constexpr int kListedAttributeWords = 11;
// Splits the control point array: indices 0 to 67 are landmarks, and those from 68 up to
// kControlPointCount are anchors.
constexpr int kLandmarkCount = 68;
// Control points are 16.16 fixed point: a stored 98304 is 98304 / 65536 = 1.5 pixels.
constexpr double kFixed16One = 65536.0;

const char* PixelFormatName(int format)
{
    switch (format)
    {
    case kZQFormatBGRA:
        return "bgra";
    case kZQFormatBGR:
        return "bgr24";
    case kZQFormat565:
        return "rgb565le";
    default:
        return nullptr;
    }
}

void WritePicture(CJsonWriter& json, const _ZQImage* picture)
{
    if (!PictureUsable(picture))
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("width");
    json.Int(picture->nWidth);
    json.Key("height");
    json.Int(picture->nHeight);
    json.Key("pixel_format");
    // A format without a name here gives null, and pixel_format_id below still tells its number.
    if (const char* name = PixelFormatName(picture->nFormat))
        json.String(name);
    else
        json.Null();
    json.Key("pixel_format_id");
    json.Int(picture->nFormat);
    json.Key("dpi");
    // Null when neither axis has a resolution. If one of them is set, both are written, the other
    // as 0.
    if (picture->nXDpi == 0 && picture->nYDpi == 0)
    {
        json.Null();
    }
    else
    {
        json.BeginObject();
        json.Key("x");
        json.UInt(picture->nXDpi);
        json.Key("y");
        json.UInt(picture->nYDpi);
        json.EndObject();
    }
    json.EndObject();
}

// Zero in both coordinates marks a point as not set, so a point placed exactly at the picture's
// origin reads as unset too. A point with one zero coordinate is set.
bool IsUnset(const VXPCPoint& point)
{
    return point.x == 0 && point.y == 0;
}

void WritePoint(CJsonWriter& json, const VXPCPoint& point)
{
    json.BeginArray();
    json.Double(point.x / kFixed16One);
    json.Double(point.y / kFixed16One);
    json.EndArray();
}

// Landmarks and pupils in pixels; the anchors, which are many and mostly
// unused, as the count of those set.
void WriteControlPoints(CJsonWriter& json, const _VXPCControlPoint& points)
{
    json.Key("control_points");
    json.BeginObject();
    json.Key("kind");
    json.Int(points.nKind);
    bool anyLandmark = false;
    for (int i = 0; i < kLandmarkCount; ++i)
        anyLandmark = anyLandmark || !IsUnset(points.points[i]);
    json.Key("landmarks");
    // One set landmark is enough to list the full 68. Unset ones then appear as [0, 0], which
    // keeps a landmark's position in the array equal to its number.
    if (anyLandmark)
    {
        json.BeginArray();
        for (int i = 0; i < kLandmarkCount; ++i)
            WritePoint(json, points.points[i]);
        json.EndArray();
    }
    else
    {
        json.Null();
    }
    int anchors = 0;
    for (int i = kLandmarkCount; i < kControlPointCount; ++i)
        anchors += IsUnset(points.points[i]) ? 0 : 1;
    json.Key("anchor_count");
    json.Int(anchors);
    json.Key("pupils");
    json.BeginArray();
    // Unlike a landmark, an unset pupil becomes null in its place, so the other one keeps its
    // position.
    for (const VXPCPoint& pupil : points.extraPoints)
    {
        if (IsUnset(pupil))
            json.Null();
        else
            WritePoint(json, pupil);
    }
    json.EndArray();
    json.EndObject();
}

} // namespace

void WriteModelSection(CJsonWriter& json, const FaceModel& model)
{
    json.Key("model");
    json.BeginObject();
    json.Key("pictures");
    json.BeginObject();
    for (int i = 0; i < kModelPictureCount; ++i)
    {
        json.Key(kModelPictureNames[i]);
        WritePicture(json, ModelPicture(model, i));
    }
    json.EndObject();
    WriteControlPoints(json, model.ctrlPoints);
    // Whether the player animates the face from its landmarks, and why not.
    const _ZQImage* pForeground = model.pForeground;
    // The check needs the foreground's size, so a model without a usable foreground gets a reason
    // of its own. An empty text means no problem was found and makes rigged true.
    const std::string problem =
        PictureUsable(pForeground)
            ? FindControlPointProblem(model.ctrlPoints, pForeground->nWidth, pForeground->nHeight)
            : std::string("the model has no foreground picture");
    json.Key("rigged");
    json.Bool(problem.empty());
    json.Key("rig_problem");
    if (problem.empty())
        json.Null();
    else
        json.String(problem);
    json.Key("post_crop");
    json.Bool(model.bPostCrop != FALSE);
    json.Key("erp_data");
    json.Bool(model.bErpData != FALSE);
    json.Key("ctf_flag");
    json.Bool(model.bCtfFlag != FALSE);
    json.Key("attributes");
    json.BeginArray();
    // The words are listed as signed numbers: 0xFFFFFFFF appears as -1.
    for (int i = 0; i < kListedAttributeWords; ++i)
        json.Int(static_cast<int32_t>(model.attributes[i]));
    json.EndArray();
    json.EndObject();
}
