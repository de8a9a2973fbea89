/*
 * Forwards to m_list, which stores copies of the expression templates and flattens them into one
 * block on request.
 */
#include "engine/vxdo_mem_expression.h"

CVXDOMemExpression::CVXDOMemExpression() = default;

CVXDOMemExpression::~CVXDOMemExpression() = default;

int CVXDOMemExpression::New()
{
    m_list.Clear();
    return 0;
}

int CVXDOMemExpression::AddTemplate(const _VXDOMemExpressionTemplate* pTemplate)
{
    return m_list.Add(pTemplate);
}

void* CVXDOMemExpression::GetExpression(void* pBuffer, DWORD dwBufferSize, DWORD* pSize) const
{
    // Two templates need 4 + 2 * 656 = 1316 bytes.
    return m_list.Write(pBuffer, dwBufferSize, pSize);
}

int CVXDOMemExpression::GetTotalSize() const
{
    return m_list.Count();
}
