#include "tools/author/pupil_finder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Samples across the eye's width: enough for a disc of a few hundred
// samples, whatever the photo's size.
constexpr float kSamplesAcross = 32.0f;
// The iris's radius as a share of the eye's width, corner to corner.
constexpr float kIrisRadiusShare = 0.2f;
// An eye whose lids are closer than this share of its width is closed.
constexpr float kClosedShare = 0.12f;
// How much darker than the rest of the opening the iris must be, in levels.
constexpr float kClearContrast = 15.0f;
// The share of a disc that must lie in the opening for it to count.
constexpr float kVisibleShare = 0.3f;
constexpr int kFewestRestSamples = 10;
// The band along the outline left out of the search, as a share of the
// eye's width.
constexpr double kEdgeMarginShare = 0.06;

float Distance(const LandmarkPoint& a, const LandmarkPoint& b)
{
    return static_cast<float>(std::hypot(a.x - b.x, a.y - b.y));
}

double SegmentDistance(const LandmarkPoint& a, const LandmarkPoint& b, double x, double y)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// Inside the outline and at least margin from its edges, where the lashes
// and the lids' shadows lie.
bool InsideOutline(const LandmarkPoint (&outline)[6], double x, double y, double margin)
{
    for (int i = 0, j = 5; i < 6; j = i++)
    {
        if (SegmentDistance(outline[i], outline[j], x, y) < margin)
            return false;
    }
    return InsideEyeOutline(outline, x, y);
}

} // namespace

bool InsideEyeOutline(const LandmarkPoint (&outline)[6], double x, double y)
{
    bool inside = false;
    for (int i = 0, j = 5; i < 6; j = i++)
    {
        const LandmarkPoint& a = outline[i];
        const LandmarkPoint& b = outline[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

std::optional<LandmarkPoint> FindPupil(const GreyPicture& picture, const LandmarkPoint (&outline)[6])
{
    if (picture.nWidth < 1 || picture.nHeight < 1)
        return std::nullopt;
    const float width = Distance(outline[0], outline[3]);
    const float opening = 0.5f * (Distance(outline[1], outline[5]) + Distance(outline[2], outline[4]));
    if (!(width >= 4.0f) || opening < kClosedShare * width)
        return std::nullopt;

    const double cell = width / kSamplesAcross;
    double left = outline[0].x;
    double top = outline[0].y;
    double right = left;
    double bottom = top;
    for (const LandmarkPoint& point : outline)
    {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    const int columns = static_cast<int>((right - left) / cell) + 1;
    const int rows = static_cast<int>((bottom - top) / cell) + 1;
    std::vector<float> levels(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    std::vector<bool> inside(levels.size());
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const double x = left + column * cell;
            const double y = top + row * cell;
            const size_t at =
                static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
            levels[at] = picture.Sample(static_cast<float>(x), static_cast<float>(y));
            inside[at] = InsideOutline(outline, x, y, kEdgeMarginShare * width);
        }
    }

    // The darkest disc whose centre is in the opening, over the part of it
    // the lids leave visible.
    const int radius = static_cast<int>(std::lround(kIrisRadiusShare * kSamplesAcross));
    int discSamples = 0;
    for (int dy = -radius; dy <= radius; ++dy)
    {
        for (int dx = -radius; dx <= radius; ++dx)
            discSamples += dx * dx + dy * dy <= radius * radius ? 1 : 0;
    }
    float darkest = 0.0f;
    int bestColumn = -1;
    int bestRow = -1;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            if (!inside[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                        static_cast<size_t>(column)])
                continue;
            float sum = 0.0f;
            int count = 0;
            for (int y = std::max(0, row - radius); y <= std::min(rows - 1, row + radius); ++y)
            {
                for (int x = std::max(0, column - radius); x <= std::min(columns - 1, column + radius); ++x)
                {
                    const size_t at =
                        static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x);
                    if ((x - column) * (x - column) + (y - row) * (y - row) <= radius * radius && inside[at])
                    {
                        sum += levels[at];
                        ++count;
                    }
                }
            }
            if (count < kVisibleShare * static_cast<float>(discSamples))
                continue;
            const float mean = sum / static_cast<float>(count);
            if (bestColumn < 0 || mean < darkest)
            {
                darkest = mean;
                bestColumn = column;
                bestRow = row;
            }
        }
    }
    if (bestColumn < 0)
        return std::nullopt;

    // Clear when the rest of the opening (the eye white, the corners) is
    // markedly lighter.
    float restSum = 0.0f;
    int restCount = 0;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const size_t at =
                static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
            const int dx = column - bestColumn;
            const int dy = row - bestRow;
            if (inside[at] && dx * dx + dy * dy > radius * radius)
            {
                restSum += levels[at];
                ++restCount;
            }
        }
    }
    const float rest = restCount > 0 ? restSum / static_cast<float>(restCount) : 0.0f;
    if (restCount < kFewestRestSamples || rest - darkest < kClearContrast)
        return std::nullopt;

    // The darkest disc shifts inwards when the iris is cut by a narrowing
    // corner; the iris is where a disc holds the most samples darker than
    // halfway between it and the white, and the fewest lighter ones.
    const float threshold = 0.5f * (darkest + rest);
    float bestScore = 0.0f;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            if (!InsideOutline(outline, left + column * cell, top + row * cell, 0.0))
                continue;
            float score = 0.0f;
            for (int y = std::max(0, row - radius); y <= std::min(rows - 1, row + radius); ++y)
            {
                for (int x = std::max(0, column - radius); x <= std::min(columns - 1, column + radius); ++x)
                {
                    const size_t at =
                        static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x);
                    if ((x - column) * (x - column) + (y - row) * (y - row) <= radius * radius && inside[at])
                        score += threshold - levels[at];
                }
            }
            if (score > bestScore)
            {
                bestScore = score;
                bestColumn = column;
                bestRow = row;
            }
        }
    }
    return LandmarkPoint{left + bestColumn * cell, top + bestRow * cell};
}

std::array<LandmarkPoint, 2> FindPupils(const GreyPicture& picture,
                                        const std::array<LandmarkPoint, kLandmarkFilePoints>& landmarks)
{
    constexpr int kEyeFirst[2] = {36, 42};
    std::array<LandmarkPoint, 2> pupils{};
    for (int eye = 0; eye < 2; ++eye)
    {
        LandmarkPoint outline[6];
        for (int i = 0; i < 6; ++i)
            outline[i] = landmarks[static_cast<size_t>(kEyeFirst[eye] + i)];
        if (const std::optional<LandmarkPoint> pupil = FindPupil(picture, outline))
            pupils[static_cast<size_t>(eye)] = *pupil;
    }
    return pupils;
}
