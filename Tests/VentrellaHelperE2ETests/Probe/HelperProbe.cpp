// A client of the helper signed as the application, which the helper's tests install as the
// bundle's executable. Every mode prints its lines as single writes and ends with _exit, so
// that it runs alike as root or as any user.
//
//   status          asks for the helper's status; prints "status: " and the reply
//   apply PERCENT   asks for the fans at PERCENT; prints "apply: " and the reply
//   flood           seals itself and connects as the application does, and once accepted sends
//                   status requests as fast as the helper takes them without ever reading a
//                   reply; prints "flooding" after its first request, and "closed" once the
//                   helper has closed the connection
//
// Exits 0 on a reply that is no error, 1 otherwise, 2 on bad usage.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Security/Code.h"
#include "Platform/XPC/Connection.h"
#include "Platform/XPC/Frame.h"
#include "Platform/XPC/ServiceSocketPath.h"
#include "Support/Eventually.h"
#include "VentrellaShared/VentrellaHelperProtocol.h"

namespace {

using namespace platform::xpc;
using Protocol = ventrella::shared::VentrellaHelperProtocol;

[[noreturn]] void finish(const std::string& line, int status) {
    const std::string text = line + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
    ::_exit(status);
}

[[noreturn]] void request(const std::string& name, std::string_view selector,
                          std::vector<std::int64_t> arguments) {
    auto connection =
        Connection::connectToService(std::string(Protocol::machServiceName), {true, 0});
    connection->resume();
    auto outcome = std::make_shared<std::promise<std::optional<std::string>>>();
    auto settle = [outcome](std::optional<std::string> text) {
        try {
            outcome->set_value(std::move(text));
        } catch (const std::future_error&) {
        }
    };
    connection
        ->remoteObjectProxyWithErrorHandler([settle](const XPCError&) { settle(std::nullopt); })
        .send(std::string(selector), std::move(arguments),
              [settle](ReplyData data) { settle(std::string(data.begin(), data.end())); });
    auto future = outcome->get_future();
    if (future.wait_for(ventrella::testsupport::eventDeadline) != std::future_status::ready) {
        finish(name + ": no reply in time", 1);
    }
    const auto reply = future.get();
    if (!reply) {
        finish(name + ": connection error", 1);
    }
    finish(name + ": " + *reply, reply->find("\"errorMessage\"") == std::string::npos ? 0 : 1);
}

[[noreturn]] void flood() {
    (void)platform::security::adoptHardenedRuntime();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path,
                 serviceSocketPath(std::string(Protocol::machServiceName)).c_str(),
                 sizeof(address.sun_path) - 1);
    std::uint8_t acceptance[16];
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::recv(fd, acceptance, sizeof(acceptance), 0) <= 0) {
        finish("refused", 1);
    }
    for (std::uint64_t call = 1;; ++call) {
        const auto frame =
            encodeFrame(RequestMessage{call, std::string(Protocol::statusSelector), {}});
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(frame.size())) {
            finish("closed", 1);
        }
        if (call == 1) {
            const std::string line = "flooding\n";
            (void)!::write(STDOUT_FILENO, line.data(), line.size());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "status") {
        request("status", Protocol::statusSelector, {});
    }
    std::int64_t percentage = 0;
    if (arguments.size() == 2 && arguments[0] == "apply" &&
        std::from_chars(arguments[1].data(), arguments[1].data() + arguments[1].size(), percentage)
                .ec == std::errc()) {
        request("apply", Protocol::applyCoolingSelector, {percentage});
    }
    if (arguments.size() == 1 && arguments[0] == "flood") {
        flood();
    }
    finish("usage: helper-probe status | apply PERCENT | flood", 2);
}
