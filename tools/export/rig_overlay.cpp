/*
 * Draws a face rig over a 24-bit picture for inspection: the mesh edges, dots for vertices and
 * landmarks, and each landmark's number. DrawRigOverlay scales rig coordinates to picture pixels
 * and paints in layers, later ones covering earlier ones. PlaceLandmarkLabels decides where the
 * numbers go without drawing, keeping a list of occupied boxes that starts with the landmark dots
 * and grows with each label. All painting ends in Blend, which clips to the picture, so the other
 * helpers may run past its edges.
 */
#include "tools/export/rig_overlay.h"

#include "common/float_cast.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Channels in the byte order of the picture's pixels, blue first, which is why the constants below
// read as blue, green, red.
struct Colour
{
    uint8_t b, g, r;
};

constexpr Colour kMeshColour = {255, 230, 60};    // cyan-blue edges
constexpr Colour kOpeningColour = {255, 60, 230}; // mouth and eye openings
constexpr Colour kLandmarkColour = {40, 40, 255}; // red
constexpr Colour kAnchorColour = {40, 220, 255};  // yellow
constexpr Colour kRigVertexColour = {200, 200, 200};
constexpr Colour kTextColour = {255, 255, 255};
constexpr Colour kOutlineColour = {0, 0, 0};
constexpr float kMeshAlpha = 0.7f;
constexpr int kLandmarkRadius = 3;
constexpr int kOtherRadius = 2;

// Digits 0-9 in a 3 x 5 pixel font, one row a byte, bit 2 the left column.
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kDigitWidth = 3;
constexpr int kDigitHeight = 5;
constexpr int kDigitScale = 2;
// A number sits this far right of its dot's centre; where that place is
// taken, it moves out on rings this many pixels apart, tried in this many
// directions each.
// Labels keep this many pixels from each other and from the dots.
constexpr int kLabelMargin = 2;
// From the dot's centre to the digits: 3 for the dot, 2 for its outline and a spare pixel, and 2
// for the label's margin, 7 in all. A smaller gap would make the label's box overlap its own dot's
// box, and the place beside the dot would never be free.
constexpr int kLabelGap = kLandmarkRadius + 2 + kLabelMargin;
// Eight rings of 16 directions are 128 places, the furthest centred 72 pixels from the landmark.
constexpr int kLabelRings = 8;
constexpr int kLabelRingStep = 9;
constexpr int kLabelDirections = 16;

// Mixes one pixel towards a colour; positions outside the picture are ignored. The picture must
// have 3 bytes per pixel, as the offset is fixed to that.
void Blend(_ZQImage* picture, int x, int y, const Colour& colour, float alpha)
{
    if (x < 0 || y < 0 || x >= picture->nWidth || y >= picture->nHeight)
        return;
    BYTE* pixel = picture->pPixels + static_cast<size_t>(y) * picture->nPitch + static_cast<size_t>(x) * 3;
    const uint8_t channels[3] = {colour.b, colour.g, colour.r};
    // An alpha of 1 gives the colour itself; 0.7 takes a channel of 100 towards 200 to 170. The
    // result lies between the two values, so it fits a byte.
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<BYTE>(std::lround(pixel[c] + (channels[c] - pixel[c]) * alpha));
}

