#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Foundation/ScopedDescriptor.h"

namespace virtualmac {

// One daemon as its property list describes it: the label and the command line, the program
// already resolved under the machine's root.
struct DaemonDefinition {
    std::string label;
    std::vector<std::string> arguments;

    bool operator==(const DaemonDefinition&) const = default;
};

class DaemonDefinitionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether a label is a reverse-DNS name: letters, digits, "-" and "_", in parts separated by
// single dots, at most kMaximumDaemonLabelLength bytes. A daemon's log file is named after it,
// so nothing else may reach the supervisor.
inline constexpr std::size_t kMaximumDaemonLabelLength = 128;
bool isDaemonLabel(std::string_view label);

// A daemon's program, opened once and checked (RootOnlyFiles.h) and started from that very file
// ever after; shared by whoever loaded the daemon and the supervisor.
using ProgramFile = std::shared_ptr<const platform::foundation::ScopedDescriptor>;

// A daemon property list is small; anything larger is refused before it is parsed.
inline constexpr std::size_t maximumDaemonPropertyListBytes = 64 * 1024;

// Parses one daemon property list: `Label` (isDaemonLabel), and `Program` or
// `ProgramArguments` (absolute macOS paths, resolved under root). Throws DaemonDefinitionError
// with `name` and the problem.
DaemonDefinition parseDaemonPropertyList(std::string_view bytes, const std::filesystem::path& root,
                                         const std::string& name);

// Reads and parses one daemon property list under the machine's root. Whoever can write it
// chooses what runs as root, so only a file that root alone can change is read, through the
// descriptor that checked it (RootOnlyFiles.h). Throws DaemonDefinitionError naming the file and
// the problem.
DaemonDefinition readDaemonPropertyList(const std::filesystem::path& file,
                                        const std::filesystem::path& root);

// Every "*.plist" in <root>/Library/LaunchDaemons, sorted by file name.
std::vector<DaemonDefinition> loadDaemonDefinitions(const std::filesystem::path& root);

// Runs the machine's daemons as launchd does (ProcessSpawner.h): each as root, in a minimal
// environment (PATH and VIRTUAL_MAC_ROOT, set to the machine's root), its output appended to
// <root>/var/log/<label>.log (never through a symbolic link; root's alone, mode 0644), started
// again after the throttle whenever it exits, and stopped (SIGTERM, then SIGKILL) on stop(). Every
// start runs the program file the daemon was loaded with, whatever has since been put in its
// place. A program given by path is opened under the machine's root when the daemon first starts
// and must be one that root alone can change (RootOnlyFiles.h); one that is not is not started,
// and the refusal is logged and retried like a failed start.
class DaemonSupervisor {
  public:
    struct Options {
        std::filesystem::path root;
        double restartThrottleSeconds = 1.0;
        double stopGraceSeconds = 5.0;
    };

    explicit DaemonSupervisor(Options options);
    ~DaemonSupervisor();

    DaemonSupervisor(const DaemonSupervisor&) = delete;
    DaemonSupervisor& operator=(const DaemonSupervisor&) = delete;

    // Starts every daemon of the LaunchDaemons folder. Throws std::runtime_error when there are
    // daemons and it does not run as root, DaemonDefinitionError for an unreadable property list
    // or a label that is not one.
    void start();
    void start(std::vector<DaemonDefinition> definitions);
    // Starts the daemon from its program's open file.
    void start(DaemonDefinition definition, ProgramFile program);

    // Stops every daemon and waits for them; idempotent.
    void stop();
    // Stops one daemon (SIGTERM, then SIGKILL after the grace) and forgets it, as launchd's
    // bootout does. False when no daemon has the label.
    bool unload(const std::string& label);

    std::vector<std::string> labels() const;
    // What a loaded daemon runs.
    std::optional<DaemonDefinition> definition(const std::string& label) const;
    // The running process of a daemon, absent while it is down.
    std::optional<pid_t> processIdentifier(const std::string& label) const;
    // How many times the daemon was started so far.
    std::size_t launchCount(const std::string& label) const;

  private:
    struct Daemon {
        DaemonDefinition definition;
        ProgramFile program;  // until the first start, for a program given by path
        std::optional<pid_t> pid;
        std::size_t launches = 0;
        bool unloading = false;
        std::thread monitor;
    };

    void add(std::vector<std::unique_ptr<Daemon>> daemons);
    void supervise(Daemon& daemon);
    pid_t spawn(Daemon& daemon) const;

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Daemon>> daemons_;
};

}  // namespace virtualmac
