// The picture a face is sought in, as the landmarks and pack-model commands
// name it: a photo turned upright by its EXIF orientation, or the foreground
// of a character model file (an older model rigged afresh).
#pragma once

#include "tools/author/face_landmarks.h"
#include "tools/common/command_args.h"
#include "tools/common/picture_codec.h"

#include <string>

// Loads path into picture; fromModel tells which of the two it was. Throws
// CToolError.
void LoadFacePicture(const std::string& path, CPicture* picture, bool* fromModel);

// LoadFacePicture, then FindFaceLandmarks with the picture named path.
FaceLandmarkResult FindLandmarksInFile(const std::string& path, FaceLandmarkOptions options);

// The --face N and --landmark-model FILE options of parsed. Throws
// CUsageError for a face number that is not a whole number from 1.
FaceLandmarkOptions FaceOptionsFrom(const CCommandArgs& parsed);
