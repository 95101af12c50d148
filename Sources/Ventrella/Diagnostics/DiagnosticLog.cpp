/*
 * Implements DiagnosticLog's record path and report path. record stamps the time on the caller's
 * thread and queues a task on the serial queue. That task cuts each field with the sanitizer,
 * turns the record into one JSON line and appends it to the active file, rotating that file into
 * the backup when the line would pass the size limit. writeReport runs on the same queue, so it
 * sees every record queued before it; it reads the backup and then the active file and renames a
 * finished temporary over the destination. drain stops new records under the mutex and waits for a
 * marker task; on timeout the abandoned flag makes queued tasks skip their write.
 */
#include "Ventrella/Diagnostics/DiagnosticLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/HomeDirectory.h"
#include "Platform/Foundation/ScopedDescriptor.h"
#include "Platform/Foundation/UnicodeText.h"
#include "Ventrella/Core/L10n.h"
#include "Ventrella/Diagnostics/DiagnosticReportError.h"
#include "VentrellaSecurity/ClientAuthorizationAuditEntry.h"

namespace ventrella::diagnostics {

namespace fs = std::filesystem;
using platform::foundation::ScopedDescriptor;

namespace {

// Per-field caps, in Unicode scalars, handed to the sanitizer; kMetadataPairs is instead the
// number of metadata pairs kept.
constexpr std::size_t kEventScalars = 80;
constexpr std::size_t kMessageScalars = 512;
constexpr std::size_t kMetadataPairs = 20;
constexpr std::size_t kMetadataKeyScalars = 80;
constexpr std::size_t kMetadataValueScalars = 256;
constexpr std::size_t kHeaderKeyScalars = 80;
constexpr std::size_t kHeaderValueScalars = 1024;

// write may take fewer bytes than asked, so it loops over the rest. EINTR retries, while an error
// or a zero count returns false so that the loop cannot spin.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Creates the folder and any missing parents, each 0700 whatever the umask.
bool makeDirectory(const fs::path& directory) {
    struct stat info {};
    // stat follows links, so a link to an existing folder counts as the folder; any other kind of
    // entry at the path fails.
    if (::stat(directory.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    const fs::path parent = directory.parent_path();
    // Parents come first, recursively; the check on the parent stops at the root, whose parent is
    // itself.
    if (!parent.empty() && parent != directory && !makeDirectory(parent)) {
        return false;
    }
    if (::mkdir(directory.c_str(), 0700) != 0) {
        // Another creator may win the race: EEXIST still succeeds when what now exists there is a
        // folder.
        return errno == EEXIST && ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return ::chmod(directory.c_str(), 0700) == 0;
}

bool isPresent(const fs::path& file) {
    struct stat info {};
    // lstat, so even a dangling link counts as present and is unlinked before rotation.
    return ::lstat(file.c_str(), &info) == 0;
}

bool isOtherThanRegularFile(const fs::path& file) {
    struct stat info {};
    // False both for a regular file and when nothing at the path can be lstat'ed.
    return ::lstat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Opens the active file for appending, creating it 0600 when it is missing. Never follows a
// link nor waits on a FIFO: anything but a regular file at its place is removed (not what it
// points to) and a fresh file starts.
ScopedDescriptor openForAppend(const fs::path& file) {
    // O_NONBLOCK keeps the open from blocking on a FIFO with no reader, and O_NOFOLLOW makes it
    // fail with ELOOP on a link.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    ScopedDescriptor existing(::open(file.c_str(), flags));
    const bool missing = existing.get() < 0 && errno == ENOENT;
    if (existing.get() >= 0) {
        struct stat info {};
        if (::fstat(existing.get(), &info) != 0) {
            return ScopedDescriptor(-1);
        }
        if (S_ISREG(info.st_mode)) {
            return existing;
        }
        // Closes the non-regular file, such as a FIFO opened without waiting, before it is
        // unlinked below.
        existing.reset();
    }
    // A failed open other than ENOENT removes the entry only when it is not a regular file. A
    // regular file that could not be opened, for instance for lack of permission, gives up instead
    // of being replaced.
    if (!missing && (!isOtherThanRegularFile(file) || ::unlink(file.c_str()) != 0)) {
        return ScopedDescriptor(-1);
    }
    // O_EXCL makes the create fail, rather than open it, if something reappeared at the path since
    // the unlink.
    ScopedDescriptor created(::open(file.c_str(), flags | O_CREAT | O_EXCL, 0600));
    if (created.get() >= 0 && ::fchmod(created.get(), 0600) != 0) {
        return ScopedDescriptor(-1);
    }
    return created;
}

// The file's text, or nothing when it does not exist or is neither a regular file nor a folder
// (a link is never followed, a FIFO never waited on); a folder cannot be read.
// Of a file longer than `maximumBytes`, its newest whole lines within that many bytes, after a
// line that says how much was left out. Throws when it exists but cannot be read as UTF-8 text.
std::string readLogText(const fs::path& file, std::int64_t maximumBytes) {
    ScopedDescriptor descriptor(
        ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (descriptor.get() < 0) {
        // Nothing usable at the path: absent, a path part that is not a folder, a link (ELOOP
        // under O_NOFOLLOW) or a FIFO with no writer (ENXIO).
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENXIO) {
            return {};
        }
        throw DiagnosticReportError(DiagnosticReportError::Reason::logUnreadable, file);
    }
    struct stat info {};
    // Opening a folder read-only succeeds, so it is caught here and treated as unreadable.
    if (::fstat(descriptor.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        throw DiagnosticReportError(DiagnosticReportError::Reason::logUnreadable, file);
    }
    if (!S_ISREG(info.st_mode)) {
        return {};
    }
    const std::int64_t size = info.st_size;
    // Example: a size of 5000 with maximumBytes 2048 gives skipped 2952, so the last 2048 bytes
    // are read from offset 2952.
    const std::int64_t skipped = std::max<std::int64_t>(size - maximumBytes, 0);
    std::string text(static_cast<std::size_t>(size - skipped), '\0');
    std::size_t total = 0;
    // pread at an explicit offset. An early end, for a file that shrank meanwhile, stops the loop,
    // and resize keeps only what arrived.
    while (total < text.size()) {
        const ssize_t count =
            ::pread(descriptor.get(), text.data() + total, text.size() - total,
                    static_cast<off_t>(skipped + static_cast<std::int64_t>(total)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw DiagnosticReportError(DiagnosticReportError::Reason::logUnreadable, file);
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    text.resize(total);
    if (skipped > 0) {
        // From the first whole line on.
        const auto end = text.find('\n');
        // Continuing the example, a first newline at index 99 gives cut 100, and the notice says
        // the first 3052 of 5000 bytes were left out. With no newline, the whole tail goes.
        const std::size_t cut = end == std::string::npos ? text.size() : end + 1;
        text.erase(0, cut);
        text.insert(0, "--- " + file.filename().string() + ": the first " +
                           std::to_string(skipped + static_cast<std::int64_t>(cut)) + " of " +
                           std::to_string(size) + " bytes left out ---\n");
    }
    // When bytes were skipped, this check comes after the cut, so a character split at the read
    // offset falls into the discarded partial line.
    if (!platform::foundation::isValidUTF8(text)) {
        throw DiagnosticReportError(DiagnosticReportError::Reason::logNotText, file);
    }
    return text;
}

// The report's permissions: 0644, or no wider than those of the file it replaces.
mode_t reportMode(const fs::path& destination) {
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // stat follows a link. The mask keeps only the old bits that are also in 0644, so a 0600
        // file stays 0600.
        return info.st_mode & 0644;
    }
    return 0644;
}

// Written beside the destination and renamed over it, so that no partial report is ever seen.
void writeAtomically(const fs::path& destination, std::string_view text) {
    const auto fail = [&] {
        return DiagnosticReportError(DiagnosticReportError::Reason::reportUnwritable, destination);
    };
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    // The temporary is hidden by its leading dot and sits in the destination's folder, so rename
    // moves it within that folder. mkostemp replaces the six X's.
    std::string pattern = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    ScopedDescriptor descriptor(::mkostemp(pattern.data(), O_CLOEXEC));
    if (descriptor.get() < 0) {
        throw fail();
    }
    // A failed write skips fchmod and fsync. The mode is set before the rename, so the report
    // never appears with the temporary's mode.
    const bool written = writeAll(descriptor.get(), text) &&
                         ::fchmod(descriptor.get(), reportMode(destination)) == 0 &&
                         ::fsync(descriptor.get()) == 0;
    // release hands the descriptor over so the scoped owner does not close it twice; close's
    // result counts, since it can report a write error.
    const bool closed = ::close(descriptor.release()) == 0;
    if (!written || !closed || ::rename(pattern.c_str(), destination.c_str()) != 0) {
        ::unlink(pattern.c_str());
        throw fail();
    }
}

}  // namespace

// activeFile_ and backupFile_ are built from directory_, which is declared before them and so is
// already set.
DiagnosticLog::DiagnosticLog(fs::path directory, std::int64_t maximumFileBytes, Clock now,
                             std::string homeDirectory, TextLookup lookup)
    : directory_(std::move(directory)),
      activeFile_(directory_ / activeFileName),
      backupFile_(directory_ / backupFileName),
      fileSizeLimit_(std::max(maximumFileBytes, smallestFileSizeLimit)),
      now_(std::move(now)),
      sanitize_(homeDirectory),
      lookup_(std::move(lookup)),
      queue_(std::string(queueLabel)) {}

DiagnosticLog::~DiagnosticLog() = default;

DiagnosticLog& DiagnosticLog::shared() {
    // Never destroyed: records may still arrive while the process ends.
    static DiagnosticLog* const log = new DiagnosticLog(
        fs::path(userHomeDirectory()) / "Library/Logs/Ventrella", sharedMaximumFileBytes,
        &std::chrono::system_clock::now, userHomeDirectory(),
        [](const std::string& text) { return core::L10n::string(text); });
    return *log;
}

std::string DiagnosticLog::userHomeDirectory() {
    try {
        // When the home lookup throws, "/" is used, which would put the shared log under
        // "/Library/Logs/Ventrella".
        return platform::foundation::homeDirectory().string();
    } catch (const std::runtime_error&) {
        return "/";
    }
}

void DiagnosticLog::record(DiagnosticLevel level, const std::string& event,
                           const std::string& message, const DiagnosticMetadata& metadata) {
    // Taken before queuing, so a record keeps the moment it was made even when it is written late.
    const auto timestamp = now_();
    // Strings and metadata are copied into the task, since the caller's references may be gone
    // when it runs. abandoned_ is read when the task runs, so a drain timeout also drops tasks
    // already queued.
    auto work = [this, timestamp, level, event, message, metadata] {
        if (!abandoned_.load()) {
            append(sanitized(timestamp, level, event, message, metadata));
        }
    };
    // Submitting under gate_ means a record is either queued before drain's marker task or
    // dropped; none lands after it.
    std::lock_guard lock(gate_);
    if (!closed_) {
        queue_.async(std::move(work));
    }
}

DiagnosticRecord DiagnosticLog::sanitized(std::chrono::system_clock::time_point timestamp,
                                          DiagnosticLevel level, std::string_view event,
                                          std::string_view message,
                                          const DiagnosticMetadata& metadata) const {
    DiagnosticRecord record{
        timestamp, level, sanitize_(event, kEventScalars), sanitize_(message, kMessageScalars), {}};
    // By original key; a later pair wins where two keys coincide once cut.
    std::size_t kept = 0;
    for (const auto& [key, value] : metadata) {
        // kept counts pairs visited, so only the first 20 in the metadata's iteration order are
        // taken.
        if (kept++ == kMetadataPairs) {
            break;
        }
        record.metadata.insert_or_assign(sanitize_(key, kMetadataKeyScalars),
                                         sanitize_(value, kMetadataValueScalars));
    }
    return record;
}

std::string DiagnosticLog::lineFor(const DiagnosticRecord& record) const {
    const auto line = record.jsonLine();
    // jsonLine yields nothing for a record it cannot serialize, and the empty string makes append
    // drop it.
    if (!line) {
        return {};
    }
    if (static_cast<std::int64_t>(line->size()) <= fileSizeLimit_) {
        return *line;
    }
    // The replacement keeps only the timestamp and the original event name, already cut to 80
    // scalars.
    const DiagnosticRecord replacement{record.timestamp,
                                       DiagnosticLevel::warning,
                                       "diagnostics.record_too_large",
                                       "Oversized diagnostic event dropped.",
                                       {{"original_event", record.event}}};
    return replacement.jsonLine().value_or(std::string());
}

bool DiagnosticLog::append(const DiagnosticRecord& record) const {
    const std::string line = lineFor(record);
    // The folder is checked on every append, so a folder removed meanwhile is made again by the
    // next record.
    if (line.empty() || !makeDirectory(directory_)) {
        return false;
    }
    {
        // The inner scope closes this descriptor before the active file is renamed below.
        const ScopedDescriptor descriptor = openForAppend(activeFile_);
        if (descriptor.get() < 0) {
            return false;
        }
        // A size that cannot be read counts as 0: the line is appended without rotating.
        struct stat info {};
        const std::int64_t size =
            ::fstat(descriptor.get(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
        // Example: with limit 1024, a 900-byte file and a 200-byte line give 1100, which is over
        // the limit, so the file rotates. An empty file takes any line.
        if (size < 1 || size + static_cast<std::int64_t>(line.size()) <= fileSizeLimit_) {
            return writeAll(descriptor.get(), line);
        }
    }
    // Only one generation is kept: the old backup goes, then the active file becomes the backup. A
    // failure at any step drops the record.
    if (isPresent(backupFile_) && ::unlink(backupFile_.c_str()) != 0) {
        return false;
    }
    if (::rename(activeFile_.c_str(), backupFile_.c_str()) != 0) {
        return false;
    }
    const ScopedDescriptor descriptor = openForAppend(activeFile_);
    return descriptor.get() >= 0 && writeAll(descriptor.get(), line);
}

std::string DiagnosticLog::reportText(const std::map<std::string, std::string>& header) const {
    // Only the title and the empty-log text pass through lookup_; header keys and log lines are
    // not translated.
    std::string text = lookup_("Ventrella Diagnostic Report");
    text.append("\ngenerated_at: ");
    // A time that cannot be formatted leaves the value empty.
    text.append(security::iso8601String(now_()).value_or(std::string()));
    text.push_back('\n');
    bool first = true;
    // std::map orders the header lines by key. Lines are joined by newlines, and the last one's
    // newline comes from the section marker below.
    for (const auto& [key, value] : header) {
        if (!first) {
            text.push_back('\n');
        }
        first = false;
        text.append(sanitize_(key, kHeaderKeyScalars));
        text.append(": ");
        text.append(sanitize_(value, kHeaderValueScalars));
    }
    text.append("\n\n--- event_log_jsonl (oldest -> newest) ---\n");
    // Each file as much as the log keeps in it, and as much again for a file grown by others.
    const std::int64_t bound = 2 * fileSizeLimit_;
    // Backup first, then active, gives oldest to newest; an exception from either read propagates
    // to the caller.
    const std::string events = readLogText(backupFile_, bound) + readLogText(activeFile_, bound);
    if (events.empty()) {
        text.append(lookup_("No recorded events."));
        text.push_back('\n');
    } else {
        text.append(events);
    }
    return text;
}

void DiagnosticLog::writeReport(const fs::path& destination,
                                const std::map<std::string, std::string>& header) {
    // sync runs the work on the queue after every queued record and blocks the caller until it has
    // finished.
    queue_.sync([&] { writeAtomically(destination, reportText(header)); });
}

bool DiagnosticLog::drain(double timeoutSeconds) {
    {
        std::lock_guard lock(gate_);
        // From here on, record drops new records, so the marker queued below is the last task.
        closed_ = true;
    }
    // The shared_ptr keeps the promise alive for the marker task even after drain has returned on
    // timeout.
    auto written = std::make_shared<std::promise<void>>();
    auto done = written->get_future();
    queue_.async([written] { written->set_value(); });
    // A negative timeout is clamped to 0, which only checks whether the queue has already emptied.
    const auto bound = std::chrono::duration<double>(std::max(timeoutSeconds, 0.0));
    if (done.wait_for(bound) == std::future_status::ready) {
        return true;
    }
    // Queued records not yet begun skip their write; one already appending finishes.
    abandoned_.store(true);
    return false;
}

}  // namespace ventrella::diagnostics
