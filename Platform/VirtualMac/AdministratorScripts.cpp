#include "Platform/VirtualMac/AdministratorScripts.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/Foundation/ScopedDescriptor.h"
#include "Platform/VirtualMac/ProcessSpawner.h"
#include "Platform/VirtualMac/RootOnlyFiles.h"

namespace virtualmac {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::foundation::ScopedDescriptor;

namespace {

constexpr const char* kShell = "/bin/zsh";
// How often a running script is asked whether it has ended.
constexpr std::chrono::milliseconds kExitPoll(50);

ordered_json failure(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

// Why the machine will not run the script as root, or nothing. Only what an application ships
// for its helper is asked for, and root alone must be able to change it.
std::optional<std::string> scriptProblem(const fs::path& script, const fs::path& root) {
    const fs::path resources = script.parent_path();
    const fs::path contents = resources.parent_path();
    if ((script.filename() != "install-helper.sh" && script.filename() != "uninstall-helper.sh") ||
        resources.filename() != "Resources" || contents.filename() != "Contents" ||
        contents.parent_path().extension() != ".app") {
        return "it is not an application bundle's install-helper.sh or uninstall-helper.sh";
    }
    try {
        openRootOnlyFileUnder(root, script);
    } catch (const RootOnlyFileError& error) {
        return error.what();
    }
    return std::nullopt;
}

// As under `do shell script`: a fixed search path, the machine's root, nothing else inherited.
std::vector<std::string> scriptEnvironment(const fs::path& root) {
    return {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "USER=root", "LOGNAME=root", "SHELL=/bin/zsh",
            "VIRTUAL_MAC_ROOT=" + root.string()};
}

}  // namespace

// One allowed script: its output read as it comes, its end noticed by polling, the reply sent
// once both are known.
class AdministratorScripts::Running : public std::enable_shared_from_this<Running> {
  public:
    Running(asio::io_context& context, int output, pid_t pid, Reply reply)
        : output_(context, output), poll_(context), pid_(pid), reply_(std::move(reply)) {}

    void start() {
        read();
        watch();
    }

  private:
    void read() {
        output_.async_read_some(
            asio::buffer(buffer_),
            [self = shared_from_this()](std::error_code error, std::size_t count) {
                if (!error) {
                    const std::size_t room = kMaximumOutputBytes - self->collected_.size();
                    self->collected_.append(self->buffer_.data(), std::min(room, count));
                    self->read();
                    return;
                }
                self->outputClosed_ = true;
                self->finishIfDone();
            });
    }

    void watch() {
        poll_.expires_after(kExitPoll);
        poll_.async_wait([self = shared_from_this()](std::error_code error) {
            if (error) {
                return;
            }
            int status = 0;
            const pid_t reaped = ::waitpid(self->pid_, &status, WNOHANG);
            if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
                self->watch();
                return;
            }
            self->status_ = reaped < 0          ? 127
                            : WIFEXITED(status) ? WEXITSTATUS(status)
                                                : 128 + WTERMSIG(status);
            self->finishIfDone();
        });
    }

    void finishIfDone() {
        if (!outputClosed_ || !status_) {
            return;
        }
        reply_({{"ok", true}, {"answer", "allow"}, {"output", collected_}, {"status", *status_}});
    }

    asio::posix::stream_descriptor output_;
    asio::steady_timer poll_;
    pid_t pid_;
    Reply reply_;
    std::array<char, 16384> buffer_{};
    std::string collected_;
    bool outputClosed_ = false;
    std::optional<int> status_;
};

AdministratorScripts::AdministratorScripts(asio::io_context& context,
                                           const AdministratorAuthorization& authorization,
                                           fs::path root)
    : context_(context), authorization_(authorization), root_(std::move(root)) {}

bool AdministratorScripts::handle(const std::string& command, const nlohmann::json& request,
                                  const ControlPeer& peer, const Reply& reply) {
    if (command != "osascript.run") {
        return false;
    }
    const auto found = request.find("path");
    if (found == request.end() || !found->is_string() ||
        !fs::path(found->get<std::string>()).is_absolute()) {
        reply(failure("\"path\" must be an absolute path"));
        return true;
    }
    const std::string path = found->get<std::string>();
    // Run by this path, which the script reads its bundle from: the check found every folder on
    // it root's alone, so only root can make it name another file.
    const fs::path script = fs::path(path).lexically_normal();
    if (const auto problem = scriptProblem(script, root_)) {
        reply(failure("will not run " + path + " as root: " + *problem));
        return true;
    }
    const auto answer = authorization_.answerFor(peer.user);
    if (answer != AdministratorAuthorization::Answer::allow) {
        reply({{"ok", true}, {"answer", toString(answer)}});
        return true;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        reply(failure(std::string("cannot make a pipe: ") + std::strerror(errno)));
        return true;
    }
    ScopedDescriptor readEnd(ends[0]);
    const ScopedDescriptor writeEnd(ends[1]);
    const pid_t pid =
        spawnProcess({kShell, script.string()}, scriptEnvironment(root_), writeEnd.get());
    if (pid < 0) {
        reply(failure(std::string("cannot run ") + kShell + ": " + std::strerror(errno)));
        return true;
    }
    std::make_shared<Running>(context_, readEnd.release(), pid, reply)->start();
    return true;
}

}  // namespace virtualmac
