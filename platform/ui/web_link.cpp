/*
 * Checks that a text is a web address and hands it to the desktop's opener in a separate process.
 * OpenWebLink makes the check itself, so callers need not call IsWebLink first. Once the process
 * has started, a detached thread waits for its end.
 */
#include "platform/ui/web_link.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{

constexpr const char* kOpener = "xdg-open";
constexpr const char* kWebSchemes[] = {"http:", "https:"};

bool HasWebScheme(const std::string& text)
{
    return std::any_of(std::begin(kWebSchemes), std::end(kWebSchemes),
                       [&](const char* pszScheme)
                       {
                           const size_t nLength = std::char_traits<char>::length(pszScheme);
                           // The text must go on after the colon: a bare "http:" has 5 characters
                           // and is refused, while "HTTP:x" passes.
                           return text.size() > nLength &&
                                  ::strncasecmp(text.c_str(), pszScheme, nLength) == 0;
                       });
}

// Control characters would not show in the tip, so the user could not see
// what is opened.
bool IsVisibleText(const std::string& text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c)
                        {
                            // Where char is signed, a UTF-8 byte such as 0xC3 would be negative
                            // and wrongly count as below 0x20.
                            const auto byte = static_cast<unsigned char>(c);
                            return byte < 0x20 || byte == 0x7F;
                        });
}

} // namespace

bool IsWebLink(const std::string& text)
{
    return HasWebScheme(text) && IsVisibleText(text);
}

bool OpenWebLink(const std::string& link)
{
    if (!IsWebLink(link))
        return false;
    // The opener starts with default signal handling, whatever this
    // process blocks or catches.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The signal mask and the default set are applied only when these flags are present.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // argv takes pointers to writable characters, so both strings are copied.
    std::string opener = kOpener;
    std::string argument = link;
    char* argv[] = {opener.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int nError = posix_spawnp(&pid, kOpener, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns its error number instead of setting errno.
    if (nError != 0)
        return false;
    // Without a waitpid the ended opener would remain as a zombie. The pid is captured by value,
    // since this function may have returned by then.
    std::thread(
        [pid]
        {
            int nStatus = 0;
            while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return true;
}
