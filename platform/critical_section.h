// Critical section: a non-recursive lock, and its scoped holder.
#pragma once

#include <mutex>

class CCriticalSection
{
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

    // BasicLockable, so std::lock_guard and std::scoped_lock accept it.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::mutex m_mutex;
};

using CCriticalSectionLock = std::lock_guard<CCriticalSection>;
