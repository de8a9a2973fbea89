// The face rig: the mesh a model's face picture is warped with, built once
// per model from its control points. Landmarks, anchors and the picture's
// border are the mesh vertices; their rest positions double as texture
// coordinates into the face picture.
#pragma once

#include "image/pixel_plane.h"
#include "render/eye_outline.h"
#include "render/face_landmarks.h"
#include "render/head_region.h"
#include "render/rig_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

struct _VXPCControlPoint;

// What a vertex is, which decides how the channels move it.
enum class RigVertexKind : uint8_t
{
    Landmark, // one of the 68; vertex i is landmark i
    Anchor,   // an author's anchor point: moves with the head, not the face
    Halo,     // placed around the face by the rig: moves with the head
    Border,   // a picture corner or edge midpoint: never moves
    Grid,     // a vertex of the mesh of a model without landmarks
    Body,     // placed beside the neck by the rig: holds the shoulders still
    EyeCurve, // on an eye's opening between its landmarks: moves like them
    BrowHold, // under a brow: moves with the brow, so the lids leave it be
};

// Which part of the picture a triangle covers. The renderer leaves out the
// mouth-opening triangles to show the cavity behind the lips, and the
// eye-opening ones where eyeball pictures sit behind the lids.
enum class RigRegion : uint8_t
{
    Face,
    MouthOpening,
    LeftEyeOpening,
    RightEyeOpening,
};

struct RigTriangle
{
    uint16_t v[3]; // vertex indices, clockwise on screen (y down)
    RigRegion region;
};

// The mouth as the picture shows it at rest, measured on the inner lip.
struct RigMouthRest
{
    float fGap = 0.0f; // 66 below 62, pixels; 0 for closed lips
    // True when the picture shows the mouth's inside between the inner
    // lips: the rectangle [nLeft, nRight) x [nTop, nBottom) of the picture
    // holds it, split at row nSplit into what moves with the upper and the
    // lower lip.
    bool bOpen = false;
    int nLeft = 0;
    int nTop = 0;
    int nRight = 0;
    int nBottom = 0;
    int nSplit = 0;
};

struct FaceRig
{
    // True when the landmarks passed FindLandmarkProblem and the mesh was
    // built from them; otherwise strReason says why not and the mesh is a
    // coarse grid that only idle motion moves.
    bool bRigged = false;
    std::string strReason;
    int nWidth = 0;
    int nHeight = 0;

    std::vector<RigPoint> rest;
    std::vector<RigVertexKind> kinds; // one per rest vertex
    std::vector<RigTriangle> triangles;

    // Measures taken from the rest landmarks (rigged only), in pixels.
    RigPoint eyeCentres[2] = {};  // centres of the two eyes' landmarks
    RigPoint pupils[2] = {};      // pupil centres (the eye centres when unset)
    float fEyeDistance = 0.0f;    // between the eye centres
    float fMouthWidth = 0.0f;     // between the outer mouth corners
    float fFaceHeight = 0.0f;     // brows to chin; a share of the picture without landmarks
    RigPoint neck = {};           // the pivot the head rolls about
    RigPoint headCentre = {};     // the centre of the head's turn (yaw, pitch)
    float fHeadRadius = 0.0f;     // the head's half width, and its depth for the turn
    float fHeadHalfHeight = 0.0f; // the head's half height for the turn
    RigMouthRest mouthRest;
    // Where head motion reaches: with a mask, all of the picture above the
    // neck (the mask keeps the background out); without one, the head
    // region with its falloff.
    bool bMaskedHead = false;
    HeadRegion headRegion;

    // Rigged only: each eye's opening as vertex indices, clockwise from
    // the outer-left corner (see eye_outline.h for which close onto which),
    // and under each brow point 17-26 the vertex that holds it (0: none).
    uint16_t eyeOutlines[2][kEyeOutlinePoints] = {};
    uint16_t browHolds[kBrowLast - kBrowFirst + 1] = {};

    RigPictureSizes pictures;
};

// Builds the rig of a face picture of nWidth x nHeight pixels. Control points
// are Fixed16 pixels; anchors at (0, 0) are unused and pupils at (0, 0)
// default to the eye centres. pFace, the picture itself, widens the eye
// openings over its painted eye white (none without it). Never fails:
// unusable landmarks give an unrigged rig with its reason.
FaceRig BuildFaceRig(const _VXPCControlPoint& points, int nWidth, int nHeight,
                     const RigPictureSizes& pictures = {}, const PixelPlane* pFace = nullptr);

// The 68 landmarks of a control-point record in pixels.
void ReadLandmarks(const _VXPCControlPoint& points, RigPoint (&landmarks)[kLandmarkCount]);

// Empty when the record's landmarks can rig a picture of that size, else the
// reason (FindLandmarkProblem on ReadLandmarks).
std::string FindControlPointProblem(const _VXPCControlPoint& points, int nWidth, int nHeight);
