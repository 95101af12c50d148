#pragma once

#include <filesystem>
#include <string>

namespace ventrella::testsupport {

// Lays a program out as the bundle's programs are (scripts/install-simulated-app): a copy named
// `name` in `folder`, owned by root, set-group-ID to the group hardened-runtime, mode 2755, so
// that a user who runs it untouched is served. The folder must be root's and open to the user.
// Throws std::runtime_error when the group is missing (scripts/setup creates it) and
// std::system_error or std::filesystem::filesystem_error when the copy cannot be made.
std::filesystem::path installHardenedCopy(const std::filesystem::path& program,
                                          const std::filesystem::path& folder,
                                          const std::string& name);

}  // namespace ventrella::testsupport
