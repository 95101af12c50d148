#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/Foundation/ScopedDescriptor.h"

namespace virtualmac {

// What the machine runs as root, and what it reads to decide that, must be what root alone can
// change: a regular file of root's (or of the user the machine runs as) that nobody else may
// write and that has no second name, in folders of root's that nobody else may write. Such a
// file is opened once, by walking its path one component at a time with openat, never following
// a link, and checking each descriptor as it is opened; whoever asked then uses that descriptor
// and never the path again. Only root can then make the path name another file.

// Why a file was not opened: `code` is ENOENT when something on the way does not exist, EPERM
// when someone other than root could change it, else the errno of what failed. The text names
// the culprit: "it …" for the file itself, else the folder's path.
class RootOnlyFileError : public std::runtime_error {
  public:
    RootOnlyFileError(int code, const std::string& reason)
        : std::runtime_error(reason), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// An open folder that root alone can change, reached without following a link.
class RootOnlyFolder {
  public:
    // The machine's root: every folder above it root's and writable by others only when sticky
    // (as /tmp, where nobody may move what is root's), the root itself root's alone.
    static RootOnlyFolder machineRoot(const std::filesystem::path& root);
    // An application bundle at an absolute path without "." or "..": the folders above it are
    // merely passed (whoever owns one can move the bundle, not change what lies in it), the
    // bundle itself must be root's alone.
    static RootOnlyFolder bundle(const std::filesystem::path& bundle);

    // The regular file at `relative` (plain names only) beneath this folder, through folders
    // root's alone, opened for reading, close-on-exec. Throws RootOnlyFileError.
    platform::foundation::ScopedDescriptor openFile(const std::filesystem::path& relative) const;

    const std::filesystem::path& path() const { return path_; }

  private:
    RootOnlyFolder(platform::foundation::ScopedDescriptor descriptor, std::filesystem::path path)
        : descriptor_(std::move(descriptor)), path_(std::move(path)) {}

    platform::foundation::ScopedDescriptor descriptor_;
    std::filesystem::path path_;
};

// The file at the absolute path `file` (lexically normalised first), which must lie under the
// machine's root, as machineRoot(root).openFile(…) opens it. Throws RootOnlyFileError.
platform::foundation::ScopedDescriptor openRootOnlyFileUnder(const std::filesystem::path& root,
                                                             const std::filesystem::path& file);

// Every byte of an opened file, refused beyond `maximumBytes` (also when it grew since it was
// checked). Throws RootOnlyFileError.
std::string readRootOnlyFile(const platform::foundation::ScopedDescriptor& file,
                             std::size_t maximumBytes);

}  // namespace virtualmac
