// Expression data object: the script's expression templates, handed to the
// player as one block.
#pragma once

#include "common/win_types.h"
#include "engine/vxdo_mem_template_list.h"
#include "render/vxdo_mem_templates.h"

class CVXDOMemExpression
{
public:
    CVXDOMemExpression();
    virtual ~CVXDOMemExpression();

    CVXDOMemExpression(const CVXDOMemExpression&) = delete;
    CVXDOMemExpression& operator=(const CVXDOMemExpression&) = delete;

    // Drops every template. 0 on success.
    int New();
    // Appends a copy of the template. 0 on success; -1 for a null template or
    // when the block would no longer fit a 32-bit size.
    int AddTemplate(const _VXDOMemExpressionTemplate* pTemplate);
    // Writes the block (template count, then the templates) into pBuffer and
    // returns pBuffer. With a null or too small buffer, or no template, it
    // returns null; *pSize always receives the bytes the block needs (0 with
    // no template).
    void* GetExpression(void* pBuffer, DWORD dwBufferSize, DWORD* pSize) const;
    // Number of templates.
    int GetTotalSize() const;

private:
    CVXDOMemTemplateList<_VXDOMemExpressionTemplate> m_list;
};
