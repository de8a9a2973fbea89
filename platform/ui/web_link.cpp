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

// The code point of the UTF-8 sequence at text[at] and its length; length 0
// for bytes that are no valid sequence (overlong, surrogate, past U+10FFFF,
// cut short).
struct CodePoint
{
    char32_t value;
    size_t length;
};

CodePoint DecodeUtf8(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return {0, 0};
    if (text.size() - at < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i)
    {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0, 0};
    return {value, length};
}

bool IsHiddenCodePoint(char32_t value)
{
    const struct
    {
        char32_t first;
        char32_t last;
    } kHidden[] = {{0x80, 0x9F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF}};
    return std::any_of(std::begin(kHidden), std::end(kHidden),
                       [&](const auto& range) { return value >= range.first && value <= range.last; });
}

} // namespace

bool HasHiddenCharacters(std::string_view text)
{
    for (size_t at = 0; at < text.size();)
    {
        const CodePoint point = DecodeUtf8(text, at);
        if (point.length == 0 || IsHiddenCodePoint(point.value))
            return true;
        at += point.length;
    }
    return false;
}

bool IsWebLink(const std::string& text)
{
    return HasWebScheme(text) && IsVisibleText(text) && !HasHiddenCharacters(text);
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
