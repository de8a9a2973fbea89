// The face rig and its animation: arbitrary control points and picture
// sizes build a rig, arbitrary key values and template bytes drive it
// through the channels into poses, and arbitrary bytes taken as an
// animation block must be read without a step outside it.
#include "render/channels.h"
#include "render/expression_templates.h"
#include "render/face_rig.h"
#include "render/key_track.h"
#include "render/lip_sync.h"
#include "render/rig_pose.h"
#include "render/vxpc_animation_data.h"
#include "render/vxpc_control_point.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

constexpr int kMaxSide = 4096;
constexpr size_t kKeyBytes = 12; // time and four values per fuzzed key
constexpr uint32_t kTimes[] = {0, 1, 149, 2500, 4373, 60000, 0x7FFFFFFF, 0xFFFFFFFF};

// Consumes bytes from the front of the input; zeros once it runs out.
class CInput
{
public:
    CInput(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    void Read(void* pOut, size_t nBytes)
    {
        const size_t n = std::min(nBytes, m_nSize);
        if (n)
            std::memcpy(pOut, m_pData, n);
        std::memset(static_cast<uint8_t*>(pOut) + n, 0, nBytes - n);
        m_pData += n;
        m_nSize -= n;
    }

    template <typename T> T Take()
    {
        T value;
        Read(&value, sizeof(value));
        return value;
    }

    const uint8_t* Rest() const { return m_pData; }
    size_t RestSize() const { return m_nSize; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
};

// Tracks made from fuzzed keys: the bytes go round the six tracks.
AnimationTracks FuzzedTracks(CInput& input)
{
    AnimationTracks tracks;
    const uint8_t count = input.Take<uint8_t>();
    for (int i = 0; i < count && input.RestSize() >= kKeyBytes; ++i)
    {
        TrackKey key;
        input.Read(&key, sizeof(key));
        tracks.tracks[i % kTrackCount].keys.push_back(key);
    }
    for (KeyTrack& track : tracks.tracks)
    {
        std::stable_sort(track.keys.begin(), track.keys.end(),
                         [](const TrackKey& a, const TrackKey& b) { return a.nTime < b.nTime; });
        track.nWeight = input.Take<int16_t>();
    }
    tracks.bMouthFromVoice = tracks.tracks[kTrackMouth].keys.empty();
    return tracks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInput input(data, size);
    _VXPCControlPoint points;
    input.Read(&points, sizeof(points));
    const int width = input.Take<uint16_t>() % kMaxSide;
    const int height = input.Take<uint16_t>() % kMaxSide;
    RigPictureSizes pictures;
    input.Read(&pictures, sizeof(pictures));
    const FaceRig rig = BuildFaceRig(points, width, height, pictures);

    const AnimationTracks tracks = FuzzedTracks(input);
    LipSyncCurve curve;
    for (int i = 0; i < 8 && input.RestSize() >= sizeof(MouthShape); ++i)
        curve.shapes.push_back(input.Take<MouthShape>());
    const ExpressionTemplates expressions = ReadExpressionTemplates(input.Rest(), input.RestSize());
    const AnimationSources sources{&tracks, &curve, static_cast<uint32_t>(size)};
    RigPose pose;
    for (uint32_t t : kTimes)
        PoseRig(rig, EvaluateChannels(sources, t), expressions, &pose);

    // The whole input as a block: its slots point anywhere.
    if (size >= sizeof(_VXPCAnimationData))
    {
        std::vector<uint8_t> block(data, data + size);
        const AnimationTracks read =
            ReadAnimationTracks(reinterpret_cast<const _VXPCAnimationData*>(block.data()), block.size());
        EvaluateChannels({&read, nullptr, 0}, 1000);
    }
    return 0;
}
