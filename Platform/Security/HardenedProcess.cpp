#include "Platform/Security/HardenedProcess.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Security/ProcessFiles.h"

namespace platform::security {
namespace {

// The value of a "Name:" line of /proc/<pid>/status, up to the end of the line.
std::optional<std::string_view> statusField(std::string_view status, std::string_view name) {
    const std::string needle = "\n" + std::string(name) + ":";
    const auto at = status.find(needle);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = status.substr(at + needle.size());
    return value.substr(0, std::min(value.find('\n'), value.size()));
}

// Decimal numbers separated by blanks or tabs; absent when anything else is there.
std::optional<std::vector<unsigned long>> numbers(std::string_view text) {
    std::vector<unsigned long> result;
    while (true) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (text.empty())
            return result;
        unsigned long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data() ||
            (end != text.data() + text.size() && *end != ' ' && *end != '\t'))
            return std::nullopt;
        result.push_back(value);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
}

// Real, effective, saved and file-system ids of a "Uid:" or "Gid:" line.
std::optional<std::vector<unsigned long>> identities(std::string_view status,
                                                     std::string_view name) {
    const auto field = statusField(status, name);
    if (!field)
        return std::nullopt;
    auto ids = numbers(*field);
    if (!ids || ids->size() != 4)
        return std::nullopt;
    return ids;
}

bool isUntraced(std::string_view status) {
    const auto tracer = statusField(status, "TracerPid");
    const auto pid = tracer ? numbers(*tracer) : std::nullopt;
    return pid && pid->size() == 1 && pid->front() == 0;
}

// The kernel hands the files of a non-dumpable process to root. For a process whose effective
// user is root the two cannot be told apart, and the flag holds no root debugger off either.
bool isNonDumpable(pid_t pid, unsigned long effectiveUser) {
    if (effectiveUser == 0)
        return true;
    struct stat info {};
    return ::stat(procPath(pid, "environ").c_str(), &info) == 0 && info.st_uid == 0;
}

// Started from the genuine image by an exec that gave it the group: the group is its effective
// one but neither its real one nor one of its own, and the image it runs is root's,
// set-group-ID to that group and writable by root alone.
bool wasLaunchedSetGroupID(std::string_view status, int imageFd, gid_t group) {
    const auto gids = identities(status, "Gid");
    const auto groupsField = statusField(status, "Groups");
    const auto groups = groupsField ? numbers(*groupsField) : std::nullopt;
    if (!gids || !groups || (*gids)[1] != group || (*gids)[0] == group ||
        std::find(groups->begin(), groups->end(), group) != groups->end())
        return false;
    struct stat image {};
    return ::fstat(imageFd, &image) == 0 && S_ISREG(image.st_mode) && image.st_uid == 0 &&
           image.st_gid == group && (image.st_mode & S_ISGID) != 0 &&
           (image.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Loader and plugin settings that inject or redirect code into the process. A process whose
// loader ran in secure mode ignored the loader's; the environment block is what the process
// may rewrite, so this is a second line only.
constexpr std::string_view injectingVariables[] = {
    "LD_PRELOAD=",       "LD_AUDIT=",        "LD_LIBRARY_PATH=",
    "GCONV_PATH=",       "QT_PLUGIN_PATH=",  "QT_QPA_PLATFORM_PLUGIN_PATH=",
    "QML2_IMPORT_PATH=", "QML_IMPORT_PATH=",
};

bool environmentIsClean(pid_t pid) {
    const auto environment = readSmallFile(procPath(pid, "environ"));
    if (!environment)
        return false;
    std::string_view entries(*environment);
    while (!entries.empty()) {
        const auto end = std::min(entries.find('\0'), entries.size());
        const std::string_view entry = entries.substr(0, end);
        for (const std::string_view name : injectingVariables) {
            if (entry.substr(0, name.size()) == name)
                return false;
        }
        entries.remove_prefix(std::min(end + 1, entries.size()));
    }
    return true;
}

// The first fields of a line of /proc/<pid>/maps: address range, permissions, offset, device
// and inode (the path, when there is one, follows).
struct Mapping {
    std::string_view range;
    std::string_view permissions;
    std::string_view device;
    std::string_view inode;
};

std::optional<Mapping> mappingOf(std::string_view line) {
    std::string_view fields[5];
    for (auto& field : fields) {
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        const auto end = std::min(line.find(' '), line.size());
        field = line.substr(0, end);
        line.remove_prefix(end);
        if (field.empty())
            return std::nullopt;
    }
    // The range names an entry of map_files: hexadecimal digits and one dash, nothing else.
    if (fields[0].find_first_not_of("0123456789abcdef-") != std::string_view::npos ||
        fields[1].size() != 4)
        return std::nullopt;
    return Mapping{fields[0], fields[1], fields[3], fields[4]};
}

// Every executable mapping of a file is of a file that root alone can change, judged by the
// very file mapped (through map_files, not its path). Anonymous executable code (what a JIT
// compiler of a system library writes) and the kernel's own pages carry no file: only code
// already running in the process can make them.
bool onlyRootsCodeIsMapped(pid_t pid) {
    const auto maps = readSmallFile(procPath(pid, "maps"));
    if (!maps)
        return false;
    std::set<std::pair<std::string_view, std::string_view>> examined;
    std::string_view rest(*maps);
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const auto mapping = mappingOf(line);
        if (!mapping)
            return false;
        if (mapping->permissions[2] != 'x' ||
            (mapping->device == "00:00" && mapping->inode == "0") ||
            !examined.emplace(mapping->device, mapping->inode).second)
            continue;
        const std::string file = procPath(pid, "map_files/") + std::string(mapping->range);
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0 || info.st_uid != 0 ||
            (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
    }
    return true;
}

bool entitlementDisablesLibraryValidation(const std::string& entitlements) {
    if (entitlements.empty())
        return false;
    try {
        const Dictionary table = entitlementsFromPropertyList(entitlements);
        const auto found = table.find(disableLibraryValidationEntitlement);
        return found != table.end() && found->second.boolean() != nullptr &&
               *found->second.boolean();
    } catch (const SigningError&) {
        // Entitlements that do not read grant nothing.
        return false;
    }
}

}  // namespace

std::optional<gid_t> lookUpHardenedRuntimeGroup() {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    int error = 0;
    while ((error = ::getgrnam_r(hardenedRuntimeGroupName, &entry, buffer.data(), buffer.size(),
                                 &found)) == ERANGE &&
           buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr)
        return std::nullopt;
    return found->gr_gid;
}

ProcessRequirements processRequirements(const CodeSignature& signature) {
    ProcessRequirements requirements;
    requirements.hardenedRuntime = (signature.flags & codeFlagRuntime) != 0;
    requirements.libraryValidation =
        (signature.flags & codeFlagLibraryValidation) != 0 ||
        (requirements.hardenedRuntime &&
         !entitlementDisablesLibraryValidation(signature.entitlementsPropertyList));
    return requirements;
}

bool processMeetsRequirements(pid_t pid, int imageFd, const ProcessRequirements& requirements,
                              const HardenedRuntimeGroupLookup& group) {
    if (!requirements.hardenedRuntime && !requirements.libraryValidation)
        return true;
    if (requirements.hardenedRuntime) {
        const auto status = readSmallFile(procPath(pid, "status"));
        const auto uids = status ? identities(*status, "Uid") : std::nullopt;
        if (!uids || !isUntraced(*status) || !isNonDumpable(pid, (*uids)[1]))
            return false;
        const bool rootsOwn = (*uids)[0] == 0 && (*uids)[1] == 0;
        if (!rootsOwn) {
            const auto hardenedGroup = group ? group() : std::nullopt;
            if (!hardenedGroup || !wasLaunchedSetGroupID(*status, imageFd, *hardenedGroup))
                return false;
        }
        if (!environmentIsClean(pid))
            return false;
    }
    return !requirements.libraryValidation || onlyRootsCodeIsMapped(pid);
}

}  // namespace platform::security
