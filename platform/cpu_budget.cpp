#include "platform/cpu_budget.h"

#include "common/float_cast.h"
#include "platform/stop_request.h"

#include <atomic>

namespace
{
constexpr double kNanosecondsPerSecond = 1e9;
// Outside the budget object: the timer's thread may still run after the
// object is gone.
std::atomic<bool> g_bSpent{false};
} // namespace

CCpuBudget::CCpuBudget(double dSeconds) : m_dSeconds(dSeconds)
{
    g_bSpent.store(false);
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = OnSpent;
    if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &m_timer) != 0)
        return;
    m_bArmed = true;
    const double whole = static_cast<double>(TruncToInt32(dSeconds));
    struct itimerspec when = {};
    when.it_value.tv_sec = static_cast<time_t>(whole);
    when.it_value.tv_nsec = static_cast<long>((dSeconds - whole) * kNanosecondsPerSecond);
    ::timer_settime(m_timer, 0, &when, nullptr);
}

CCpuBudget::~CCpuBudget()
{
    if (m_bArmed)
        ::timer_delete(m_timer);
}

bool CCpuBudget::Spent() const
{
    return g_bSpent.load();
}

void CCpuBudget::OnSpent(union sigval)
{
    g_bSpent.store(true);
    RequestStop();
}
