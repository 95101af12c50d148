#include "Platform/VirtualMac/RootOnlyFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "Platform/Foundation/WholeFile.h"

namespace virtualmac {

namespace fs = std::filesystem;
using platform::foundation::ScopedDescriptor;

namespace {

// What a folder on the way must be.
enum class FolderRule {
    passed,         // merely a folder
    rootsOrSticky,  // root's, and writable by others only when sticky
    rootsAlone,     // root's and writable by root alone
};

bool isRoots(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

std::optional<std::string> ownershipProblem(const struct stat& info, FolderRule rule) {
    if (rule == FolderRule::passed) {
        return std::nullopt;
    }
    if (!isRoots(info)) {
        return "is not owned by root";
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !(rule == FolderRule::rootsOrSticky && (info.st_mode & S_ISVTX) != 0)) {
        return "is writable by others than root";
    }
    return std::nullopt;
}

// Names what failed: the file asked for is "it", anything on its way is named by its path.
class Walk {
  public:
    explicit Walk(fs::path target) : target_(std::move(target)) {}

    [[noreturn]] void fail(int code, const fs::path& at, const std::string& problem) const {
        throw RootOnlyFileError(code,
                                (at == target_ ? std::string("it") : at.string()) + " " + problem);
    }

    // The names of a path, refusing "." and ".." (an empty name, from a doubled or trailing
    // slash, is skipped); `shown` is what a refusal calls it.
    std::vector<std::string> names(const fs::path& path, const fs::path& shown) const {
        std::vector<std::string> found;
        for (const auto& part : path.relative_path()) {
            const std::string name = part.string();
            if (name == "." || name == "..") {
                fail(EINVAL, shown, "names \"" + name + "\" on its way");
            }
            if (!name.empty()) {
                found.push_back(name);
            }
        }
        return found;
    }

    // Opens `name` in `folder` as a folder (without reading it) and checks it by its descriptor.
    ScopedDescriptor folder(int parent, const std::string& name, const fs::path& at,
                            FolderRule rule) const {
        ScopedDescriptor opened(
            ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | O_DIRECTORY));
        struct stat info {};
        if (opened.get() < 0 && errno == ENOTDIR &&
            ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            fail(ELOOP, at, "is a symbolic link");
        }
        check(opened, at, info);
        if (const auto problem = ownershipProblem(info, rule)) {
            fail(EPERM, at, *problem);
        }
        return opened;
    }

    ScopedDescriptor file(int parent, const std::string& name, const fs::path& at) const {
        // Not blocking: a FIFO would stall the open.
        ScopedDescriptor opened(
            ::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (opened.get() < 0 && errno == ELOOP) {
            fail(ELOOP, at, "is a symbolic link");
        }
        check(opened, at, info);
        if (!S_ISREG(info.st_mode)) {
            fail(EPERM, at, "is not a regular file");
        }
        if (const auto problem = ownershipProblem(info, FolderRule::rootsAlone)) {
            fail(EPERM, at, *problem);
        }
        // Another name could lie where others may change it, or be taken for another file.
        if (info.st_nlink != 1) {
            fail(EPERM, at, "has more than one name");
        }
        return opened;
    }

  private:
    void check(const ScopedDescriptor& opened, const fs::path& at, struct stat& info) const {
        if (opened.get() < 0) {
            const int error = errno;
            fail(error, at, error == ENOENT ? "does not exist" : std::strerror(error));
        }
        if (::fstat(opened.get(), &info) != 0) {
            fail(errno, at, std::strerror(errno));
        }
    }

    fs::path target_;
};

// Opens the absolute folder from "/": the folders above it by `above`, the folder itself root's
// alone.
ScopedDescriptor openFromTop(const fs::path& folder, const Walk& walk, FolderRule above) {
    if (!folder.is_absolute()) {
        walk.fail(EINVAL, folder, "is not an absolute path");
    }
    const auto names = walk.names(folder, folder);
    fs::path at = "/";
    std::optional<ScopedDescriptor> current;
    current.emplace(walk.folder(AT_FDCWD, "/", at, names.empty() ? FolderRule::rootsAlone : above));
    for (std::size_t index = 0; index < names.size(); ++index) {
        at /= names[index];
        current.emplace(walk.folder(current->get(), names[index], at,
                                    index + 1 == names.size() ? FolderRule::rootsAlone : above));
    }
    return std::move(*current);
}

}  // namespace

// A folder is named by its path: the file asked for lies beneath it.
RootOnlyFolder RootOnlyFolder::machineRoot(const fs::path& root) {
    const fs::path path = root.lexically_normal();
    return RootOnlyFolder(openFromTop(path, Walk({}), FolderRule::rootsOrSticky), path);
}

RootOnlyFolder RootOnlyFolder::bundle(const fs::path& bundle) {
    return RootOnlyFolder(openFromTop(bundle, Walk({}), FolderRule::passed), bundle);
}

ScopedDescriptor RootOnlyFolder::openFile(const fs::path& relative) const {
    const fs::path target = path_ / relative;
    const Walk walk(target);
    const auto names = walk.names(relative, target);
    if (names.empty()) {
        walk.fail(EINVAL, target, "names no file");
    }
    fs::path at = path_;
    std::optional<ScopedDescriptor> folder;
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        at /= names[index];
        folder.emplace(walk.folder(folder ? folder->get() : descriptor_.get(), names[index], at,
                                   FolderRule::rootsAlone));
    }
    return walk.file(folder ? folder->get() : descriptor_.get(), names.back(), target);
}

ScopedDescriptor openRootOnlyFileUnder(const fs::path& root, const fs::path& file) {
    const fs::path machine = root.lexically_normal();
    const fs::path normal = file.lexically_normal();
    const fs::path relative = normal.lexically_relative(machine);
    if (!file.is_absolute() || relative.empty() || *relative.begin() == "..") {
        throw RootOnlyFileError(EPERM, "it is not under the machine's root");
    }
    return RootOnlyFolder::machineRoot(machine).openFile(relative);
}

std::string readRootOnlyFile(const ScopedDescriptor& file, std::size_t maximumBytes) {
    try {
        return platform::foundation::readToEnd(file.get(), maximumBytes);
    } catch (const std::system_error& error) {
        const int code = error.code().value();
        throw RootOnlyFileError(
            code, code == EFBIG ? std::string("it is too large")
                                : std::string("it cannot be read: ") + std::strerror(code));
    }
}

}  // namespace virtualmac
