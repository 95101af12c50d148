#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace platform::security {

// The most that is read of one file under /proc (or of a small file elsewhere): a larger one is
// refused rather than read on.
inline constexpr std::size_t maximumProcessFileBytes = 4 * 1024 * 1024;

// "/proc/<pid>/<leaf>".
std::string procPath(pid_t pid, const char* leaf);

// Reads a small file completely, without blocking on a FIFO; absent when it cannot be opened or
// read, or holds more than maximumProcessFileBytes.
std::optional<std::string> readSmallFile(const std::string& path);

}  // namespace platform::security
