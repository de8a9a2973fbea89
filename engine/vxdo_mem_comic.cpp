/*
 * Keeps the comic templates in order by forwarding to m_list, which copies each one in and writes
 * them out as one count-prefixed block.
 */
#include "engine/vxdo_mem_comic.h"

CVXDOMemComic::CVXDOMemComic() = default;

CVXDOMemComic::~CVXDOMemComic() = default;

int CVXDOMemComic::New()
{
    m_list.Clear();
    return 0;
}

int CVXDOMemComic::AddTemplate(const _VXDOMemComicTemplate* pTemplate)
{
    return m_list.Add(pTemplate);
}

void* CVXDOMemComic::GetComic(void* pBuffer, DWORD dwBufferSize, DWORD* pSize) const
{
    return m_list.Write(pBuffer, dwBufferSize, pSize);
}

int CVXDOMemComic::GetTotalSize() const
{
    return m_list.Count();
}
