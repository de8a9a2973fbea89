// Comic-effect data object: the script's comic templates, handed to the
// player as one block.
#pragma once

#include "common/win_types.h"
#include "engine/vxdo_mem_template_list.h"
#include "render/vxdo_mem_templates.h"

class CVXDOMemComic
{
public:
    CVXDOMemComic();
    virtual ~CVXDOMemComic();

    CVXDOMemComic(const CVXDOMemComic&) = delete;
    CVXDOMemComic& operator=(const CVXDOMemComic&) = delete;

    // Drops every template. 0 on success.
    int New();
    // Appends a copy of the template. 0 on success; -1 for a null template or
    // when the block would no longer fit a 32-bit size.
    int AddTemplate(const _VXDOMemComicTemplate* pTemplate);
    // As CVXDOMemExpression::GetExpression, for the comic block.
    void* GetComic(void* pBuffer, DWORD dwBufferSize, DWORD* pSize) const;
    // Number of templates.
    int GetTotalSize() const;

private:
    CVXDOMemTemplateList<_VXDOMemComicTemplate> m_list;
};
