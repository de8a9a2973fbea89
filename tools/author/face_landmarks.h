// The face landmarks of a photo: the faces a detector finds, and the 68
// points of one of them with its two pupils, in the form landmark files
// hold them.
#pragma once

#include "image/zq_image.h"
#include "tools/author/landmark_file.h"

#include <string>
#include <vector>

// Where Debian's libdlib-data installs the 68-point shape predictor.
inline constexpr const char* kDefaultLandmarkModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

struct FaceLandmarkOptions
{
    // The picture as the user named it, for messages.
    std::string strPictureName;
    // Which face: 1 the largest.
    int nFace = 1;
    // The shape predictor file; empty for kDefaultLandmarkModel.
    std::string strLandmarkModel;
    // When more than one face is found, the faces are listed on stderr.
    bool bListFaces = true;
};

// A found face's box in the picture's pixels.
struct FaceBox
{
    int nLeft = 0;
    int nTop = 0;
    int nWidth = 0;
    int nHeight = 0;
};

struct FaceLandmarkResult
{
    // The chosen face's landmarks and pupils; a pupil is (0, 0), the eye's
    // centre, when no dark iris-sized disc stands out in that eye.
    LandmarkSet landmarks;
    // Every face found, largest first; the chosen one is faces[nFace - 1].
    std::vector<FaceBox> faces;
    int nFace = 1;
};

// Finds the faces of an upright format-0 or format-1 picture and the
// landmarks of the one options.nFace picks. Throws CToolError naming
// options.strPictureName ("no face found", a --face beyond the faces found)
// or the predictor file (missing or unreadable: which package installs it
// and that --landmark-model takes another).
FaceLandmarkResult FindFaceLandmarks(const _ZQImage& picture, const FaceLandmarkOptions& options);
