/*
 * Reads daemon property lists from <root>/Library/LaunchDaemons, checks each label and program
 * path, and keeps every daemon running on its own monitor thread. loadDaemonDefinitions calls
 * readDaemonPropertyList, which calls parseDaemonPropertyList, for each file. Each start overload
 * wraps definitions in Daemon records and hands them to add(), which starts one thread per daemon
 * running supervise(); that loop calls spawn() and waits for the child. Each daemon's pid, launch
 * count and unloading flag, along with stopping_, are guarded by mutex_, and every change is
 * announced on changed_. stop() and unload() wait on changed_ for a grace period before they send
 * SIGKILL.
 */
#include "Platform/VirtualMac/DaemonSupervisor.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <system_error>

#include "Platform/Foundation/BoundedPropertyList.h"
#include "Platform/Foundation/ScopedDescriptor.h"
#include "Platform/VirtualMac/MachineFiles.h"
#include "Platform/VirtualMac/ProcessSpawner.h"
#include "Platform/VirtualMac/RootOnlyFiles.h"

namespace virtualmac {

namespace fs = std::filesystem;
using platform::foundation::ScopedDescriptor;

namespace {

// Returns nullopt both for a missing node and for a node that is not a string, so callers treat an
// absent key and a wrongly typed one alike. The text is built from the pointer and the length the
// library reports, not from a terminator.
std::optional<std::string> stringValue(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return std::string(text, length);
}

// As on the Mac, ".." at the top of an absolute path stays at the top: the result lies under the
// root whatever the path says.
fs::path resolveUnder(const fs::path& root, const std::string& macPath) {
    // Callers pass only absolute Mac paths. Example: root "/m" and "/../etc/x" normalise to
    // "/etc/x", whose relative part "etc/x" gives "/m/etc/x".
    return root / fs::path(macPath).lexically_normal().relative_path();
}

// launchd starts a daemon with little more than a search path.
std::vector<std::string> daemonEnvironment(const fs::path& root) {
    return {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "VIRTUAL_MAC_ROOT=" + root.string()};
}

// A failed or short write is ignored: a line that cannot be logged is simply lost. The "(void)!"
// only silences the unused-result warning.
void appendLine(int fd, const std::string& line) {
    (void)!::write(fd, line.data(), line.size());
}

}  // namespace

// Example: "com.example.d" passes; ".com", "com." and "a..b" fail the dot checks; "a/b" fails the
// character check. The ".." check plus the character set together keep "/" and ".." out of the log
// file name built from the label.
bool isDaemonLabel(std::string_view label) {
    if (label.empty() || label.size() > kMaximumDaemonLabelLength || label.front() == '.' ||
        label.back() == '.' || label.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '-' || character == '_' ||
               character == '.';
    });
}