// A one-pixel line, each step's pixel pair shared by how close it is.
void DrawLine(_ZQImage* picture, float x0, float y0, float x1, float y1, const Colour& colour)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // One step for each pixel of the longer direction, so the line has no gaps. At least 1,
    // because a line whose ends coincide would otherwise divide by 0 below.
    const int steps = std::max(1, TruncToInt32(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    const bool steep = std::fabs(dy) > std::fabs(dx);
    for (int i = 0; i <= steps; ++i)
    {
        const float x = x0 + dx * static_cast<float>(i) / static_cast<float>(steps);
        const float y = y0 + dy * static_cast<float>(i) / static_cast<float>(steps);
        const float across = steep ? x : y;
        const int first = TruncToInt32(std::floor(across));
        // The two pixels across the line split its alpha. A flat line passing at y = 10.25 has a
        // share of 0.25, so row 10 gets 0.7 * 0.75 = 0.525 and row 11 gets 0.175.
        const float share = across - static_cast<float>(first);
        const int along = TruncToInt32(std::lround(steep ? y : x));
        if (steep)
        {
            Blend(picture, first, along, colour, kMeshAlpha * (1 - share));
            Blend(picture, first + 1, along, colour, kMeshAlpha * share);
        }
        else
        {
            Blend(picture, along, first, colour, kMeshAlpha * (1 - share));
            Blend(picture, along, first + 1, colour, kMeshAlpha * share);
        }
    }
}

// A filled circle with a one-pixel black ring. Squared distances avoid a root: for radius 3, up to
// 9 is coloured, 10 to 16 is outline, and the corners beyond are left alone.
void DrawDot(_ZQImage* picture, float cx, float cy, int radius, const Colour& colour)
{
    const int x0 = TruncToInt32(std::lround(cx));
    const int y0 = TruncToInt32(std::lround(cy));
    for (int y = -radius - 1; y <= radius + 1; ++y)
    {
        for (int x = -radius - 1; x <= radius + 1; ++x)
        {
            const int d2 = x * x + y * y;
            if (d2 <= radius * radius)
                Blend(picture, x0 + x, y0 + y, colour, 1.0f);
            else if (d2 <= (radius + 1) * (radius + 1))
                Blend(picture, x0 + x, y0 + y, kOutlineColour, 1.0f);
        }
    }
}

// The number at the top left (x, y), white with a black outline.
void DrawNumber(_ZQImage* picture, int number, int x, int y)
{
    // The number must not be negative, since each character indexes the digit table directly and a
    // minus sign has no row there. Landmark indices meet this.
    const std::string digits = std::to_string(number);
    // The outline of the whole number is drawn before any white, because the grown cells of one
    // digit reach towards the next and would otherwise blacken its edge.
    for (int pass = 0; pass < 2; ++pass)
    {
        const Colour& colour = pass == 0 ? kOutlineColour : kTextColour;
        const int grow = pass == 0 ? 1 : 0;
        for (size_t d = 0; d < digits.size(); ++d)
        {
            const uint8_t(&rows)[kDigitHeight] = kDigitRows[digits[d] - '0'];
            const int left = x + static_cast<int>(d) * (kDigitWidth + 1) * kDigitScale;
            for (int row = 0; row < kDigitHeight; ++row)
            {
                for (int column = 0; column < kDigitWidth; ++column)
                {
                    // The mask 4 >> column tests bit 2 for the left column, then bits 1 and 0. The
                    // digit 7 has rows 7, 1, 1, 1, 1: a full bar on top and then only the right
                    // column.
                    if (!(rows[row] & (4 >> column)))
                        continue;
                    // A lit cell is a 2x2 block in the white pass and 4x4 in the outline pass, one
                    // pixel more on each side.
                    for (int py = -grow; py < kDigitScale + grow; ++py)
                        for (int px = -grow; px < kDigitScale + grow; ++px)
                            Blend(picture, left + column * kDigitScale + px, y + row * kDigitScale + py,
                                  colour, 1.0f);
                }
            }
        }
    }
}

// A label's or a dot's rectangle with room around it: [left, right) x
// [top, bottom).
struct LabelBox
{
    int left, top, right, bottom;
};

bool Overlaps(const LabelBox& a, const LabelBox& b)
{
    // The right and bottom edges are exclusive, so boxes that only touch do not overlap.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

LabelBox DotBox(const RigPoint& p)
{
    const int x = TruncToInt32(std::lround(p.x)), y = TruncToInt32(std::lround(p.y));
    // The extra pixel takes in the dot's black ring, so a landmark's box is 9 pixels square.
    const int r = kLandmarkRadius + 1;
    return {x - r, y - r, x + r + 1, y + r + 1};
}

LabelBox NumberBox(int number, int left, int top)
{
    const int digits = static_cast<int>(std::to_string(number).size());
    // The spacing after the last digit is taken off again: two digits are 2 * 8 - 2 = 14 wide and
    // 10 high, and 18x14 with the margins. The digits' outline falls inside the margin.
    const int width = digits * (kDigitWidth + 1) * kDigitScale - kDigitScale;
    return {left - kLabelMargin, top - kLabelMargin, left + width + kLabelMargin,
            top + kDigitHeight * kDigitScale + kLabelMargin};
}

// Where the number of the landmark at p goes: right of its dot when that
// is free, else the first free place on rings further and further out.
LabelBox PlaceLabel(const RigPoint& p, int number, const std::vector<LabelBox>& taken, int nWidth,
                    int nHeight)
{
    const int x = TruncToInt32(std::lround(p.x)), y = TruncToInt32(std::lround(p.y));
    const auto free = [&](const LabelBox& box)
    {
        // The margin has to lie inside the picture too, so the outline of a number near the edge
        // is not cut off.
        if (box.left < 0 || box.top < 0 || box.right > nWidth || box.bottom > nHeight)
            return false;
        return std::none_of(taken.begin(), taken.end(), [&](const LabelBox& t) { return Overlaps(box, t); });
    };
    // The box starts at x + 7 - 2 = x + 5, exactly where the landmark's own dot box ends, so the
    // two touch without overlapping. Subtracting half the digit height centres the number on the
    // dot.
    const LabelBox beside = NumberBox(number, x + kLabelGap, y - kDigitHeight * kDigitScale / 2);
    if (free(beside))
        return beside;
    const int halfWidth = (beside.right - beside.left) / 2, halfHeight = (beside.bottom - beside.top) / 2;
    // Nearer rings are tried first, which keeps leader lines short. Each ring starts to the right
    // of the dot and, with y growing downwards, goes round clockwise.
    for (int ring = 1; ring <= kLabelRings; ++ring)
        for (int k = 0; k < kLabelDirections; ++k)
        {
            const float angle = 2.0f * static_cast<float>(M_PI) * static_cast<float>(k) / kLabelDirections;
            const float reach = static_cast<float>(ring * kLabelRingStep);
            const int cx = TruncToInt32(std::lround(p.x + reach * std::cos(angle)));
            const int cy = TruncToInt32(std::lround(p.y + reach * std::sin(angle)));
            // NumberBox takes the corner of the digits and adds the margin outside it, so the
            // margin is added here to centre the whole box. For two digits and cx = 100, the
            // digits start at 93 and the box runs from 91 to 109.
            const LabelBox box =
                NumberBox(number, cx - halfWidth + kLabelMargin, cy - halfHeight + kLabelMargin);
            if (free(box))
                return box;
        }
    // With no free place left, the number goes beside its dot even if it overlaps something, so
    // every landmark still gets a label.
    return beside;
}

// A line from the edge of the dot at p to the nearest point of the label,
// in the dots' colour, which shows on light skin and dark hair alike.
void DrawLeader(_ZQImage* picture, const RigPoint& p, const RigLabel& label)
{
    // Clamping the dot's centre to the label's rectangle gives the rectangle's nearest point,
    // which is the centre itself when the label covers it.
    const float tx = std::clamp(p.x, static_cast<float>(label.nLeft), static_cast<float>(label.nRight));
    const float ty = std::clamp(p.y, static_cast<float>(label.nTop), static_cast<float>(label.nBottom));
    const float length = std::hypot(tx - p.x, ty - p.y);
    // A label that reaches the dot or its ring needs no line. This also keeps a length of 0 out of
    // the division below.
    if (length <= static_cast<float>(kLandmarkRadius + 1))
        return;
    // The part of the way hidden by the dot and its ring: with a length of 20 the line starts 4 /
    // 20 = 0.2 of the way along.
    const float from = static_cast<float>(kLandmarkRadius + 1) / length;
    DrawLine(picture, p.x + (tx - p.x) * from, p.y + (ty - p.y) * from, tx, ty, kLandmarkColour);
}

} // namespace

// The mesh and the other vertices come from the rig's rest positions, the landmark dots and
// numbers from the separate landmarks array. Both are in the same unscaled coordinates, and the
// scales take them to picture pixels.
void DrawRigOverlay(_ZQImage* picture, const FaceRig& rig, const RigPoint (&landmarks)[kLandmarkCount],
                    float fScaleX, float fScaleY)
{
    const auto scaled = [&](const RigPoint& p) { return RigPoint{p.x * fScaleX, p.y * fScaleY}; };
    for (const RigTriangle& triangle : rig.triangles)
    {
        const Colour& colour = triangle.region == RigRegion::Face ? kMeshColour : kOpeningColour;
        for (int e = 0; e < 3; ++e)
        {
            const RigPoint a = scaled(rig.rest[triangle.v[e]]);
            const RigPoint b = scaled(rig.rest[triangle.v[(e + 1) % 3]]);
            DrawLine(picture, a.x, a.y, b.x, b.y, colour);
        }
    }
    // kinds runs parallel to rest, one entry for each vertex. Landmark vertices are passed over
    // because their dots are drawn from the landmarks array in the next loop.
    for (size_t i = 0; i < rig.rest.size(); ++i)
    {
        if (rig.kinds[i] == RigVertexKind::Landmark)
            continue;
        const RigPoint p = scaled(rig.rest[i]);
        DrawDot(picture, p.x, p.y, kOtherRadius,
                rig.kinds[i] == RigVertexKind::Anchor ? kAnchorColour : kRigVertexColour);
    }
    for (const RigPoint& landmark : landmarks)
    {
        // A landmark at exactly (0, 0) counts as not set and gets neither a dot nor a number.
        // PlaceLandmarkLabels applies the same test, so dots and labels stay matched.
        if (landmark.x != 0 || landmark.y != 0)
        {
            const RigPoint p = scaled(landmark);
            DrawDot(picture, p.x, p.y, kLandmarkRadius, kLandmarkColour);
        }
    }
    // Numbers last, so no dot covers them.
    for (const RigLabel& label :
         PlaceLandmarkLabels(landmarks, fScaleX, fScaleY, picture->nWidth, picture->nHeight))
    {
        const RigPoint p = scaled(landmarks[label.nLandmark]);
        if (label.bMoved)
            DrawLeader(picture, p, label);
        DrawNumber(picture, label.nLandmark, label.nLeft, label.nTop);
    }
}

// Returns the digits' rectangles in picture pixels, one for each landmark that is set, in index
// order. A lower index chooses its place first, so the result depends only on the arguments.
std::vector<RigLabel> PlaceLandmarkLabels(const RigPoint (&landmarks)[kLandmarkCount], float fScaleX,
                                          float fScaleY, int nWidth, int nHeight)
{
    // All the dots are entered before the first label is placed; otherwise an early label could
    // cover the dot of a later landmark.
    std::vector<LabelBox> taken;
    for (const RigPoint& landmark : landmarks)
        if (landmark.x != 0 || landmark.y != 0)
            taken.push_back(DotBox({landmark.x * fScaleX, landmark.y * fScaleY}));
    std::vector<RigLabel> labels;
    for (int i = 0; i < kLandmarkCount; ++i)
    {
        if (landmarks[i].x == 0 && landmarks[i].y == 0)
            continue;
        const RigPoint p{landmarks[i].x * fScaleX, landmarks[i].y * fScaleY};
        const LabelBox box = PlaceLabel(p, i, taken, nWidth, nHeight);
        // Entered with its margin, so later labels keep their distance from this one.
        taken.push_back(box);
        // The margin is taken off again: callers draw at the digits' corner and end leader lines
        // at the digits' edge. A label in the place beside its dot has its left edge at x + 7, so
        // it is not marked as moved and gets no leader line.
        const int left = box.left + kLabelMargin, top = box.top + kLabelMargin;
        labels.push_back({i, left, top, box.right - kLabelMargin, box.bottom - kLabelMargin,
                          left != TruncToInt32(std::lround(p.x)) + kLabelGap});
    }
    return labels;
}
