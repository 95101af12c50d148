/*
 * Answers launchctl and service-management control requests for the simulated machine, using a
 * DaemonSupervisor to run the daemons. bootstrap loads a property list from the machine's root
 * directly. registerService loads one bundled in an application and records it in registrations_,
 * keyed by bundle and plist name. While approval is required, a registration is stored but not
 * started until grantApproval. A label may be in use only once across registrations and loaded
 * daemons. handle maps command names to these methods and turns a ServiceError or other exception
 * into a refusal reply, but rethrows MachineRequestError.
 */
#include "Platform/VirtualMac/Launchd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "Platform/ServiceManagement/ServiceErrorJSON.h"
#include "Platform/VirtualMac/BundledDaemon.h"
#include "Platform/VirtualMac/RootOnlyFiles.h"
#include "Platform/VirtualMac/VirtualMachine.h"

namespace virtualmac {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using platform::foundation::ScopedDescriptor;
using platform::servicemanagement::ServiceError;
namespace sm = platform::servicemanagement;

namespace {

// A program launchd may start: one it can execute.
ProgramFile executable(ScopedDescriptor file) {
    // The check is made on the open descriptor, so it applies to the very file that will be
    // executed. Failure is raised as a RootOnlyFileError so the callers' existing handlers catch
    // it.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || (info.st_mode & S_IXUSR) == 0) {
        throw RootOnlyFileError(EACCES, "it is not executable");
    }
    return std::make_shared<const ScopedDescriptor>(std::move(file));
}

// A missing, non-string or empty field raises MachineRequestError, which handle() rethrows instead
// of turning into a refusal.
std::string textField(const json& request, const char* name) {
    const auto found = request.find(name);
    if (found == request.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty()) {
        throw MachineRequestError(std::string("\"") + name + "\" must be a non-empty text");
    }
    return found->get<std::string>();
}

ServiceError serviceError(sm::ServiceManagementErrorCode code, const std::string& description,
                          std::shared_ptr<const ServiceError> underlying = nullptr) {
    return ServiceError(sm::kServiceManagementErrorDomain, code, description,
                        std::move(underlying));
}

ServiceError posixError(int code, const std::string& description) {
    return ServiceError(sm::kPOSIXErrorDomain, code, description);
}

// The reply carries the message text and the structured error together.
ordered_json refusal(const ServiceError& error) {
    return ordered_json{{"ok", false}, {"error", error.what()}, {"failure", sm::toJSON(error)}};
}

}  // namespace

Launchd::Launchd(DaemonSupervisor& daemons, fs::path root,
                 const MachineAdministrators& administrators)
    : daemons_(daemons), root_(std::move(root)), administrators_(administrators) {}

// This scan includes unapproved registrations, which are not yet running in the supervisor.
bool Launchd::registeredLabel(const std::string& label) const {
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [&](const auto& entry) { return entry.second.definition.label == label; });
}