DaemonDefinition parseDaemonPropertyList(std::string_view bytes, const fs::path& root,
                                         const std::string& name) {
    auto fail = [&](const std::string& problem) -> DaemonDefinitionError {
        return DaemonDefinitionError(name + ": " + problem);
    };
    // The size is checked before parsing, so oversized input never reaches the parser.
    if (bytes.size() > maximumDaemonPropertyListBytes) {
        throw fail("is too large");
    }
    // document owns the parsed tree; parsed and every node taken from it stay valid only while
    // document lives.
    const auto document = platform::foundation::parseBoundedPropertyList(bytes);
    const plist_t parsed = document.get();
    if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_DICT) {
        throw fail("is not a property list dictionary");
    }
    DaemonDefinition definition;
    auto label = stringValue(plist_dict_get_item(parsed, "Label"));
    if (!label || label->empty()) {
        throw fail("has no Label");
    }
    // isDaemonLabel also rejects an empty label; the earlier check exists only to give the clearer
    // "has no Label" message.
    if (!isDaemonLabel(*label)) {
        throw fail("has a Label that is not a reverse-DNS name");
    }
    definition.label = *label;
    // A ProgramArguments value that is not an array is ignored. An array containing a non-string
    // element is rejected as a whole.
    if (plist_t arguments = plist_dict_get_item(parsed, "ProgramArguments");
        arguments != nullptr && plist_get_node_type(arguments) == PLIST_ARRAY) {
        for (std::uint32_t i = 0; i < plist_array_get_size(arguments); ++i) {
            auto argument = stringValue(plist_array_get_item(arguments, i));
            if (!argument) {
                throw fail("has a ProgramArguments entry that is not a string");
            }
            definition.arguments.push_back(*argument);
        }
    }
    // Example: Program "/usr/bin/a" with ProgramArguments ["b", "-x"] gives ["/usr/bin/a", "-x"].
    // Program alone gives ["/usr/bin/a"].
    auto program = stringValue(plist_dict_get_item(parsed, "Program"));
    if (program) {
        // launchd runs Program and passes ProgramArguments (or just the program) as argv.
        if (definition.arguments.empty()) {
            definition.arguments.push_back(*program);
        }
        definition.arguments[0] = *program;
    }
    if (definition.arguments.empty()) {
        throw fail("has neither Program nor ProgramArguments");
    }
    // Only absolute paths reach resolveUnder. Only argv[0] is rewritten under the root; the
    // remaining arguments are passed through unchanged.
    if (!fs::path(definition.arguments[0]).is_absolute()) {
        throw fail("names a program that is not an absolute path");
    }
    definition.arguments[0] = resolveUnder(root, definition.arguments[0]).string();
    return definition;
}

DaemonDefinition readDaemonPropertyList(const fs::path& file, const fs::path& root) {
    std::string bytes;
    try {
        // The bytes come from the descriptor that passed the root-only check, and the read is
        // capped at the same limit the parser enforces.
        bytes = readRootOnlyFile(openRootOnlyFileUnder(root, file), maximumDaemonPropertyListBytes);
    } catch (const RootOnlyFileError& error) {
        throw DaemonDefinitionError(file.string() + ": " + error.what());
    }
    return parseDaemonPropertyList(bytes, root, file.string());
}

// A folder that cannot be opened leaves the error code set and yields no definitions. Sorting
// fixes the order in which daemons start. One unreadable file throws and aborts the whole load, so
// no daemon from the folder is started.
std::vector<DaemonDefinition> loadDaemonDefinitions(const fs::path& root) {
    const fs::path folder = root / "Library/LaunchDaemons";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".plist") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<DaemonDefinition> definitions;
    for (const auto& file : files) {
        definitions.push_back(readDaemonPropertyList(file, root));
    }
    return definitions;
}

DaemonSupervisor::DaemonSupervisor(Options options) : options_(std::move(options)) {}

// stop() joins every monitor thread before the members are destroyed; destroying a joinable
// std::thread would call std::terminate.
DaemonSupervisor::~DaemonSupervisor() {
    stop();
}

// Every file is read and checked before any daemon starts.
void DaemonSupervisor::start() {
    start(loadDaemonDefinitions(options_.root));
}

// These daemons carry no program file; spawn() opens each program by path on its first start.
void DaemonSupervisor::start(std::vector<DaemonDefinition> definitions) {
    std::vector<std::unique_ptr<Daemon>> daemons;
    for (auto& definition : definitions) {
        daemons.push_back(std::make_unique<Daemon>());
        daemons.back()->definition = std::move(definition);
    }
    add(std::move(daemons));
}

// The daemon is started from the descriptor it was given, so spawn() never reopens the path.
void DaemonSupervisor::start(DaemonDefinition definition, ProgramFile program) {
    std::vector<std::unique_ptr<Daemon>> daemons;
    daemons.push_back(std::make_unique<Daemon>());
    daemons.back()->definition = std::move(definition);
    daemons.back()->program = std::move(program);
    add(std::move(daemons));
}

