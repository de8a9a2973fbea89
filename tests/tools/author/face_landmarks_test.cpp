// Faces found in photos with the installed 68-point predictor: the portrait
// fixture's points as checked by eye, pupils in the eyes, several faces
// largest first, pictures without a face, and a predictor that is missing.
#include "image/image_magick.h"
#include "tests/fixtures/photo_fixture.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/author/face_landmarks.h"
#include "tools/author/face_picture.h"
#include "tools/author/pack_input.h"
#include "tools/author/pupil_finder.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would run on. The semicolon comes from the place of use.
#define SKIP_WITHOUT_PREDICTOR()                                                                             \
    if (!LandmarkModelInstalled(kDefaultLandmarkModel))                                                      \
    GTEST_SKIP() << kDefaultLandmarkModel << " is not installed (Debian's libdlib-data)"

// Tests p against the outline formed by six points in a row from index first. In the 68-point
// layout one eye starts at 36 and the other at 42.
bool InsideEye(const std::array<LandmarkPoint, kLandmarkFilePoints>& points, int first,
               const LandmarkPoint& p)
{
    LandmarkPoint outline[6];
    std::copy_n(points.begin() + first, 6, outline);
    return InsideEyeOutline(outline, p.x, p.y);
}

// "FILE: what" of the CToolError the search throws, or empty.
std::string RefusalOf(const _ZQImage& picture, const FaceLandmarkOptions& options)
{
    // Only CToolError is turned into text; another exception type ends the test as a failure. An
    // empty result means that the search succeeded.
    try
    {
        FindFaceLandmarks(picture, options);
    }
    catch (const CToolError& error)
    {
        return error.File() + ": " + error.what();
    }
    return {};
}

// The found points against the fixture's checked ones.
void ExpectFixtureFace(const FaceLandmarkResult& found)
{
    // The expected points come from a landmark file beside the photo and are in the pixels of the
    // upright picture, so a result in other coordinates fails here.
    const LandmarkSet checked = ParseLandmarks(ReadTextFile(kAstronautLandmarks), kAstronautLandmarks);
    for (size_t i = 0; i < checked.landmarks.size(); ++i)
    {
        SCOPED_TRACE("landmark " + std::to_string(i));
        EXPECT_NEAR(found.landmarks.landmarks[i].x, checked.landmarks[i].x, 2.0);
        EXPECT_NEAR(found.landmarks.landmarks[i].y, checked.landmarks[i].y, 2.0);
    }
    // Must hold before the pupils are read below. As this is a helper, a failure leaves the helper
    // and not the calling test.
    ASSERT_TRUE(found.landmarks.pupils.has_value());
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE("pupil " + std::to_string(eye));
        const LandmarkPoint& pupil = (*found.landmarks.pupils)[static_cast<size_t>(eye)];
        // Checked in two ways: inside the outline that was found in this run, and within 2 pixels
        // of the checked position.
        EXPECT_TRUE(InsideEye(found.landmarks.landmarks, eye == 0 ? 36 : 42, pupil))
            << pupil.x << ", " << pupil.y;
        EXPECT_NEAR(pupil.x, (*checked.pupils)[static_cast<size_t>(eye)].x, 2.0);
        EXPECT_NEAR(pupil.y, (*checked.pupils)[static_cast<size_t>(eye)].y, 2.0);
    }
}

TEST(PhotoFaceTest, FindsThePortraitsFaceAndPupils)
{
    SKIP_WITHOUT_PREDICTOR();
    const FaceLandmarkResult found = FindLandmarksInFile(kAstronautPhoto, {});
    // Stops the test when the count is wrong, because faces[0] is read next.
    ASSERT_EQ(found.faces.size(), 1u);
    EXPECT_EQ(found.nFace, 1);
    const FaceBox& box = found.faces[0];
    // The box is the face's, in the picture's pixels: centred between the
    // jaw's ends and between the nose bridge and the chin.
    const auto& points = found.landmarks.landmarks;
    const double centreX = box.nLeft + box.nWidth / 2.0;
    const double centreY = box.nTop + box.nHeight / 2.0;
    EXPECT_GT(centreX, points[0].x);
    EXPECT_LT(centreX, points[16].x);
    EXPECT_GT(centreY, points[27].y);
    EXPECT_LT(centreY, points[8].y);
    // The allowance grows with the box: one 100 pixels wide accepts a jaw from 70 to 130 pixels
    // wide.
    EXPECT_NEAR(box.nWidth, points[16].x - points[0].x, 0.3 * box.nWidth);
    ExpectFixtureFace(found);
}

// A phone's portrait stored on its side is found as if it were upright.
TEST(PhotoFaceTest, ASidewaysPhotoIsTurnedUprightFirst)
{
    SKIP_WITHOUT_PREDICTOR();
    const ScopedTmpDir tmp;
    const std::string sideways = SaveSidewaysPhoto(tmp.Path() + "/sideways.jpg");
    ASSERT_FALSE(sideways.empty());
    // Compared with the same upright points as the original photo, so the results must be in the
    // turned picture's coordinates.
    ExpectFixtureFace(FindLandmarksInFile(sideways, {}));
}

