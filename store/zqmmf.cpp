#include "store/zqmmf.h"

#include "store/zqmmf_pool.h"

#include <array>
#include <cstring>

namespace
{

constexpr int kPoolShift = 30;
constexpr size_t kPoolCount = 4;

// The four pools, asked in index order. Destroying the store cleans up its
// files and folder; afterwards every operation finds nothing.
class CZQMMFStore
{
public:
    ~CZQMMFStore() { s_bGone = true; }

    // Null once the store has been torn down at exit.
    static CZQMMFStore* Get()
    {
        static CZQMMFStore store;
        return s_bGone ? nullptr : &store;
    }

    std::array<CZQMMFPool, kPoolCount> m_pools; // destroyed 3 to 0

private:
    CZQMMFStore() = default;

    // Constant-initialised and trivially destructible, so it can be read
    // however late an exit-time caller comes.
    static inline bool s_bGone = false;
};

CZQMMFPool* PoolOf(ZQMMFHandle handle)
{
    CZQMMFStore* store = CZQMMFStore::Get();
    return store ? &store->m_pools[handle >> kPoolShift] : nullptr;
}

// Builds the store before every ordinary static object of the program, so
// that its clean-up at exit runs after all of theirs: anything they still
// free or unmap in their destructors finds the store alive. Building it
// touches no file or folder.
struct CZQMMFStoreStart
{
    CZQMMFStoreStart() { CZQMMFStore::Get(); }
};
[[maybe_unused]] __attribute__((init_priority(101))) CZQMMFStoreStart g_storeStart;

} // namespace

bool ZQMMF_Alloc(DWORD size, ZQMMFHandle* handle)
{
    CZQMMFStore* store = CZQMMFStore::Get();
    if (size == 0 || !handle)
        return false;
    *handle = 0;
    if (!store)
        return false;
    ZQMMFHandle found = 0;
    size_t pool = 0;
    for (; pool < kPoolCount; ++pool)
    {
        found = 0;
        if (store->m_pools[pool].Alloc(size, &found))
            break;
    }
    if (pool == kPoolCount)
        return false;
    found |= static_cast<ZQMMFHandle>(pool) << kPoolShift;

    // A buffer that cannot be reached is given back at once rather than
    // left for the caller to release.
    void* address = ZQMMF_Map(found);
    if (!address)
    {
        ZQMMF_Free(&found);
        return false;
    }
    std::memset(address, 0, size);
    ZQMMF_Unmap(found);
    *handle = found;
    return true;
}

void ZQMMF_Free(ZQMMFHandle* handle)
{
    if (!handle)
        return;
    if (*handle != 0)
    {
        if (CZQMMFPool* pool = PoolOf(*handle))
            pool->Free(*handle);
    }
    *handle = 0;
}

void* ZQMMF_Map(ZQMMFHandle handle)
{
    if (handle == 0)
        return nullptr;
    CZQMMFPool* pool = PoolOf(handle);
    return pool ? pool->Map(handle) : nullptr;
}

void ZQMMF_Unmap(ZQMMFHandle handle)
{
    if (handle == 0)
        return;
    if (CZQMMFPool* pool = PoolOf(handle))
        pool->Unmap(handle);
}

CZQMMFView::CZQMMFView(ZQMMFHandle handle) : m_hStore(handle), m_pView(ZQMMF_Map(handle))
{
}

void CZQMMFView::Release()
{
    ZQMMF_Unmap(m_hStore);
}
