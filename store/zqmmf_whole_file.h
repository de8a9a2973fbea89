// A store file sized to exactly one allocation above 64 MiB.
#pragma once

#include "store/zqmmf_file.h"

class CZQMMFWholeFile : public CZQMMFile
{
public:
    CZQMMFWholeFile() : CZQMMFile(ZQMMFileKind::Whole) {}
    ~CZQMMFWholeFile() override;

    bool Alloc(DWORD size, int* block) override;
    void Free(int block, bool* empty) override;
    void* Map(int block) override;
    void Unmap(int block) override;

private:
    bool m_bInUse = false;
    int m_nViews = 0;
    CMappedView m_view; // mapped while m_nViews > 0
};
