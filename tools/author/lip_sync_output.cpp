#include "tools/author/lip_sync_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{

// The eased keys stay this close to the curve: 4 % of the jaw's range, 2 %
// of the width's.
constexpr int kKeyTolerance = 40;

// The frames of nFps over the curve: time of frame k in ms, rounded.
std::vector<uint32_t> FrameTimes(const LipSyncCurve& curve, uint32_t nFps)
{
    const uint64_t endMs = static_cast<uint64_t>(curve.shapes.size()) * kLipSyncHopMs;
    std::vector<uint32_t> times;
    for (uint64_t k = 0;; ++k)
    {
        const uint64_t t = (k * 1000 + nFps / 2) / nFps;
        if (t >= endMs)
            break;
        times.push_back(static_cast<uint32_t>(t));
    }
    return times;
}

bool Same(const MouthShape& a, const MouthShape& b)
{
    return a.nJawOpen == b.nJawOpen && a.nWidth == b.nWidth;
}

// A key track's value between keys a and b at t: smoothstep from one to the
// other, as the animator eases.
int Eased(int from, int to, double u)
{
    return from + static_cast<int>(std::lround((to - from) * u * u * (3.0 - 2.0 * u)));
}

// The frame strictly between a and b where keys at a and b ease furthest
// from the curve, and how far.
std::pair<size_t, int> WorstFrame(const std::vector<uint32_t>& times, const std::vector<MouthShape>& shapes,
                                  size_t a, size_t b)
{
    std::pair<size_t, int> worst = {a, 0};
    const double span = static_cast<double>(times[b] - times[a]);
    for (size_t f = a + 1; f < b; ++f)
    {
        const double u = (times[f] - times[a]) / span;
        const int error =
            std::max(std::abs(Eased(shapes[a].nJawOpen, shapes[b].nJawOpen, u) - shapes[f].nJawOpen),
                     std::abs(Eased(shapes[a].nWidth, shapes[b].nWidth, u) - shapes[f].nWidth));
        if (error > worst.second)
            worst = {f, error};
    }
    return worst;
}

} // namespace

std::vector<LipSyncKey> LipSyncKeys(const LipSyncCurve& curve, uint32_t nFps)
{
    const std::vector<uint32_t> times = FrameTimes(curve, nFps);
    std::vector<MouthShape> shapes;
    for (const uint32_t t : times)
        shapes.push_back(SampleLipSync(curve, t));
    if (shapes.empty())
        return {};

    // Every place the curve leaves a rest or comes to one is a key, so eases
    // start and end where the motion does; between them keys go where the
    // ease strays furthest from the curve until it strays no more than the
    // tolerance.
    std::vector<size_t> anchors = {0};
    for (size_t f = 1; f + 1 < shapes.size(); ++f)
    {
        if (Same(shapes[f - 1], shapes[f]) != Same(shapes[f], shapes[f + 1]))
            anchors.push_back(f);
    }
    if (shapes.size() > 1)
        anchors.push_back(shapes.size() - 1);

    std::vector<size_t> frames = anchors;
    std::vector<std::pair<size_t, size_t>> pending;
    for (size_t i = 1; i < anchors.size(); ++i)
        pending.emplace_back(anchors[i - 1], anchors[i]);
    while (!pending.empty())
    {
        const auto [a, b] = pending.back();
        pending.pop_back();
        const auto [worst, error] = WorstFrame(times, shapes, a, b);
        if (error <= kKeyTolerance)
            continue;
        frames.push_back(worst);
        pending.emplace_back(a, worst);
        pending.emplace_back(worst, b);
    }
    std::sort(frames.begin(), frames.end());

    std::vector<LipSyncKey> keys;
    for (const size_t f : frames)
        keys.push_back({static_cast<int32_t>(times[f]), shapes[f]});
    return keys;
}

void WriteLipSyncKeyLines(const std::vector<LipSyncKey>& keys, const LipSyncTextSink& sink)
{
    char line[64];
    for (const LipSyncKey& k : keys)
    {
        const int n =
            std::snprintf(line, sizeof line, "0 %d %d %d 0 0\n", k.nTimeMs, k.shape.nJawOpen, k.shape.nWidth);
        sink(std::string_view(line, static_cast<size_t>(n)));
    }
}

void WriteLipSyncTsv(const LipSyncCurve& curve, uint32_t nFps, const LipSyncTextSink& sink)
{
    sink("time\tjaw_open\tmouth_width\n");
    char line[64];
    for (const uint32_t t : FrameTimes(curve, nFps))
    {
        const MouthShape shape = SampleLipSync(curve, t);
        const int n = std::snprintf(line, sizeof line, "%u.%03u\t%d\t%d\n", t / 1000, t % 1000,
                                    shape.nJawOpen, shape.nWidth);
        sink(std::string_view(line, static_cast<size_t>(n)));
    }
}

void WriteLipSyncJson(const LipSyncCurve& curve, uint32_t nFps, const LipSyncTextSink& sink)
{
    const std::vector<uint32_t> times = FrameTimes(curve, nFps);
    sink("{\n  \"fps\": " + std::to_string(nFps) + ",\n  \"frames\": [");
    char frame[160];
    for (size_t i = 0; i < times.size(); ++i)
    {
        const MouthShape shape = SampleLipSync(curve, times[i]);
        const int n = std::snprintf(frame, sizeof frame,
                                    "%s\n    {\n      \"time\": %.6f,\n      \"jaw_open\": %d,\n"
                                    "      \"mouth_width\": %d\n    }",
                                    i == 0 ? "" : ",", times[i] / 1000.0, shape.nJawOpen, shape.nWidth);
        sink(std::string_view(frame, static_cast<size_t>(n)));
    }
    sink(times.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

namespace
{

template <class Write, class... Args> std::string Collect(Write write, const Args&... args)
{
    std::string text;
    write(args..., [&text](std::string_view part) { text += part; });
    return text;
}

} // namespace

std::string LipSyncKeyLines(const std::vector<LipSyncKey>& keys)
{
    return Collect(WriteLipSyncKeyLines, keys);
}

std::string LipSyncTsv(const LipSyncCurve& curve, uint32_t nFps)
{
    return Collect(WriteLipSyncTsv, curve, nFps);
}
