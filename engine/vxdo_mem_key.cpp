/*
 * Keys live in a vector and are addressed by position, so an insertion shifts the later indexes up
 * by one; nothing here sorts by nTime. InsertKey opens a zeroed slot, which SetKey can then fill.
 */
#include "engine/vxdo_mem_key.h"

CVXDOMemKey::CVXDOMemKey() = default;

CVXDOMemKey::~CVXDOMemKey() = default;

int CVXDOMemKey::New()
{
    m_keys.clear();
    return 0;
}

int CVXDOMemKey::InsertKey(int nIndex)
{
    const int count = GetTotalSize();
    if (nIndex == -1)
        nIndex = count;
    if (nIndex < 0 || nIndex > count)
        return -1;
    m_keys.insert(m_keys.begin() + nIndex, _VXDOMEMKeyEdit{});
    return nIndex;
}

int CVXDOMemKey::SetKey(int nIndex, const _VXDOMEMKeyEdit* pEdit)
{
    if (!pEdit || !IsKey(nIndex))
        return -1;
    m_keys[static_cast<size_t>(nIndex)] = *pEdit;
    return 0;
}

int CVXDOMemKey::GetKey(int nIndex, _VXDOMEMKeyEdit* pEdit) const
{
    if (!pEdit || !IsKey(nIndex))
        return -1;
    *pEdit = m_keys[static_cast<size_t>(nIndex)];
    return 0;
}

int CVXDOMemKey::FindKey(int nStart, int bForward) const
{
    const int count = GetTotalSize();
    if (count == 0)
        return -1;
    // With 3 keys, a start of -5 gives 0 and a start of 3 gives -1.
    if (bForward)
        return nStart < count ? (nStart < 0 ? 0 : nStart) : -1;
    // With 3 keys, a start of 7 gives 2.
    return nStart < 0 ? -1 : (nStart < count ? nStart : count - 1);
}

int CVXDOMemKey::NextKey(int nIndex) const
{
    // A negative index gives -1, not the first key.
    return nIndex >= 0 && nIndex + 1 < GetTotalSize() ? nIndex + 1 : -1;
}

int CVXDOMemKey::GetTotalSize() const
{
    return static_cast<int>(m_keys.size());
}

bool CVXDOMemKey::IsKey(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetTotalSize();
}
