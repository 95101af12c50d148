// virtual-mac: runs a simulated Mac as a process and controls it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Platform/Foundation/PlatformRoot.h"
#include "Platform/Foundation/WholeFile.h"
#include "Platform/VirtualMac/AdministratorAuthorization.h"
#include "Platform/VirtualMac/AdministratorScripts.h"
#include "Platform/VirtualMac/CommandLine.h"
#include "Platform/VirtualMac/DaemonSupervisor.h"
#include "Platform/VirtualMac/Launchd.h"
#include "Platform/VirtualMac/MachineAccess.h"
#include "Platform/VirtualMac/MachineAdministrators.h"
#include "Platform/VirtualMac/MachineControlClient.h"
#include "Platform/VirtualMac/MachineFiles.h"
#include "Platform/VirtualMac/MachineServer.h"
#include "Platform/VirtualMac/StandInTools.h"

namespace {

using virtualmac::CommandLine;

// Exit statuses: 1 when the machine or the request fails, 2 for a command line that cannot be used
// or a root that cannot be resolved, 3 when the machine refuses the caller for lack of rights.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotPermitted = 3;

// Formats a JSON number with `precision` digits after the point, e.g. 61.46 with precision 1 gives
// "61.5" and with precision 0 gives "61". A value that is not a number, or one whose text would
// not fit the 64-byte buffer, shows as a dash.
std::string fixed(const nlohmann::ordered_json& value, int precision = 1) {
    if (!value.is_number()) {
        return "—";
    }
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value.get<double>(),
                                            std::chars_format::fixed, precision);
    return error == std::errc() ? std::string(text, end) : "—";
}

// Prints the status object as a few lines of text. Fields read through value() fall back to an
// empty string, zero or false, and non-numeric readings become dashes through fixed(), so a
// partial status still prints every line.
void printStatus(const nlohmann::ordered_json& status) {
    std::cout << "Profile " << status.value("profile", "") << " ("
              << status.value("hardwareModel", "") << ", " << status.value("brandString", "")
              << "), " << fixed(status["simulatedSeconds"]) << " s simulated at speed "
              << fixed(status["speed"], 2) << "\n";
    std::cout << "Load: CPU " << fixed(status["load"]["cpu"], 0) << " %, GPU "
              << fixed(status["load"]["gpu"], 0) << " %\n";
    std::cout << "Temperature: CPU " << fixed(status["temperatures"]["cpu"]) << " °C, GPU "
              << fixed(status["temperatures"]["gpu"]) << " °C\n";
    // An empty list still gets a line of its own; otherwise the loop below prints one line per
    // fan.
    if (status["fans"].empty()) {
        std::cout << "Fans: none\n";
    }
    for (const auto& fan : status["fans"]) {
        std::cout << "Fan " << fan.value("id", 0) << ": " << fan.value("mode", "") << ", "
                  << fixed(fan["actual"], 0) << " RPM (target " << fixed(fan["target"], 0)
                  << ", range " << fixed(fan["minimum"], 0) << "–" << fixed(fan["maximum"], 0)
                  << ")\n";
    }
    if (status["faults"].empty()) {
        std::cout << "Faults: none\n";
    }
    for (const auto& fault : status["faults"]) {
        std::cout << "Fault: " << fault.get<std::string>() << "\n";
    }
    // The workspace line appears only when the machine reports a workspace object.
    if (const auto& workspace = status["workspace"]; workspace.is_object()) {
        std::cout << "Power: " << workspace.value("power", "") << "; thermal state "
                  << workspace.value("thermalState", "") << "; reduce motion "
                  << (workspace.value("reduceMotion", false) ? "on" : "off") << "; "
                  << workspace.value("observers", 0) << " workspace observer(s)\n";
    }
}

// Summarizes the reply to "sleep". The counts of observers that went away or did not answer are
// added only when above zero, e.g. waitedSeconds 0.5, acknowledged 2, observers 3, unacknowledged
// 1 print "asleep after 0.50 s; 2 of 3 observer(s) acknowledged, 1 did not answer in time".
void printSleep(const nlohmann::ordered_json& reply) {
    std::cout << "virtual-mac: asleep after " << fixed(reply["waitedSeconds"], 2) << " s; "
              << reply.value("acknowledged", 0) << " of " << reply.value("observers", 0)
              << " observer(s) acknowledged";
    if (reply.value("disconnected", 0) > 0) {
        std::cout << ", " << reply.value("disconnected", 0) << " went away";
    }
    if (reply.value("unacknowledged", 0) > 0) {
        std::cout << ", " << reply.value("unacknowledged", 0) << " did not answer in time";
    }
    std::cout << "\n";
}

