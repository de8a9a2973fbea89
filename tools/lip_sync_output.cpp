/*
 * Samples a lip-sync curve at the frames of a given rate and puts the result out as sparse keys,
 * key lines, tab-separated text or JSON. The key, TSV and JSON routes share FrameTimes, so they
 * agree on which moments count as frames. LipSyncKeyLines instead formats keys that LipSyncKeys
 * has already thinned.
 */
#include "tools/lip_sync_output.h"

#include "tools/json_writer.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// A change of 5 % of the jaw's range, or 2.5 % of the width's, makes a key.
constexpr int kKeyStep = 50;

// The frames of nFps over the curve: time of frame k in ms, rounded.
std::vector<uint32_t> FrameTimes(const LipSyncCurve& curve, uint32_t nFps)
{
    const uint64_t endMs = static_cast<uint64_t>(curve.shapes.size()) * kLipSyncHopMs;
    std::vector<uint32_t> times;
    for (uint64_t k = 0;; ++k)
    {
        // Adding nFps / 2 rounds to the nearest millisecond: at 30 fps frame 1 is 1015 / 30 = 33
        // and frame 2 is 2015 / 30 = 67. Working from k each time keeps rounding errors from
        // adding up. nFps must not be zero.
        const uint64_t t = (k * 1000 + nFps / 2) / nFps;
        if (t >= endMs)
            break;
        times.push_back(static_cast<uint32_t>(t));
    }
    return times;
}

bool Moved(const MouthShape& from, const MouthShape& to)
{
    return std::abs(to.nJawOpen - from.nJawOpen) > kKeyStep || std::abs(to.nWidth - from.nWidth) > kKeyStep;
}

bool Same(const MouthShape& a, const MouthShape& b)
{
    return a.nJawOpen == b.nJawOpen && a.nWidth == b.nWidth;
}

} // namespace

std::vector<LipSyncKey> LipSyncKeys(const LipSyncCurve& curve, uint32_t nFps)
{
    const std::vector<uint32_t> times = FrameTimes(curve, nFps);
    std::vector<LipSyncKey> keys;
    if (times.empty())
        return keys;
    const auto key = [&](size_t frame) {
        keys.push_back({static_cast<int32_t>(times[frame]), SampleLipSync(curve, times[frame])});
    };
    key(0);
    size_t last = 0;
    for (size_t frame = 1; frame < times.size(); ++frame)
    {
        const MouthShape shape = SampleLipSync(curve, times[frame]);
        // Each frame is compared with the last key, not the frame before, so a slow drift still
        // adds up to a key. The reference is used only before key() grows the vector, which may
        // move its elements.
        const MouthShape& keyed = keys.back().shape;
        // A curve that comes to rest gets a key at its resting value however
        // little it moved, so the keys end on it.
        const bool settled = !Same(shape, keyed) &&
                             (frame + 1 == times.size() || Same(shape, SampleLipSync(curve, times[frame + 1])));
        if (!settled && !Moved(keyed, shape))
            continue;
        // Pins the value just before the change. With keys due at frames 0 and 5, frame 4 gets one
        // too, so the change is confined to one frame.
        if (frame - 1 > last)
            key(frame - 1);
        key(frame);
        last = frame;
    }
    // Carries the keys to the last frame: of 10 frames with the last key at 6, frame 9 gets one.
    if (last + 1 < times.size())
        key(times.size() - 1);
    return keys;
}

std::string LipSyncKeyLines(const std::vector<LipSyncKey>& keys)
{
    std::string text;
    char line[64];
    for (const LipSyncKey& k : keys)
    {
        std::snprintf(line, sizeof line, "0 %d %d %d 0 0\n", k.nTimeMs, k.shape.nJawOpen, k.shape.nWidth);
        text += line;
    }
    return text;
}

std::string LipSyncTsv(const LipSyncCurve& curve, uint32_t nFps)
{
    std::string text = "time\tjaw_open\tmouth_width\n";
    char line[64];
    for (const uint32_t t : FrameTimes(curve, nFps))
    {
        const MouthShape shape = SampleLipSync(curve, t);
        std::snprintf(line, sizeof line, "%u.%03u\t%d\t%d\n", t / 1000, t % 1000, shape.nJawOpen, shape.nWidth);
        text += line;
    }
    return text;
}

std::string LipSyncJson(const LipSyncCurve& curve, uint32_t nFps)
{
    CJsonWriter json;
    json.BeginObject();
    json.Key("fps");
    json.UInt(nFps);
    json.Key("frames");
    json.BeginArray();
    for (const uint32_t t : FrameTimes(curve, nFps))
    {
        const MouthShape shape = SampleLipSync(curve, t);
        json.BeginObject();
        json.Key("time");
        json.Double(t / 1000.0);
        json.Key("jaw_open");
        json.Int(shape.nJawOpen);
        json.Key("mouth_width");
        json.Int(shape.nWidth);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Text() + "\n";
}
