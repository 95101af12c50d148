/*
 * Decides, from the kernel's credentials for a control socket's peer, whether a control request
 * may go on. peerUser reads the peer's effective user, and ControlPeer::of turns it into a
 * privileged flag plus, for an unprivileged peer only, the peer's bundle. admitControlRequest
 * first rewrites a service request's bundle to its resolved path. It then passes privileged peers
 * and the open commands, and passes service requests only when that bundle equals the peer's.
 * Anything else gets a refusal from notPermitted, which isNotPermitted later recognises by its
 * "notPermitted" flag.
 */
#include "Platform/VirtualMac/MachineAccess.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "Platform/ServiceManagement/ServiceError.h"
#include "Platform/ServiceManagement/ServiceErrorJSON.h"
#include "Platform/VirtualMac/PeerBundle.h"
#include "Platform/XPC/PeerCredentials.h"

namespace virtualmac {

namespace {

namespace sm = platform::servicemanagement;

// What applications ask of launchd about the daemons of a bundle.
constexpr std::array<std::string_view, 3> kServiceCommands = {"service.status", "service.register",
                                                              "service.unregister"};
// What any program may ask of launchd and of the administrator prompt.
constexpr std::array<std::string_view, 2> kOpenCommands = {"launchctl.print", "osascript.run"};

// The text appears twice: as the plain "error" and inside a POSIX EPERM service error. The
// "notPermitted" flag is what isNotPermitted checks.
nlohmann::ordered_json notPermitted(const std::string& text) {
    return nlohmann::ordered_json{
        {"ok", false},
        {"notPermitted", true},
        {"error", text},
        {"failure", sm::toJSON(sm::ServiceError(sm::kPOSIXErrorDomain, EPERM, text))}};
}

// Leaves a bundle that is not an absolute path, or that cannot be resolved, as it stands.
void resolveBundle(nlohmann::json& request) {
    const auto found = request.find("bundle");
    if (found == request.end() || !found->is_string()) {
        return;
    }
    const std::filesystem::path bundle = found->get<std::string>();
    std::error_code error;
    // weakly_canonical follows links through the part of the path that exists and keeps the rest
    // as written. A relative bundle maps to an empty path, so it is never rewritten.
    auto resolved = bundle.is_absolute() ? std::filesystem::weakly_canonical(bundle, error)
                                         : std::filesystem::path();
    // On failure the request keeps its original text, and the later comparison with the peer's
    // bundle is made against that unresolved string.
    if (!resolved.empty() && !error) {
        *found = resolved.string();
    }
}

}  // namespace

std::optional<uid_t> peerUser(int socketDescriptor) {
    const auto credentials = platform::xpc::peerCredentials(socketDescriptor);
    if (!credentials) {
        return std::nullopt;
    }
    return credentials->effectiveUserIdentifier;
}

bool isPrivilegedUser(uid_t user) {
    // The machine's own effective user counts as well, so a machine started by an ordinary user
    // gives that user root's controls.
    return user == 0 || user == ::geteuid();
}

bool isPrivilegedPeer(int socketDescriptor) {
    const auto user = peerUser(socketDescriptor);
    return user && isPrivilegedUser(*user);
}

ControlPeer ControlPeer::of(int socketDescriptor) {
    ControlPeer peer;
    peer.user = peerUser(socketDescriptor);
    // A peer whose user the kernel could not name is never privileged.
    peer.privileged = peer.user && isPrivilegedUser(*peer.user);
    // The bundle is looked up only here, because privileged peers pass admitControlRequest before
    // any bundle comparison.
    if (!peer.privileged) {
        peer.bundle = peerBundle(socketDescriptor);
    }
    return peer;
}

std::optional<nlohmann::ordered_json> admitControlRequest(nlohmann::json& request,
                                                          const ControlPeer& peer) {
    // A non-object request, or one without a string "command", gets an empty command. That matches
    // neither list and reaches the final refusal without a parenthesised name.
    const auto found = request.is_object() ? request.find("command") : request.end();
    const std::string command =
        found != request.end() && found->is_string() ? found->get<std::string>() : std::string();
    const bool service = std::ranges::find(kServiceCommands, command) != kServiceCommands.end();
    if (service) {
        // The request is resolved in place before the privilege check, so even a privileged peer's
        // request goes on with the resolved path.
        resolveBundle(request);
    }
    if (peer.privileged || std::ranges::find(kOpenCommands, command) != kOpenCommands.end()) {
        return std::nullopt;
    }
    if (service) {
        const auto bundle = request.find("bundle");
        if (peer.bundle && bundle != request.end() && bundle->is_string() &&
            std::filesystem::path(bundle->get<std::string>()) == *peer.bundle) {
            return std::nullopt;
        }
        return notPermitted(
            "not permitted: an application may register, unregister and look up only the "
            "daemons of its own bundle");
    }
    // Every "launchctl." command except launchctl.print, which returned earlier, gets the launchd
    // wording.
    return notPermitted(command.starts_with("launchctl.")
                            ? "not permitted: only root may load or unload launchd jobs"
                            : "not permitted: only root may control the simulated Mac" +
                                  (command.empty() ? std::string() : " (" + command + ")"));
}

bool isNotPermitted(const nlohmann::json& reply) {
    if (!reply.is_object()) {
        return false;
    }
    const auto found = reply.find("notPermitted");
    // Only a boolean true marks a refusal; a "notPermitted" of any other type does not.
    return found != reply.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace virtualmac
