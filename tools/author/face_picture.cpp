/*
 * Turns a path into the picture a face is sought in, and command options into search options. The
 * file's tag is read first: it leads to a refusal for one kind of file, to a copy of the
 * foreground for another, and otherwise to the image loader. Failures leave as exceptions, so the
 * landmark search runs only on a picture that was loaded.
 */
#include "tools/author/face_picture.h"

#include "content/chunk_file.h"
#include "image/image_magick.h"
#include "tools/common/number_text.h"
#include "tools/common/presentation_file.h"
#include "tools/common/tool_error.h"

#include <strings.h>

void LoadFacePicture(const std::string& path, CPicture* picture, bool* fromModel)
{
    *fromModel = false;
    CChunkFile probe;
    // A file that does not open here, or opens with another tag, goes on to the image loader,
    // whose error message then speaks for both cases.
    if (probe.OpenForRead(path.c_str()))
    {
        const std::string tag = probe.GetTag();
        probe.Close();
        if (strcasecmp(tag.c_str(), "xs0") == 0)
            throw CToolError(path, "a script file holds no face; give a picture or a model file");
        if (strcasecmp(tag.c_str(), "xm0") == 0)
        {
            CPresentationFile file;
            if (!file.Load(path))
                throw CToolError(path, file.Error());
            const _ZQImage* foreground = file.Model().pForeground;
            if (!PictureUsable(foreground))
                throw CToolError(path, "the model has no foreground picture");
            // file and its model end with this block while picture goes back to the caller, so the
            // pixels are copied.
            if (!ImageCopy(&picture->image, foreground))
                throw CToolError(path, "out of memory");
            *fromModel = true;
            return;
        }
    }
    bool turned = false;
    if (!ImageLoadFileUpright(&picture->image, path.c_str(), &turned) || !ImageHasPixels(&picture->image))
        throw CToolError(path, "not a readable JPEG, PNG or BMP picture, nor a model file");
}

FaceLandmarkResult FindLandmarksInFile(const std::string& path, FaceLandmarkOptions options)
{
    CPicture picture;
    bool fromModel = false;
    LoadFacePicture(path, &picture, &fromModel);
    options.strPictureName = path;
    return FindFaceLandmarks(picture.image, options);
}

FaceLandmarkOptions FaceOptionsFrom(const CCommandArgs& parsed)
{
    FaceLandmarkOptions options;
    if (const std::string* face = parsed.Value("--face"))
    {
        int64_t number = 0;
        // The upper bound keeps the cast to int below from changing the number.
        if (!ParseWholeNumber(*face, &number) || number < 1 || number > INT32_MAX)
            throw CUsageError("--face takes a face number from 1 (1 is the largest face), not " + *face);
        options.nFace = static_cast<int>(number);
    }
    if (const std::string* model = parsed.Value("--landmark-model"))
        options.strLandmarkModel = *model;
    return options;
}
