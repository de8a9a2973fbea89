// Runs a program of the project in a child process for end-to-end tests.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A program in a child process with its standard output and error in a
// file. Descriptors without close-on-exec are passed on. A process still
// running when the object goes is killed and reaped; one whose test program
// dies is killed by the system.
class CChildProcess
{
public:
    CChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& outputPath)
    {
        std::vector<std::string> argStrings = {program};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = env;
        std::vector<char*> envp;
        for (std::string& entry : envStrings)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0)
        {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(127);
            const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0)
            {
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
                if (fd > STDERR_FILENO)
                    ::close(fd);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }

    ~CChildProcess()
    {
        if (m_pid > 0 && !m_bReaped)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signalNumber) const
    {
        if (m_pid > 0 && !m_bReaped)
            ::kill(m_pid, signalNumber);
    }

    // True, with the wait status, when the process ended within timeout.
    bool WaitFor(std::chrono::milliseconds timeout, int* pStatus)
    {
        if (m_pid <= 0 || m_bReaped)
            return m_bReaped;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do
        {
            if (::waitpid(m_pid, pStatus, WNOHANG) == m_pid)
            {
                m_bReaped = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // SIGTERM, then SIGKILL when the process has not ended within timeout.
    void Stop(std::chrono::milliseconds timeout)
    {
        Signal(SIGTERM);
        int status = 0;
        if (!WaitFor(timeout, &status))
            Signal(SIGKILL);
    }

private:
    pid_t m_pid = -1;
    bool m_bReaped = false;
};
