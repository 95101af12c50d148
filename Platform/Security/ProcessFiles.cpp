/*
 * Builds /proc paths and reads a small file whole into a string, with a size cap. The read loop
 * retries interrupted reads and refuses an oversized file outright instead of returning its first
 * part.
 */
#include "Platform/Security/ProcessFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform::security {

std::string procPath(pid_t pid, const char* leaf) {
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer{};
    bool ok = true;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // The size test comes before the append, so a file of exactly the cap is accepted, but one
        // byte more throws away everything already read.
        if (got < 0 || text.size() + static_cast<std::size_t>(got) > maximumProcessFileBytes) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return text;
}

}  // namespace platform::security