bool Launchd::labelInUse(const std::string& label) const {
    const auto labels = daemons_.labels();
    return registeredLabel(label) || std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Errors map to EINVAL for a bad property list, EPERM for a program that is not root-only or not
// executable, and EEXIST for a label clash. The program is opened before the label check, and that
// same descriptor is what the supervisor runs.
void Launchd::bootstrap(const fs::path& propertyList) {
    DaemonDefinition definition;
    try {
        definition = readDaemonPropertyList(propertyList, root_);
    } catch (const DaemonDefinitionError& error) {
        throw posixError(EINVAL, error.what());
    }
    const std::string& path = definition.arguments.front();
    ProgramFile program;
    try {
        program = executable(openRootOnlyFileUnder(root_, path));
    } catch (const RootOnlyFileError& error) {
        throw posixError(EPERM, path + ": " + error.what());
    }
    if (labelInUse(definition.label)) {
        throw posixError(EEXIST, "the service " + definition.label + " is already loaded");
    }
    daemons_.start(std::move(definition), std::move(program));
}

// Registered services are refused so that a registration never outlives its daemon; they are
// removed through unregisterService.
void Launchd::bootout(const std::string& label) {
    if (registeredLabel(label)) {
        throw posixError(EPERM, "the service " + label +
                                    " is registered by its application; unregister it there");
    }
    if (!daemons_.unload(label)) {
        throw posixError(ESRCH, "no service " + label + " is loaded");
    }
}

std::optional<Launchd::LoadedDaemon> Launchd::loaded(const std::string& label) const {
    const auto definition = daemons_.definition(label);
    if (!definition) {
        return std::nullopt;
    }
    return LoadedDaemon{definition->arguments.front(), daemons_.processIdentifier(label),
                        registeredLabel(label)};
}

// The key is plain string concatenation with no canonicalisation. Example: "/Apps/A.app" and
// "d.plist" give "/Apps/A.app/d.plist", and a different spelling of the same bundle gives a
// different key.
std::string Launchd::registrationKey(const fs::path& bundle, const std::string& plistName) const {
    // Resolving the bundle again here would let a link changed since the caller was checked
    // lead elsewhere.
    return (bundle / plistName).string();
}

// The name is checked before any file access. The open bundle folder is kept so that the program
// is opened through the same checked folder. ENOENT becomes jobPlistNotFound, with a POSIX error
// attached; any other read failure becomes invalidPlist, and a bad program becomes toolNotValid.
Launchd::Registration Launchd::verifiedRegistration(const fs::path& bundle,
                                                    const std::string& plistName) const {
    const fs::path file = bundledDaemonPropertyList(bundle, plistName);
    if (!isPropertyListName(plistName)) {
        throw serviceError(sm::invalidPlist, file.string() + ": is not a property list name");
    }
    std::optional<RootOnlyFolder> folder;
    std::string bytes;
    try {
        folder.emplace(RootOnlyFolder::bundle(bundle));
        bytes = readRootOnlyFile(folder->openFile(fs::path(kBundledDaemonsFolder) / plistName),
                                 maximumDaemonPropertyListBytes);
    } catch (const RootOnlyFileError& error) {
        if (error.code() == ENOENT) {
            throw serviceError(sm::jobPlistNotFound,
                               "the bundle has no daemon property list " + plistName,
                               std::make_shared<const ServiceError>(
                                   posixError(ENOENT, "No such file or directory")));
        }
        throw serviceError(sm::invalidPlist, file.string() + ": " + error.what());
    }
    BundledDaemonDefinition parsed;
    try {
        parsed = parseBundledDaemonPropertyList(bytes, bundle, file.string());
    } catch (const DaemonDefinitionError& failure) {
        throw serviceError(sm::invalidPlist, failure.what());
    }
    try {
        // The registrant is left empty here; registerService fills it in.
        return {parsed.definition, executable(folder->openFile(parsed.program)), std::nullopt};
    } catch (const RootOnlyFileError& error) {
        throw serviceError(sm::toolNotValid,
                           parsed.definition.arguments.front() + ": " + error.what());
    }
}

// A registration reports enabled or requiresApproval. Otherwise, any failure to open the bundled
// file through the root-only checks reports notFound, the same as a bad name.
Launchd::ServiceStatus Launchd::status(const fs::path& bundle, const std::string& plistName) const {
    const auto found = registrations_.find(registrationKey(bundle, plistName));
    if (found != registrations_.end()) {
        return found->second.approved ? ServiceStatus::enabled : ServiceStatus::requiresApproval;
    }
    // A name reaching out of the folder, or a link anywhere, would tell any caller what exists
    // where it cannot look.
    if (!isPropertyListName(plistName)) {
        return ServiceStatus::notFound;
    }
    try {
        RootOnlyFolder::bundle(bundle).openFile(fs::path(kBundledDaemonsFolder) / plistName);
    } catch (const RootOnlyFileError&) {
        return ServiceStatus::notFound;
    }
    return ServiceStatus::notRegistered;
}

// A duplicate key is refused before any file is touched. Under approval, the registration is
// stored unapproved, yet the caller still receives EPERM; grantApproval starts it later. If the
// start fails, nothing is recorded.
void Launchd::registerService(const fs::path& bundle, const std::string& plistName,
                              std::optional<uid_t> user) {
    if (!bundle.is_absolute()) {
        throw posixError(EINVAL, "the bundle path " + bundle.string() + " is not absolute");
    }
    const std::string key = registrationKey(bundle, plistName);
    if (registrations_.count(key) != 0) {
        throw serviceError(sm::alreadyRegistered,
                           "the service " + plistName + " is already registered");
    }
    Registration registration = verifiedRegistration(bundle, plistName);
    registration.registrant = user;
    if (labelInUse(registration.definition.label)) {
        throw posixError(
            EEXIST, "a service labelled " + registration.definition.label + " is already loaded");
    }
    if (approvalRequired_) {
        registrations_[key] = std::move(registration);
        throw posixError(EPERM, "Operation not permitted");
    }
    try {
        daemons_.start(registration.definition, registration.program);
    } catch (const std::exception& failure) {
        throw serviceError(sm::internalFailure, failure.what());
    }
    registration.approved = true;
    registrations_[key] = std::move(registration);
}

void Launchd::unregisterService(const fs::path& bundle, const std::string& plistName,
                                std::optional<uid_t> user) {
    const auto found = registrations_.find(registrationKey(bundle, plistName));
    if (found == registrations_.end()) {
        throw serviceError(sm::jobNotFound, "the service " + plistName + " is not registered");
    }
    // A caller with no user is always refused. Example: a service registered by 501 cannot be
    // removed by user 502 unless 502 is an administrator.
    if (!user || (!administrators_.includes(*user) && found->second.registrant != user)) {
        throw posixError(EPERM,
                         "not permitted: only an administrator or the user who "
                         "registered the service " +
                             plistName + " may unregister it");
    }
    // Only approved registrations were started, so only they have a daemon to unload.
    if (found->second.approved) {
        daemons_.unload(found->second.definition.label);
    }
    registrations_.erase(found);
}

// Labels are fetched again on each pass so that daemons started earlier in the loop are counted.
// An exception from start stops the loop, leaving the registrations already started marked
// approved.
std::size_t Launchd::grantApproval() {
    std::size_t granted = 0;
    for (auto& [key, registration] : registrations_) {
        const auto labels = daemons_.labels();
        if (registration.approved || std::find(labels.begin(), labels.end(),
                                               registration.definition.label) != labels.end()) {
            continue;
        }
        daemons_.start(registration.definition, registration.program);
        registration.approved = true;
        ++granted;
    }
    return granted;
}

// Returns nullopt for a command it does not own, so another handler can take it.
std::optional<ordered_json> Launchd::handle(const std::string& command, const json& request,
                                            const ControlPeer& peer) {
    try {
        if (command == "launchctl.bootstrap") {
            bootstrap(textField(request, "path"));
        } else if (command == "launchctl.bootout") {
            bootout(textField(request, "label"));
        } else if (command == "launchctl.print") {
            const std::string label = textField(request, "label");
            const auto state = loaded(label);
            if (!state) {
                throw posixError(ESRCH, "no service " + label + " is loaded");
            }
            return ordered_json{
                {"ok", true},
                {"label", label},
                {"program", state->program},
                {"pid", state->pid ? ordered_json(*state->pid) : ordered_json(nullptr)},
                {"registered", state->registered}};
        } else if (command == "service.status") {
            return ordered_json{{"ok", true},
                                {"status", sm::toString(status(textField(request, "bundle"),
                                                               textField(request, "plist")))}};
        } else if (command == "service.register") {
            registerService(textField(request, "bundle"), textField(request, "plist"), peer.user);
        } else if (command == "service.unregister") {
            unregisterService(textField(request, "bundle"), textField(request, "plist"), peer.user);
        } else if (command == "approval") {
            const std::string action = textField(request, "action");
            if (action == "grant") {
                return ordered_json{{"ok", true}, {"granted", grantApproval()}};
            }
            if (action != "require" && action != "off") {
                throw MachineRequestError("\"action\" must be require, grant or off");
            }
            // "require" holds back new registrations; "off" lets them start at once.
            requireApproval(action == "require");
        } else {
            return std::nullopt;
        }
        return ordered_json{{"ok", true}};
    } catch (const ServiceError& error) {
        return refusal(error);
    } catch (const MachineRequestError&) {
        throw;
    } catch (const std::exception& error) {
        return refusal(serviceError(sm::internalFailure, error.what()));
    }
}

}  // namespace virtualmac
