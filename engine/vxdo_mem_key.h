// Key-track data object: an ordered list of key edit records that the script
// loader fills and the key-track conversion reads back.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One key as the data object stores it: a flags word, then the 20-byte key
// payload of the script file.
struct _VXDOMEMKeyEdit
{
    DWORD dwFlags;
    int32_t nTime;
    BYTE aux[8];
    int16_t wValue[4];
};
static_assert(sizeof(_VXDOMEMKeyEdit) == 24);
static_assert(offsetof(_VXDOMEMKeyEdit, nTime) == 4);
static_assert(offsetof(_VXDOMEMKeyEdit, aux) == 8);
static_assert(offsetof(_VXDOMEMKeyEdit, wValue) == 16);

class CVXDOMemKey
{
public:
    CVXDOMemKey();
    virtual ~CVXDOMemKey();

    CVXDOMemKey(const CVXDOMemKey&) = delete;
    CVXDOMemKey& operator=(const CVXDOMemKey&) = delete;

    // Drops every key. 0 on success.
    int New();
    // Inserts a cleared key before nIndex, or appends it when nIndex is -1.
    // Returns the new key's index, or -1 when nIndex is out of range.
    int InsertKey(int nIndex);
    // 0 on success, -1 for an index without a key or a null record.
    int SetKey(int nIndex, const _VXDOMEMKeyEdit* pEdit);
    int GetKey(int nIndex, _VXDOMEMKeyEdit* pEdit) const;
    // The first key at or after nStart when bForward is non-zero, at or
    // before it otherwise; -1 when there is none.
    int FindKey(int nStart, int bForward) const;
    // The key after nIndex in list order; -1 after the last key.
    int NextKey(int nIndex) const;
    // Number of keys.
    int GetTotalSize() const;

private:
    bool IsKey(int nIndex) const;

    std::vector<_VXDOMEMKeyEdit> m_keys;
};
