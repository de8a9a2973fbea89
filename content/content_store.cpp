#include "content/content_store.h"

#include <cstring>

CContentStore::CContentStore() : model{}
{
}

// Members go in reverse order: comics, expressions, key tracks 5 to 0, then
// the voice wave. Pictures are released earlier, by ReleasePictures.
CContentStore::~CContentStore() = default;

int CContentStore::ResetContent()
{
    model.pForeground = nullptr;
    model.pBackground = nullptr;
    model.pMask = nullptr;
    model.pEye = nullptr;
    model.pTeeth = nullptr;
    model.pTongue = nullptr;
    ResetControlPoints(&model.ctrlPoints);
    return 0;
}

void CContentStore::ReleasePictures()
{
    ReleasePictureSlot(model.pBackground);
    ReleasePictureSlot(model.pEye);
    ReleasePictureSlot(model.pMask);
    ReleasePictureSlot(model.pForeground);
    ReleasePictureSlot(model.pTeeth);
    ReleasePictureSlot(model.pTongue);
    for (_ZQImage& sample : data.samples)
        ImageFree(&sample);
}

void ResetControlPoints(_VXPCControlPoint* points)
{
    std::memset(points, 0, sizeof(*points));
    points->nKind = 255;
    for (auto& box : points->boxes)
    {
        box[2] = 255;
        box[3] = 255;
    }
}