TEST(PhotoFaceTest, SeveralFacesAreNumberedLargestFirst)
{
    SKIP_WITHOUT_PREDICTOR();
    CPicture picture;
    ASSERT_TRUE(MakeTwoFaces(&picture.image));
    FaceLandmarkOptions options;
    // This name becomes the file part of the error, as the refusal at the end of the test shows.
    options.strPictureName = "two.jpg";
    options.bListFaces = false;
    const FaceLandmarkResult first = FindFaceLandmarks(picture.image, options);
    ASSERT_EQ(first.faces.size(), 2u);
    EXPECT_GT(first.faces[0].nWidth, first.faces[1].nWidth);
    // The larger face lies to the right of x = 240 and the smaller one starts left of 224. The
    // side on which landmark 30 falls therefore tells which face the points belong to.
    EXPECT_GE(first.faces[0].nLeft, 240);
    EXPECT_LT(first.faces[1].nLeft, 224);
    EXPECT_GT(first.landmarks.landmarks[30].x, 240);

    // Faces are counted from 1 in order of size, so this asks for the smaller one on the left.
    options.nFace = 2;
    const FaceLandmarkResult second = FindFaceLandmarks(picture.image, options);
    EXPECT_EQ(second.nFace, 2);
    EXPECT_LT(second.landmarks.landmarks[30].x, 224);

    // One more than there are faces; the message gives both the number asked for and the number
    // found.
    options.nFace = 3;
    EXPECT_EQ(RefusalOf(picture.image, options), "two.jpg: --face 3: 2 faces found");
}

TEST(PhotoFaceTest, APictureWithoutAFaceIsRefused)
{
    SKIP_WITHOUT_PREDICTOR();
    // The portrait's lower half: suit and helmet ring, no face.
    CPicture photo;
    ASSERT_TRUE(ImageLoadFile(&photo.image, kAstronautPhoto.c_str()));
    CPicture plain;
    ASSERT_TRUE(ImageAlloc(&plain.image, 320, 140, kZQFormatBGR));
    // Copies rows 180 to 319 in one piece. This works only while both pictures have the same pitch
    // and the photo has at least 320 rows.
    std::copy_n(photo.image.pPixels + static_cast<size_t>(180) * photo.image.nPitch,
                static_cast<size_t>(140) * plain.image.nPitch, plain.image.pPixels);
    FaceLandmarkOptions options;
    options.strPictureName = "suit.jpg";
    EXPECT_EQ(RefusalOf(plain.image, options), "suit.jpg: no face found");
}

TEST(PhotoFaceTest, AMissingOrWrongPredictorSaysWhereOneComesFrom)
{
    // This test needs no installed predictor, as its cases supply their own paths, so it has no
    // skip.
    const ScopedTmpDir tmp;
    const std::string notPredictor = tmp.Path() + "/text.dat";
    std::ofstream(notPredictor) << "not a predictor\n";
    CPicture photo;
    ASSERT_TRUE(ImageLoadFile(&photo.image, kAstronautPhoto.c_str()));
    // Three ways to fail, in the order they are met: the path does not exist, it is a folder, or
    // it is a file with the wrong content.
    const struct
    {
        std::string path;
        const char* what;
    } cases[] = {
        {tmp.Path() + "/missing.dat", "cannot open: No such file or directory"},
        {tmp.Path(), "not a regular file"},
        {notPredictor, "not a shape predictor file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        FaceLandmarkOptions options;
        options.strLandmarkModel = c.path;
        const std::string refusal = RefusalOf(photo.image, options);
        // Only the start of the message is compared; the two checks after it look for the package
        // and the option that help the user further.
        EXPECT_EQ(refusal.rfind(c.path + ": " + c.what, 0), 0u) << refusal;
        EXPECT_NE(refusal.find("libdlib-data"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("--landmark-model FILE"), std::string::npos) << refusal;
    }
}

// pack-model embeds a sideways photo's upright pixels, not its stored
// JPEG, which the player would draw on its side.
TEST(PhotoOrientationTest, APackedPictureIsTurnedUprightAndReencoded)
{
    const ScopedTmpDir tmp;
    const std::string sideways = SaveSidewaysPhoto(tmp.Path() + "/sideways.jpg");
    ASSERT_FALSE(sideways.empty());
    CInputPicture turned;
    LoadInputPicture(sideways, &turned);
    // The upright pixels no longer match the stored JPEG, so that JPEG may not be passed on as it
    // is; the untouched photo below keeps its own.
    EXPECT_FALSE(turned.bJpeg);
    CInputPicture upright;
    LoadInputPicture(kAstronautPhoto, &upright);
    EXPECT_TRUE(upright.bJpeg);

    const _ZQImage& a = turned.decoded.image;
    const _ZQImage& b = upright.decoded.image;
    // The size has to agree before the loop, which uses a's width and height to index b as well.
    ASSERT_EQ(a.nWidth, b.nWidth);
    ASSERT_EQ(a.nHeight, b.nHeight);
    double difference = 0;
    for (int y = 0; y < a.nHeight; ++y)
    {
        // Runs over the bytes of a row, three for a pixel. Rows are reached through each picture's
        // own pitch, since the two may differ in padding.
        for (int x = 0; x < a.nWidth * 3; ++x)
            difference += std::abs(a.pPixels[static_cast<size_t>(y) * a.nPitch + x] -
                                   b.pPixels[static_cast<size_t>(y) * b.nPitch + x]);
    }
    // A second JPEG encoding apart; turned the wrong way it would be ~40.
    EXPECT_LT(difference / (a.nWidth * a.nHeight * 3.0), 3.0);
}

} // namespace
