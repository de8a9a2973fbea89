// Hands the script's sample pictures and data-object blocks to the feed.
#pragma once

#include "common/win_types.h"
#include "image/zq_image.h"

struct ContentData;

class CDataObjectHolder
{
public:
    CDataObjectHolder();
    virtual ~CDataObjectHolder();

    CDataObjectHolder(const CDataObjectHolder&) = delete;
    CDataObjectHolder& operator=(const CDataObjectHolder&) = delete;

    // Remembers data, empties its 256 sample records (nothing is freed) and
    // renews its data objects. Returns 0.
    int AttachData(ContentData* data);
    // Renews the expression object and, when that succeeds, the comic object.
    void RenewData();
    // Sample picture 0; an empty one first becomes one transparent black
    // pixel, so the player always gets a picture.
    _ZQImage* GetContentPicture();
    // With a null buffer, *size receives the bytes needed; otherwise the
    // block is written into buffer, which holds *size bytes. TRUE when a
    // block was written.
    BOOL GetExpressionData(void* buffer, DWORD* size);
    BOOL GetComicData(void* buffer, DWORD* size);

private:
    ContentData* m_pData;
};
