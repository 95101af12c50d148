/*
 * Implements the listener's accept decision. The authorizer checks the new process by its pid; a
 * failure is audited and logged through recordRejection and the connection is refused. An accepted
 * connection gets the protocol interface, a fresh HelperService over the shared controller and a
 * peer requirement built from the live check for that pid. Only then is it resumed.
 */
#include "VentrellaHelper/ListenerDelegate.h"

#include <atomic>
#include <utility>

#include "Platform/XPC/Connection.h"
#include "VentrellaHelper/HelperService.h"
#include "VentrellaSecurity/LiveClientCodeInspector.h"

namespace ventrella::helper {
namespace {

void recordRejection(security::ClientAuthorizationAuditLog& auditLog,
                     const applog::AppLog::Channel& log,
                     security::ClientAuthorizationFailure failure, std::int32_t pid) {
    // A failed audit write must not let the client in; its outcome is not needed.
    (void)auditLog.record(failure);
    using applog::pub;
    // Reason and pid are logged as public values.
    log.error(applog::AppLogMessage() << "client.rejected reason="
                                      << pub(security::rawValue(failure)) << " pid=" << pub(pid));
}

}  // namespace

ListenerDelegate::ListenerDelegate(std::shared_ptr<SMCController> controller,
                                   security::ClientCodeAuthorizer authorizer,
                                   std::shared_ptr<security::ClientAuthorizationAuditLog> auditLog,
                                   applog::AppLog::Channel log, LiveCheckProvider liveCheckProvider)
    : controller_(std::move(controller)),
      authorizer_(std::move(authorizer)),
      auditLog_(std::move(auditLog)),
      log_(std::move(log)),
      liveCheckProvider_(std::move(liveCheckProvider)) {
    // Without a provider, each connection's check comes from LiveClientCodeInspector for its pid.
    if (!liveCheckProvider_) {
        liveCheckProvider_ = [](std::int32_t pid) {
            return security::LiveClientCodeInspector::liveCheck(pid);
        };
    }
}

bool ListenerDelegate::shouldAcceptNewConnection(platform::xpc::Connection& newConnection) {
    const auto pid = static_cast<std::int32_t>(newConnection.processIdentifier());
    const auto result = authorizer_.authorize(pid);
    if (!result.isSuccess()) {
        recordRejection(*auditLog_, log_, result.error(), pid);
        return false;
    }
    // Interface, exported object and requirement are all set before resume, so no request is
    // served before they exist.
    newConnection.setExportedInterface(helperProtocolInterface());
    newConnection.setExportedObject(std::make_shared<HelperService>(controller_));
    // A client that fails the live check later is refused as at the door: its connection closes,
    // and the refusal is audited and logged once (the connection never serves it again).
    newConnection.setPeerRequirement([check = liveCheckProvider_(pid),
                                      refused = std::make_shared<std::atomic<bool>>(false),
                                      auditLog = auditLog_, log = log_, pid] {
        // Once refused, later requests fail without running the check again.
        if (refused->load())
            return false;
        if (check())
            return true;
        // exchange lets only the first failing request audit and log, even when two fail at the
        // same time.
        if (!refused->exchange(true))
            recordRejection(*auditLog, log,
                            security::ClientAuthorizationFailure::liveValidationFailed, pid);
        return false;
    });
    newConnection.resume();
    return true;
}

}  // namespace ventrella::helper
