/*
 * Picture slots own their records: created on first use, deleted and nulled on release.
 */
#include "content/face_model.h"

_ZQImage* EnsurePictureSlot(_ZQImage*& slot)
{
    if (!slot)
        slot = new _ZQImage{};
    return slot;
}

void ReleasePictureSlot(_ZQImage*& slot)
{
    if (!slot)
        return;
    ImageFree(slot);
    delete slot;
    slot = nullptr;
}
