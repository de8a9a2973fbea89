/*
 * Serves one borrowed ContentData, which it never deletes. Until AttachData receives a non-null
 * pointer, the getters return null or FALSE and RenewData does nothing.
 */
#include "content/data_object_holder.h"

#include "content/content_store.h"

#include <cstring>

CDataObjectHolder::CDataObjectHolder() : m_pData(nullptr)
{
}

CDataObjectHolder::~CDataObjectHolder() = default;

int CDataObjectHolder::AttachData(ContentData* data)
{
    m_pData = data;
    if (m_pData)
    {
        std::memset(static_cast<void*>(m_pData->samples), 0, sizeof(m_pData->samples));
        RenewData();
    }
    return 0;
}

void CDataObjectHolder::RenewData()
{
    if (!m_pData)
        return;
    if (m_pData->expressions.New() == 0)
        m_pData->comics.New();
}

_ZQImage* CDataObjectHolder::GetContentPicture()
{
    if (!m_pData)
        return nullptr;
    _ZQImage* picture = &m_pData->samples[0];
    if (!ImageHasPixels(picture))
        ImageAlloc(picture, 1, 1, kZQFormatBGRA);
    return picture;
}

BOOL CDataObjectHolder::GetExpressionData(void* buffer, DWORD* size)
{
    if (!m_pData || !size)
        return FALSE;
    // *size works both ways: its value is passed as the buffer's capacity, and its address lets
    // the call store a size there.
    return m_pData->expressions.GetExpression(buffer, *size, size) ? TRUE : FALSE;
}

BOOL CDataObjectHolder::GetComicData(void* buffer, DWORD* size)
{
    if (!m_pData || !size)
        return FALSE;
    return m_pData->comics.GetComic(buffer, *size, size) ? TRUE : FALSE;
}
