#include "codec/celp_pitch_table.h"

#include "codec/celp_decoder.h"

#include <mutex>

namespace
{
std::mutex g_mutex;
int g_nHolders = 0;
// Whether the holders built the table, and so free it with the last one.
bool g_bHoldersBuilt = false;
} // namespace

CCelpPitchTable::CCelpPitchTable()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_nHolders++ == 0)
        g_bHoldersBuilt = CelpGetPitchTable() == nullptr;
    CelpBuildPitchTable();
}

CCelpPitchTable::~CCelpPitchTable()
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_nHolders == 0 && g_bHoldersBuilt)
        CelpFreePitchTable();
}

bool CCelpPitchTable::Ready() const
{
    return CelpGetPitchTable() != nullptr;
}