// All daemons are validated before any thread starts, so one bad entry means none of them run. An
// empty list skips the root check. Resetting stopping_ lets the supervisor be started again after
// stop().
void DaemonSupervisor::add(std::vector<std::unique_ptr<Daemon>> daemons) {
    if (!daemons.empty() && ::geteuid() != 0) {
        throw std::runtime_error("daemons run as root: start the simulated Mac as root");
    }
    for (const auto& daemon : daemons) {
        if (!isDaemonLabel(daemon->definition.label) || daemon->definition.arguments.empty()) {
            throw DaemonDefinitionError("a daemon needs a reverse-DNS label and a program, not \"" +
                                        daemon->definition.label + "\"");
        }
    }
    std::lock_guard lock(mutex_);
    stopping_ = false;
    for (auto& daemon : daemons) {
        Daemon& ref = *daemon;
        daemons_.push_back(std::move(daemon));
        // The reference stays valid while daemons_ reallocates because each Daemon lives on the
        // heap. The new thread blocks on mutex_ until add() returns.
        ref.monitor = std::thread([this, &ref] { supervise(ref); });
    }
}

// Runs with mutex_ held, called from supervise(). The log is reopened on every launch. A
// filesystem_error is turned into errno so the stderr message below can describe it. Failures
// before the log is open have nowhere else to go but stderr.
pid_t DaemonSupervisor::spawn(Daemon& daemon) const {
    const DaemonDefinition& definition = daemon.definition;
    const fs::path logFolder = options_.root / "var/log";
    const fs::path logFile = logFolder / (definition.label + ".log");
    // Opened here and handed to the daemon as its output: root's alone, whatever the umask.
    int opened = -1;
    try {
        layOutFolder(logFolder);
        opened = openLogForAppending(logFile);
    } catch (const fs::filesystem_error& error) {
        errno = error.code().value();
    }
    const ScopedDescriptor log(opened);
    if (log.get() < 0) {
        std::cerr << "virtual-mac: cannot open " << logFile.string() << ": " << std::strerror(errno)
                  << "\n";
        return -1;
    }
    const std::string& program = definition.arguments[0];
    // The program is opened once, at the first launch, and kept. Later restarts run that same file
    // even if the path is replaced. ENOENT is reported as "cannot"; any other refusal from the
    // root-only check is reported as "will not".
    if (!daemon.program) {
        try {
            daemon.program = std::make_shared<const ScopedDescriptor>(
                openRootOnlyFileUnder(options_.root, program));
        } catch (const RootOnlyFileError& error) {
            appendLine(log.get(), "virtual-mac: " +
                                      std::string(error.code() == ENOENT ? "cannot" : "will not") +
                                      " start " + program + ": " + error.what() + "\n");
            // A return of -1 still counts as a launch, and supervise() retries after the throttle.
            return -1;
        }
    }
    const pid_t pid = spawnProcess(definition.arguments, daemonEnvironment(options_.root),
                                   log.get(), daemon.program->get());
    if (pid < 0) {
        appendLine(log.get(),
                   "virtual-mac: cannot start " + program + ": " + std::strerror(errno) + "\n");
        return -1;
    }
    return pid;
}

// Runs on the daemon's monitor thread and holds mutex_ except while waiting for the child. The
// lock is released around waitpid so that stop(), unload() and the queries can proceed; EINTR is
// retried. Clearing pid and notifying lets the grace waits in stop() and unload() finish. The
// throttle wait is cut short by stop or unload. Example: a daemon that exits at once, with a 1.0 s
// throttle, is restarted about once a second.
void DaemonSupervisor::supervise(Daemon& daemon) {
    const auto throttle = std::chrono::duration<double>(options_.restartThrottleSeconds);
    std::unique_lock lock(mutex_);
    while (!stopping_ && !daemon.unloading) {
        const pid_t pid = spawn(daemon);
        ++daemon.launches;
        if (pid > 0) {
            daemon.pid = pid;
            changed_.notify_all();
            lock.unlock();
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            lock.lock();
            daemon.pid.reset();
            changed_.notify_all();
        }
        changed_.wait_for(lock, throttle, [&] { return stopping_ || daemon.unloading; });
    }
}