// Sends the parsed request over the run directory's control socket and turns the reply into an
// exit status: refused access and a "not permitted" reply give 3, a machine that is not running or
// a reply without "ok" true gives 1. On success only "sleep" and "status" print anything, status
// as indented JSON when the command line asked for JSON.
int control(const CommandLine& line, const std::filesystem::path& runDirectory) {
    nlohmann::ordered_json reply;
    try {
        reply = virtualmac::sendControlRequest(runDirectory, line.request, line.timeoutSeconds);
    } catch (const virtualmac::MachineAccessRefused& error) {
        std::cerr << "virtual-mac: " << error.what() << "\n";
        return kExitNotPermitted;
    } catch (const virtualmac::MachineNotRunning& error) {
        std::cerr << "virtual-mac: " << error.what() << "\n";
        return kExitFailure;
    }
    // Checked before "ok", so that a refusal for lack of rights gets its own exit status rather
    // than the general failure.
    if (virtualmac::isNotPermitted(reply)) {
        std::cerr << "virtual-mac: " << reply.value("error", "not permitted") << "\n";
        return kExitNotPermitted;
    }
    if (!reply.value("ok", false)) {
        std::cerr << "virtual-mac: the machine refused: " << reply.value("error", "no reason given")
                  << "\n";
        return kExitFailure;
    }
    if (line.command == "sleep") {
        printSleep(reply);
    }
    if (line.command == "status") {
        if (line.json) {
            std::cout << reply["status"].dump(2) << "\n";
        } else {
            printStatus(reply["status"]);
        }
    }
    return 0;
}

// Closes every descriptor from 3 to 1023 except `keep`, so that the background machine holds
// nothing the starting command inherited; closing a number that is not open just fails and is
// ignored.
void closeInheritedDescriptors(int keep) {
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep) {
            ::close(fd);
        }
    }
}

// Serves until stopped. `ready` (when not negative) learns that the sockets are up.
int serve(const CommandLine& line, const std::filesystem::path& runDirectory, int ready) {
    // The pid file is written only once everything is set up, and removed only when run() returns
    // without throwing.
    const auto pidFile = runDirectory / "virtual-mac.pid";
    try {
        virtualmac::VirtualMachine machine(virtualmac::MachineProfile::named(line.profile));
        machine.publishIdentity();
        virtualmac::MachineServer server(machine, {runDirectory, line.speed, 0.1});
        const virtualmac::MachineAdministrators administrators(line.administratorGroup);
        // A missing administrator group does not stop the machine; the warning tells that only
        // root can authorize root then.
        if (!administrators.groupExists()) {
            std::cerr << "virtual-mac: there is no group " << administrators.group()
                      << ": only root authorizes root on this machine\n";
        }
        // The machine's daemons (its LaunchDaemons folder), run as launchd would.
        virtualmac::DaemonSupervisor daemons({platform::foundation::platformRoot()});
        virtualmac::Launchd launchd(daemons, platform::foundation::platformRoot(), administrators);
        virtualmac::AdministratorAuthorization authorization(administrators);
        virtualmac::AdministratorScripts scripts(server.context(), authorization,
                                                 platform::foundation::platformRoot());
        // The deferred handler returns whether launchd took the command; when it did, launchd's
        // answer goes out at once through `reply`. The lambdas capture these locals by reference,
        // which stay alive until server.run() returns within this block.
        server.addDeferredExtension([&](const std::string& command, const nlohmann::json& request,
                                        const virtualmac::ControlPeer& peer,
                                        const virtualmac::MachineServer::Reply& reply) {
            auto answer = launchd.handle(command, request, peer);
            if (answer) {
                reply(*answer);
            }
            return answer.has_value();
        });
        // Unlike the deferred extensions, authorization answers synchronously: its handler's
        // return value is the reply.
        server.control().addExtension(
            [&](const std::string& command, const nlohmann::json& request) {
                return authorization.handle(command, request);
            });
        server.addDeferredExtension([&](const std::string& command, const nlohmann::json& request,
                                        const virtualmac::ControlPeer& peer,
                                        const virtualmac::MachineServer::Reply& reply) {
            return scripts.handle(command, request, peer, reply);
        });
        virtualmac::installStandInTools(platform::foundation::platformRoot(),
                                        std::filesystem::read_symlink("/proc/self/exe"));
        // Daemons start first, then the pid file is written, and only then is readiness announced,
        // so whoever sees 'R' or the banner finds the pid file in place.
        daemons.start();
        platform::foundation::writeFileAtomically(pidFile, std::to_string(::getpid()) + "\n", 0644);
        // In the background the single byte 'R' tells the parent waiting in start() that the
        // machine is up; the pipe is closed at once so the parent's read ends.
        if (ready >= 0) {
            const char ok = 'R';
            (void)!::write(ready, &ok, 1);
            ::close(ready);
        } else {
            std::cout << "virtual-mac: " << line.profile << " machine running under "
                      << platform::foundation::platformRoot().string() << "\n"
                      << std::flush;
        }
        server.run();
    } catch (const std::exception& error) {
        // Errors go back prefixed with "E" so the parent can tell them from 'R' and drops that
        // first byte when printing; in the foreground they go straight to standard error.
        const std::string message = std::string("E") + error.what();
        if (ready >= 0) {
            (void)!::write(ready, message.data(), message.size());
        } else {
            std::cerr << "virtual-mac: cannot start: " << error.what() << "\n";
        }
        return kExitFailure;
    }
    std::error_code ignored;
    std::filesystem::remove(pidFile, ignored);
    return 0;
}

