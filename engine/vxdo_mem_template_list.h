// An ordered list of fixed-size templates and the flat block made from it:
// a 32-bit little-endian template count followed by the templates byte for
// byte. Shared by the expression and comic data objects.
#pragma once

#include "common/little_endian.h"
#include "common/win_types.h"

#include <cstdint>
#include <cstring>
#include <vector>

template <typename Template> class CVXDOMemTemplateList
{
public:
    void Clear() { m_templates.clear(); }

    int Add(const Template* pTemplate)
    {
        // The block size must stay within a DWORD.
        if (!pTemplate || kCountBytes + (m_templates.size() + 1) * sizeof(Template) > UINT32_MAX)
            return -1;
        m_templates.push_back(*pTemplate);
        return 0;
    }

    int Count() const { return static_cast<int>(m_templates.size()); }

    // Bytes of the block; 0 when there is no template, so that an empty list
    // hands the player no block at all.
    DWORD BlockSize() const
    {
        if (m_templates.empty())
            return 0;
        return static_cast<DWORD>(kCountBytes + m_templates.size() * sizeof(Template));
    }

    // Writes the block into pBuffer when it holds it and returns pBuffer;
    // otherwise returns null. *pSize receives the block size either way.
    void* Write(void* pBuffer, DWORD dwBufferSize, DWORD* pSize) const
    {
        if (!pSize)
            return nullptr;
        const DWORD needed = BlockSize();
        *pSize = needed;
        if (!pBuffer || needed == 0 || dwBufferSize < needed)
            return nullptr;
        auto* out = static_cast<BYTE*>(pBuffer);
        StoreLE32(out, static_cast<uint32_t>(m_templates.size()));
        std::memcpy(out + kCountBytes, m_templates.data(), m_templates.size() * sizeof(Template));
        return pBuffer;
    }

private:
    static constexpr size_t kCountBytes = 4;

    std::vector<Template> m_templates;
};