// A second call finds daemons_ empty and only sets the flag. The monitors are joined outside the
// lock because each one must reacquire mutex_ to leave supervise(). After SIGKILL there is no
// further wait here; join returns once each monitor's waitpid has reaped its child.
void DaemonSupervisor::stop() {
    std::vector<std::unique_ptr<Daemon>> daemons;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
        for (auto& daemon : daemons_) {
            if (daemon->pid)
                ::kill(*daemon->pid, SIGTERM);
        }
        const auto grace = std::chrono::duration<double>(options_.stopGraceSeconds);
        const bool allDown = changed_.wait_for(lock, grace, [&] {
            return std::none_of(daemons_.begin(), daemons_.end(),
                                [](const auto& daemon) { return daemon->pid.has_value(); });
        });
        if (!allDown) {
            for (auto& daemon : daemons_) {
                if (daemon->pid)
                    ::kill(*daemon->pid, SIGKILL);
            }
        }
        // Once the daemons are moved out, a concurrent unload() no longer finds them and leaves
        // the joining to this call.
        daemons = std::move(daemons_);
        daemons_.clear();
    }
    for (auto& daemon : daemons) {
        if (daemon->monitor.joinable())
            daemon->monitor.join();
    }
}

// Setting unloading stops supervise() from restarting the daemon. If stop() takes the daemon over
// during the grace wait, unload returns true and leaves the join to stop().
bool DaemonSupervisor::unload(const std::string& label) {
    std::unique_ptr<Daemon> removed;
    {
        std::unique_lock lock(mutex_);
        const auto found = std::find_if(daemons_.begin(), daemons_.end(), [&](const auto& daemon) {
            return daemon->definition.label == label;
        });
        if (found == daemons_.end()) {
            return false;
        }
        // Found again after every wait by its address: stop() may take it over meanwhile.
        const Daemon* const target = found->get();
        const auto current = [&] {
            return std::find_if(daemons_.begin(), daemons_.end(),
                                [&](const auto& daemon) { return daemon.get() == target; });
        };
        (*found)->unloading = true;
        changed_.notify_all();
        if ((*found)->pid) {
            ::kill(*(*found)->pid, SIGTERM);
        }
        const auto grace = std::chrono::duration<double>(options_.stopGraceSeconds);
        changed_.wait_for(lock, grace, [&] {
            const auto daemon = current();
            return daemon == daemons_.end() || !(*daemon)->pid.has_value();
        });
        const auto daemon = current();
        if (daemon == daemons_.end()) {
            return true;
        }
        if ((*daemon)->pid) {
            ::kill(*(*daemon)->pid, SIGKILL);
        }
        // The monitor is joined outside the lock for the same reason as in stop(); that join waits
        // for the killed child to be reaped.
        removed = std::move(*daemon);
        daemons_.erase(daemon);
    }
    if (removed->monitor.joinable()) {
        removed->monitor.join();
    }
    return true;
}

std::vector<std::string> DaemonSupervisor::labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& daemon : daemons_)
        result.push_back(daemon->definition.label);
    return result;
}

std::optional<DaemonDefinition> DaemonSupervisor::definition(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (const auto& daemon : daemons_) {
        if (daemon->definition.label == label)
            return daemon->definition;
    }
    return std::nullopt;
}

// Returns nullopt both for an unknown label and for a known daemon that is down.
std::optional<pid_t> DaemonSupervisor::processIdentifier(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (const auto& daemon : daemons_) {
        if (daemon->definition.label == label)
            return daemon->pid;
    }
    return std::nullopt;
}

// An unknown label reports 0, the same count as a loaded daemon that has never started.
std::size_t DaemonSupervisor::launchCount(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (const auto& daemon : daemons_) {
        if (daemon->definition.label == label)
            return daemon->launches;
    }
    return 0;
}

}  // namespace virtualmac
