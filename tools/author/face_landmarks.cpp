// The one source file that includes dlib: its headers take long to compile.
#include "tools/author/face_landmarks.h"

#include "common/escaped_text.h"
#include "tools/author/grey_picture.h"
#include "tools/author/pupil_finder.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/image_transforms/interpolation.h>
#include <dlib/serialize.h>
#include <memory>
#include <sys/stat.h>

namespace
{

// Faces are sought on a copy of about this many pixels: small enough to be
// quick on a phone photo, large enough for the detector's 80-pixel window.
constexpr double kDetectionPixels = 1.0e6;
// FindFaceLandmarks reads this many parts from the shape without asking how many there are, so
// LoadPredictor refuses a model with another count.
constexpr unsigned long kPredictorParts = 68;
constexpr const char* kPredictorHint = "the 68-point face landmark model comes with Debian's libdlib-data "
                                       "package; --landmark-model FILE takes another";

using DlibGrey = dlib::array2d<unsigned char>;

// Copies row by row because a dlib image may pad its rows, so the whole picture cannot be taken as
// one block.
void CopyToDlib(const GreyPicture& grey, DlibGrey* out)
{
    out->set_size(grey.nHeight, grey.nWidth);
    for (int y = 0; y < grey.nHeight; ++y)
        std::copy_n(grey.levels.data() + static_cast<size_t>(y) * static_cast<size_t>(grey.nWidth),
                    grey.nWidth, &(*out)[y][0]);
}

// The detection copy: shrunk by whole blocks first when it is to be much
// smaller, so no pixel is skipped, then scaled bilinearly to size.
void DetectionCopy(const GreyPicture& grey, double scale, DlibGrey* out)
{
    const long width = std::max(1L, std::lround(grey.nWidth * scale));
    const long height = std::max(1L, std::lround(grey.nHeight * scale));
    // The whole-number part of the reduction, rounded down so that the bilinear step never has to
    // enlarge again. A 4000x3000 picture has scale 0.289: the target is 1155x866 and 1 / 0.289 =
    // 3.46 gives blocks of 3. Pictures below the target size have a scale above 1 and are enlarged
    // from the original.
    const int factor = scale < 1.0 ? static_cast<int>(1.0 / scale) : 1;
    DlibGrey source;
    CopyToDlib(factor > 1 ? ShrinkGrey(grey, factor) : grey, &source);
    out->set_size(height, width);
    dlib::resize_image(source, *out);
}

// The predictor last loaded, kept for the next picture of the same run.
struct CLoadedPredictor
{
    std::string strPath;
    dlib::shape_predictor predictor;
};

// The returned reference lives in s_loaded, so it holds until a call with a different path
// replaces the predictor.
const dlib::shape_predictor& LoadPredictor(const std::string& path)
{
    static std::unique_ptr<CLoadedPredictor> s_loaded;
    if (s_loaded && s_loaded->strPath == path)
        return s_loaded->predictor;
    // Checked before dlib opens the file, so that a missing file and a folder each get their own
    // message and not the one for a bad model.
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        throw CToolError(path, std::string("cannot open: ") + std::strerror(errno) + "; " + kPredictorHint);
    if (!S_ISREG(info.st_mode))
        throw CToolError(path, std::string("not a regular file; ") + kPredictorHint);
    auto loaded = std::make_unique<CLoadedPredictor>();
    loaded->strPath = path;
    try
    {
        dlib::deserialize(path) >> loaded->predictor;
    }
    catch (const std::exception&)
    {
        throw CToolError(path, std::string("not a shape predictor file; ") + kPredictorHint);
    }
    if (loaded->predictor.num_parts() != kPredictorParts)
        throw CToolError(path, "the shape predictor gives " + std::to_string(loaded->predictor.num_parts()) +
                                   " points, not 68; " + kPredictorHint);
    // Stored only after all checks have passed; a failed load leaves the earlier predictor in
    // place.
    s_loaded = std::move(loaded);
    return s_loaded->predictor;
}

// Built once on first use and kept, as setting up the detector is costly. It is not const because
// running it changes its internal state.
dlib::frontal_face_detector& Detector()
{
    static dlib::frontal_face_detector s_detector = dlib::get_frontal_face_detector();
    return s_detector;
}

// Maps a box from the detection copy to the picture. dlib's right and bottom are the last pixels
// inside, so 1 is added before scaling: at scale 0.5, left 100 and right 199 become 200 and 400, a
// width of 200. Edges are clamped to the picture because the detector may report a box that
// reaches past it.
FaceBox ToFaceBox(const dlib::rectangle& box, double scale, int width, int height)
{
    const auto edge = [scale](long v, int limit)
    { return std::clamp(static_cast<int>(std::lround(static_cast<double>(v) / scale)), 0, limit); };
    const int left = edge(box.left(), width);
    const int top = edge(box.top(), height);
    const int right = edge(box.right() + 1, width);
    const int bottom = edge(box.bottom() + 1, height);
    return {left, top, right - left, bottom - top};
}

void ListFaces(const FaceLandmarkResult& result, const std::string& name)
{
    std::fprintf(
        stderr, "cameo-tool: %s: %zu faces found, largest first; face %d is taken (--face N picks another)\n",
        EscapeControlCharacters(name).c_str(), result.faces.size(), result.nFace);
    for (size_t i = 0; i < result.faces.size(); ++i)
    {
        const FaceBox& box = result.faces[i];
        std::fprintf(stderr, "  face %zu: %dx%d at (%d, %d)\n", i + 1, box.nWidth, box.nHeight, box.nLeft,
                     box.nTop);
    }
}

} // namespace

