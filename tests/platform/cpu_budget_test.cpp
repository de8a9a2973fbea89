// A CPU-time budget asks the run to stop once the process has spent it, and
// never kills it.
#include "platform/cpu_budget.h"
#include "platform/stop_request.h"

#include <cstdint>
#include <ctime>
#include <gtest/gtest.h>

TEST(CpuBudgetTest, SpendingTheBudgetRequestsAStop)
{
    ClearStopRequest();
    {
        const CCpuBudget budget(0.02);
        ASSERT_TRUE(budget.Armed());
        EXPECT_FALSE(budget.Spent());
        // Busy until the budget is spent, or far past it.
        volatile uint64_t spin = 0;
        const std::clock_t start = std::clock();
        while (!budget.Spent() && std::clock() - start < 5 * CLOCKS_PER_SEC)
            spin = spin + 1;
        EXPECT_TRUE(budget.Spent());
        EXPECT_TRUE(StopRequested());
    }
    ClearStopRequest();
    const CCpuBudget fresh(60);
    EXPECT_FALSE(fresh.Spent());
    EXPECT_FALSE(StopRequested());
}
