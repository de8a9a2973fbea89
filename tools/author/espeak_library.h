// espeak-ng keeps one synthesiser per process: every use takes this lock,
// so the library is only ever entered from one thread at a time. It is
// initialised on first use for synchronous output with phoneme events and
// stays loaded until the process ends.
#pragma once

#include <mutex>

class CEspeakLibrary
{
public:
    // The library, initialised, and the lock held while it is used. Throws
    // CToolError when espeak-ng's data cannot be found.
    static CEspeakLibrary& Instance();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }
    // The rate of the samples espeak-ng synthesises, in Hz.
    int SampleRate() const { return m_nSampleRate; }

private:
    CEspeakLibrary();

    std::mutex m_mutex;
    int m_nSampleRate = 0;
};