FaceLandmarkResult FindFaceLandmarks(const _ZQImage& picture, const FaceLandmarkOptions& options)
{
    const std::string predictorPath =
        options.strLandmarkModel.empty() ? std::string(kDefaultLandmarkModel) : options.strLandmarkModel;
    // Loaded before any work on the picture, so a missing model is reported at once.
    const dlib::shape_predictor& predictor = LoadPredictor(predictorPath);

    const GreyPicture grey = GreyFromImage(picture);
    // Has to come before the scale, which divides by the picture's area.
    if (grey.levels.empty())
        throw CToolError(options.strPictureName, "not a picture the face detector reads");
    // The square root spreads the change in area over both sides: 2000x2000 is four times the
    // wanted pixels, so each side is halved.
    const double scale = std::sqrt(kDetectionPixels / (static_cast<double>(grey.nWidth) * grey.nHeight));
    DlibGrey small;
    DetectionCopy(grey, scale, &small);
    std::vector<dlib::rectangle> found = Detector()(small);
    if (found.empty())
        throw CToolError(options.strPictureName, "no face found");
    // Sorted before the boxes are copied to the result, so that found and result.faces share one
    // order and nFace picks the same face in both. Faces of equal area keep the detector's order,
    // so numbering does not shift between them.
    std::stable_sort(found.begin(), found.end(),
                     [](const dlib::rectangle& a, const dlib::rectangle& b) { return a.area() > b.area(); });

    FaceLandmarkResult result;
    result.nFace = options.nFace;
    for (const dlib::rectangle& box : found)
        result.faces.push_back(ToFaceBox(box, scale, grey.nWidth, grey.nHeight));
    // nFace counts from 1; this test guards the index nFace - 1 used below.
    if (options.nFace < 1 || static_cast<size_t>(options.nFace) > found.size())
        throw CToolError(options.strPictureName, "--face " + std::to_string(options.nFace) + ": " +
                                                     std::to_string(found.size()) +
                                                     (found.size() == 1 ? " face" : " faces") + " found");
    if (options.bListFaces && found.size() > 1)
        ListFaces(result, options.strPictureName);

    // The predictor places the points on the full picture, in the chosen
    // face's box scaled back to it.
    const dlib::rectangle& chosen = found[static_cast<size_t>(options.nFace - 1)];
    // The 1 is added before scaling and taken off after, because dlib's edges are inclusive: at
    // scale 0.5 a right edge of 199 becomes 399, not 398. Unlike the boxes in the result, this one
    // is not clamped, so the predictor sees the face's full extent even at the border.
    const dlib::rectangle fullBox(std::lround(static_cast<double>(chosen.left()) / scale),
                                  std::lround(static_cast<double>(chosen.top()) / scale),
                                  std::lround(static_cast<double>(chosen.right() + 1) / scale) - 1,
                                  std::lround(static_cast<double>(chosen.bottom() + 1) / scale) - 1);
    DlibGrey full;
    CopyToDlib(grey, &full);
    const dlib::full_object_detection shape = predictor(full, fullBox);
    // A face at the picture's border can have points placed beyond it; the
    // rig needs them inside.
    const double right = grey.nWidth - 1;
    // The last valid pixel coordinates, so a 640x480 picture limits points to 639 and 479.
    const double bottom = grey.nHeight - 1;
    for (unsigned long i = 0; i < kPredictorParts; ++i)
    {
        const dlib::point& point = shape.part(i);
        result.landmarks.landmarks[i] = {std::clamp(static_cast<double>(point.x()), 0.0, right),
                                         std::clamp(static_cast<double>(point.y()), 0.0, bottom)};
    }
    // Runs last because it takes the clamped landmarks, on the same full-size grey picture the
    // predictor used.
    result.landmarks.pupils = FindPupils(grey, result.landmarks.landmarks);
    return result;
}
