/*
 * Builds and frees heap-allocated filter sections, handing ownership to the caller.
 */
#include "codec/celp_filter_section.h"

#include <new>

CelpFilterSection* CelpCreateFilterSection(const float* coefficients, int order)
{
    if (!coefficients || order < 1 || order > kCelpMaxFilterOrder)
        return nullptr;
    auto* section = new (std::nothrow) CelpFilterSection{};
    if (!section)
        return nullptr;
    section->order = order;
    // Order n needs n + 1 coefficients, so the bound is inclusive: order 10 copies 11.
    for (int j = 0; j <= order; ++j)
        section->coefficients[j] = coefficients[j];
    return section;
}

void CelpDestroyFilterSection(CelpFilterSection* section)
{
    delete section;
}
