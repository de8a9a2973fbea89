// A ceiling on the CPU time the whole process spends (all its threads), for
// runs that must stay cheap whatever their input, such as thumbnails. When
// the time is spent, the stop request is set (stop_request.h), so loads and
// decodes that poll it wind down, and Spent() tells the run to fail with a
// message of its own. The process is never killed. One budget at a time.
#pragma once

#include <csignal>
#include <ctime>

class CCpuBudget
{
public:
    explicit CCpuBudget(double dSeconds);
    ~CCpuBudget();

    CCpuBudget(const CCpuBudget&) = delete;
    CCpuBudget& operator=(const CCpuBudget&) = delete;

    bool Armed() const { return m_bArmed; }
    bool Spent() const;
    double Seconds() const { return m_dSeconds; }

private:
    static void OnSpent(union sigval value);

    double m_dSeconds;
    timer_t m_timer{};
    bool m_bArmed = false;
};
