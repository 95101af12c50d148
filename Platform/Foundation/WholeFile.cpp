/*
 * Reads regular files whole under a size cap and replaces files in one step. readWholeFile checks
 * the opened descriptor's type and size with fstat, then hands the descriptor to readToEnd and
 * turns its system_error into a filesystem_error that carries the path. writeFileAtomically writes
 * a hidden temporary file beside the target, sets its mode, syncs and closes it, then renames it
 * over the target. It unlinks the temporary on each failure after creating it.
 */
#include "Platform/Foundation/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Platform/Foundation/ScopedDescriptor.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

// Builds the filesystem_error every failure here throws, with the path and an errno in the generic
// category.
[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

std::optional<std::string> readWholeFile(const fs::path& file, std::size_t maximumBytes) {
    // Non-blocking, so that opening a FIFO planted at the path does not wait for a writer.
    ScopedDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (descriptor.get() < 0) {
        // A missing file is the only open failure that is not an error: it yields nullopt.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        fail("cannot open file", file, errno);
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        fail("cannot examine file", file, errno);
    }
    // Tested on the open descriptor rather than the path, so the file examined is the file read.
    if (!S_ISREG(info.st_mode)) {
        fail("not a regular file", file, EINVAL);
    }
    // Rejects an oversized file before any byte is read. readToEnd repeats the check for a file
    // that grows after this point.
    if (static_cast<std::uintmax_t>(info.st_size) > maximumBytes) {
        fail("file too large", file, EFBIG);
    }
    try {
        return readToEnd(descriptor.get(), maximumBytes);
    } catch (const std::system_error& error) {
        // Rethrows with the path attached, keeping the "file too large" wording when the file grew
        // past the cap.
        fail(error.code().value() == EFBIG ? "file too large" : "cannot read file", file,
             error.code().value());
    }
}

std::string readToEnd(int descriptor, std::size_t maximumBytes) {
    // One byte more than allowed tells a file that grew since it was examined.
    std::string bytes(maximumBytes + 1, '\0');
    std::size_t total = 0;
    // Stops at end of file or when the buffer of maximumBytes + 1 is full. For example, with
    // maximumBytes 10, reaching 11 bytes ends the loop and throws EFBIG below.
    while (total < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot read file");
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    if (total > maximumBytes) {
        throw std::system_error(EFBIG, std::generic_category(), "file too large");
    }
    bytes.resize(total);
    return bytes;
}

void writeFileAtomically(const fs::path& file, std::string_view bytes, mode_t mode) {
    // The temporary sits in the target's directory, so the rename stays on one filesystem. For
    // example, /a/b.conf gives /a/.b.conf.XXXXXX, and mkostemp replaces the X's in place.
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("cannot create temporary file", pattern, errno);
    }
    const fs::path temporary = pattern;
    // Closes and unlinks the temporary before throwing, so a failed write leaves the target
    // untouched and no temporary behind.
    auto abandon = [&](const char* what, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(what, temporary, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns zero bytes would loop forever, so it is reported as EIO.
        if (result <= 0) {
            abandon("cannot write file", result < 0 ? errno : EIO);
        }
        written += static_cast<std::size_t>(result);
    }
    // mkostemp creates the file 0600; anything else is set explicitly, whatever the umask.
    if (mode != 0600 && ::fchmod(fd, mode) != 0) {
        abandon("cannot set file permissions", errno);
    }
    // The data reaches the disk before the new name can point at it.
    if (::fsync(fd) != 0) {
        abandon("cannot write file", errno);
    }
    // The descriptor counts as closed whatever close reports, so only the temporary is unlinked
    // here, without going through abandon.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write file", temporary, error);
    }
    // rename replaces a symbolic link at the path itself, never the file it points to.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace file", file, error);
    }
}

}  // namespace platform::foundation