// Refuses to start when a status request to the run directory succeeds. Only MachineNotRunning
// lets it go on; any other exception from the probe is not caught here.
int start(const CommandLine& line, const std::filesystem::path& runDirectory) {
    try {
        virtualmac::sendControlRequest(runDirectory, {{"command", "status"}}, 2.0);
        std::cerr << "virtual-mac: a machine is already running under "
                  << platform::foundation::platformRoot().string() << "\n";
        return kExitFailure;
    } catch (const virtualmac::MachineNotRunning&) {
    }
    // The machine's files get their modes whatever the caller's umask, and its daemons and
    // scripts start with launchd's default.
    ::umask(022);
    try {
        // A filesystem error while laying out the run directory ends the start with status 1
        // before anything is forked.
        virtualmac::layOutFolder(runDirectory);
    } catch (const std::filesystem::filesystem_error& error) {
        std::cerr << "virtual-mac: cannot create " << runDirectory.string() << ": "
                  << error.code().message() << "\n";
        return kExitFailure;
    }
    // In the foreground the machine serves in this process with no readiness pipe (-1), so serve()
    // prints its own banner.
    if (line.foreground) {
        return serve(line, runDirectory, -1);
    }

    // Close-on-exec keeps the pipe out of programs the machine later runs; the child passes its
    // write end to closeInheritedDescriptors so that end survives.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        std::perror("virtual-mac: pipe");
        return kExitFailure;
    }
    // Flushed before the fork so that output still buffered is not written twice, once by each
    // process.
    std::cout << std::flush;
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("virtual-mac: fork");
        return kExitFailure;
    }
    if (child == 0) {
        // The machine outlives the command: its own session, no terminal, output to a log.
        ::close(pipe[0]);
        ::setsid();
        // Closed before /dev/null and the log are opened, so above 2 only the pipe's write end and
        // what serve() opens itself remain.
        closeInheritedDescriptors(pipe[1]);
        const int null = ::open("/dev/null", O_RDONLY);
        // When the log cannot be opened (a negative result), /dev/null takes standard output and
        // error instead.
        const int log = virtualmac::openLogForAppending(runDirectory / "virtual-mac.log");
        ::dup2(null, STDIN_FILENO);
        ::dup2(log >= 0 ? log : null, STDOUT_FILENO);
        ::dup2(log >= 0 ? log : null, STDERR_FILENO);
        ::close(null);
        if (log >= 0) {
            ::close(log);
        }
        if (::chdir("/") != 0) {
            // The root is absolute already; staying where we are is harmless.
        }
        // _Exit skips the atexit handlers and static destructors of the state copied from the
        // parent; the status is serve()'s.
        std::_Exit(serve(line, runDirectory, pipe[1]));
    }
    ::close(pipe[1]);
    // Reads until the child sends exactly "R" or closes its end; nothing at all before end of file
    // means the child exited before reporting.
    std::string answer;
    char buffer[512];
    for (;;) {
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(count));
        // Checked after each read so success stops the wait at once; an error text has no end
        // marker and is read until the child exits and the pipe reaches end of file.
        if (answer == "R") {
            break;
        }
    }
    ::close(pipe[0]);
    if (answer == "R") {
        std::cout << "virtual-mac: " << line.profile << " machine running under "
                  << platform::foundation::platformRoot().string() << " (pid " << child << ")\n";
        return 0;
    }
    // An answer of one byte or less, such as just "E" from an exception with empty text, or
    // nothing, is reported as the machine having exited.
    std::cerr << "virtual-mac: cannot start: "
              << (answer.size() > 1 ? answer.substr(1) : std::string("the machine exited")) << "\n";
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed under the machine's root as the macOS programs it stands in for.
    if (const auto tool = virtualmac::standInToolNamed(argc > 0 ? argv[0] : "")) {
        return tool->run(std::vector<std::string>(argv + 1, argv + argc));
    }
    CommandLine line;
    try {
        line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const virtualmac::UsageError& error) {
        std::cerr << "virtual-mac: " << error.what() << "\nRun \"virtual-mac help\" for usage.\n";
        return kExitUsage;
    }
    if (line.action == CommandLine::Action::help) {
        std::cout << CommandLine::usage();
        return 0;
    }
    // Every later path resolves under an absolute root, whatever the working directory.
    std::error_code error;
    // absolute() neither resolves links nor checks that the folder exists; it only puts the
    // working directory in front of a relative root.
    const auto root = std::filesystem::absolute(
        line.root ? *line.root : platform::foundation::platformRoot(), error);
    if (error) {
        std::cerr << "virtual-mac: cannot resolve the root directory: " << error.message() << "\n";
        return kExitUsage;
    }
    ::setenv("VIRTUAL_MAC_ROOT", root.c_str(), 1);
    const auto runDirectory = platform::foundation::resolveMacPath("/var/run/virtual-mac");
    // Starting, in the foreground or not, goes through start(); every other action is a control
    // request to a machine already running.
    if (line.action == CommandLine::Action::start) {
        return start(line, runDirectory);
    }
    return control(line, runDirectory);
}
