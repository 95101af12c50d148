#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/Security/CodeSignature.h"

namespace platform::security {

// The hardened-runtime and library-validation bits of a signature's flags.
inline constexpr std::uint32_t codeFlagRuntime = 0x10000;
inline constexpr std::uint32_t codeFlagLibraryValidation = 0x2000;
// The entitlement that lets a hardened program load code that is not the system's or its own.
inline constexpr const char* disableLibraryValidationEntitlement =
    "com.apple.security.cs.disable-library-validation";

// The group the bundle's executables are set-group-ID to (owner root, mode 2755) and that no
// user belongs to. The kernel makes it a process's effective group only through an exec of such
// a file that no tracer watched and that no_new_privs did not strip; the same exec puts the
// loader in its secure mode (no LD_PRELOAD, LD_LIBRARY_PATH or LD_AUDIT) and keeps the process
// non-dumpable from its first instruction, and with its groups differing no process of its user
// may trace it. So a process holding that group ran the file from its start, untouched.
inline constexpr const char* hardenedRuntimeGroupName = "hardened-runtime";

// The group's id when asked; absent when the system has no such group.
using HardenedRuntimeGroupLookup = std::function<std::optional<gid_t>()>;
// Looks hardenedRuntimeGroupName up now, in the system's group database.
std::optional<gid_t> lookUpHardenedRuntimeGroup();

// What a signature asks of the process that runs it.
struct ProcessRequirements {
    // Sealed (untraced, non-dumpable), started without a setting that injects code and, for a
    // process that is not root's, started from the genuine image as above.
    bool hardenedRuntime = false;
    // No code but root's mapped executable: every executable mapping of a file is of a file
    // owned by root and writable by nobody else (the system's libraries, the bundle).
    bool libraryValidation = false;
};

// The library-validation flag asks for library validation, and so does the runtime flag unless
// the entitlements hold the disabling entitlement as true.
ProcessRequirements processRequirements(const CodeSignature& signature);

// Whether the process meets the requirements now; unreadable facts refuse. imageFd is the image
// the process runs, opened through /proc/<pid>/exe when it was pinned. A process whose real and
// effective user are both root is root's own: it need not be set-group-ID. The caller checks
// afterwards that the process is still the pinned one.
bool processMeetsRequirements(pid_t pid, int imageFd, const ProcessRequirements& requirements,
                              const HardenedRuntimeGroupLookup& group);

}  // namespace platform::security
