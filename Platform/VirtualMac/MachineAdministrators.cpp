/*
 * Answers whether a user may act as an administrator by reading the account and group databases
 * afresh on every call, so a membership change is seen on the next question. lookUp runs a
 * reentrant lookup with a growing buffer; findGroup feeds it getgrnam_r for the configured group,
 * and includes also feeds it getpwuid_r for the user's account. A user qualifies through the
 * group's id as primary group or through its member names.
 */
#include "Platform/VirtualMac/MachineAdministrators.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace virtualmac {

namespace {

// The account database's entries are small; a larger one is not looked at.
constexpr std::size_t kFirstBuffer = 16 * 1024;
// The buffer doubles from 16 KiB up to this bound: 16, 32, 64, 128, 256, 512 and 1024 KiB, seven
// tries at most.
constexpr std::size_t kLargestBuffer = 1024 * 1024;

// Calls a reentrant lookup with a buffer that grows (bounded) while it is too small. Whether an
// entry was found.
template <class Entry, class Lookup>
bool lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    for (std::size_t size = kFirstBuffer; size <= kLargestBuffer; size *= 2) {
        buffer.resize(size);
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error != ERANGE) {
            // Any error other than ERANGE ends the search. A return of 0 with a null result means
            // no such entry and also gives false.
            return error == 0 && found != nullptr;
        }
    }
    // Reached only when the lookup still reports ERANGE with a 1 MiB buffer.
    return false;
}

bool findGroup(const std::string& name, group& entry, std::vector<char>& buffer) {
    return lookUp(entry, buffer, [&](group* out, char* data, std::size_t size, group** found) {
        return ::getgrnam_r(name.c_str(), out, data, size, found);
    });
}

}  // namespace

bool MachineAdministrators::groupExists() const {
    struct group entry {};
    std::vector<char> buffer;
    return findGroup(group_, entry, buffer);
}

bool MachineAdministrators::includes(uid_t user) const {
    // Root and the machine's user are answered without the databases, so they count even when the
    // group does not exist.
    if (user == 0 || user == ::geteuid()) {
        return true;
    }
    passwd account{};
    std::vector<char> accountBuffer;
    struct group administrators {};
    std::vector<char> groupBuffer;
    if (!lookUp(account, accountBuffer,
                [&](passwd* out, char* data, std::size_t size, passwd** found) {
                    return ::getpwuid_r(user, out, data, size, found);
                }) ||
        !findGroup(group_, administrators, groupBuffer)) {
        // A uid without an account entry, or a missing group, means not an administrator.
        return false;
    }
    // The primary group counts as membership.
    if (account.pw_gid == administrators.gr_gid) {
        return true;
    }
    // gr_mem is a null-terminated list of names, compared with the account's login name.
    for (char** member = administrators.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (std::strcmp(*member, account.pw_name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace virtualmac
