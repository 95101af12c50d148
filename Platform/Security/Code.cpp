/*
 * Pins running processes and opened executables and checks them against their code signatures.
 * copyGuestWithProcessIdentifier pins a process by its pidfd, its start time and the device and
 * inode of its image, opened through /proc. stillPinned re-checks all of these after the /proc
 * reads, so that what was read belonged to the pinned process. checkValidity reads the signature,
 * judges the process against what the signature requires, then hashes the image, optionally
 * through an ImageVerificationCache; checkDynamicValidity repeats only the cheap parts. StaticCode
 * wraps an opened file, reached directly or through a bundle's Info.plist, for signature checks
 * and signing information.
 */
#include "Platform/Security/Code.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <string>

#include "Platform/Foundation/Pidfd.h"
#include "Platform/Foundation/ProcessStartTime.h"
#include "Platform/Security/CodeSignature.h"
#include "Platform/Security/ProcessFiles.h"

namespace platform::security {
namespace {

// The pin holds while the pidfd's process has not exited, the pid's current start time equals the
// recorded one, and /proc/<pid>/exe names the same device and inode. A reused pid fails the
// start-time test; a replaced image fails the inode test.
bool stillPinned(const Code::State& state) {
    if (foundation::pidfdProcessHasExited(state.pidfd))
        return false;
    const auto start = foundation::processStartTime(state.processIdentifier);
    if (!start || *start != state.startTime)
        return false;
    struct stat image {};
    if (::stat(procPath(state.processIdentifier, "exe").c_str(), &image) != 0)
        return false;
    return image.st_dev == state.imageDevice && image.st_ino == state.imageInode;
}

// A process in other user or pid namespaces may be named, traced or spoken for by whoever owns
// them; it must live in this process's own. The caller checks the pin afterwards, so that the
// /proc entries read here were the pinned process's.
bool sharesNamespacesWithThisProcess(pid_t pid) {
    // For each namespace link, this process's and the peer's device and inode must match. A failed
    // stat counts as a different namespace.
    for (const char* leaf : {"ns/user", "ns/pid"}) {
        struct stat own {};
        struct stat peer {};
        if (::stat((std::string("/proc/self/") + leaf).c_str(), &own) != 0 ||
            ::stat(procPath(pid, leaf).c_str(), &peer) != 0 || own.st_dev != peer.st_dev ||
            own.st_ino != peer.st_ino)
            return false;
    }
    return true;
}

// What the running process must be besides its image: in this process's namespaces and as its
// signature asks.
bool processIsAcceptable(const Code::State& state, const CodeSignature& signature,
                         const HardenedRuntimeGroupLookup& group) {
    return sharesNamespacesWithThisProcess(state.processIdentifier) &&
           processMeetsRequirements(state.processIdentifier, state.imageFd,
                                    processRequirements(signature), group);
}

// Turns the signature read into a status; only a signed image goes on to hashing.
OSStatus signatureStatus(const SignedImage& image) {
    switch (image.state) {
        case SignedImage::State::unreadable:
            return statusIOError;
        case SignedImage::State::unsignedImage:
            return statusUnsigned;
        case SignedImage::State::damaged:
            return statusSignatureInvalid;
        case SignedImage::State::signedImage:
            break;
    }
    return statusSuccess;
}

// Reads the signature of the file at fd and, unless told not to, checks the image against it.
// The file's identity is taken before anything is read and again afterwards: only an outcome
// read whole from one unchanged file is remembered.
OSStatus imageStatus(int fd, std::uint32_t flags, ImageVerificationCache* cache,
                     SignedImage& image) {
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return statusIOError;
    image = readSignedImage(fd);
    const OSStatus status = signatureStatus(image);
    // An unreadable, unsigned or damaged image, or a caller that asked for no hash, stops here
    // before the costly hash.
    if (status != statusSuccess || (flags & validityWithoutImageHash) != 0)
        return status;
    // Keyed on the identity taken before the signature was read, so a cache hit answers for the
    // file as it was then.
    const auto identity = ImageVerificationCache::identityOf(before);
    if (cache != nullptr) {
        if (const auto known = cache->find(identity))
            return *known;
    }
    // The time the hash began is stored in the cache together with the outcome.
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    const auto hash = hashImage(fd, image.imageSize);
    if (!hash)
        return statusIOError;
    const OSStatus outcome =
        *hash == image.signature->imageHash ? statusSuccess : statusSignatureInvalid;
    // The outcome is remembered only if the file's identity after hashing equals the one before,
    // so a file changed during the hash is never cached.
    struct stat after {};
    if (cache != nullptr && ::fstat(fd, &after) == 0 &&
        ImageVerificationCache::identityOf(after) == identity)
        cache->remember(identity, outcome, started);
    return outcome;
}

bool endsWithAppIgnoringCase(const std::string& name) {
    // At least one character must precede the suffix: ".app" alone does not match, while
    // "Tool.APP" does.
    if (name.size() <= 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return tail == ".app";
}

std::optional<std::string> bundleExecutableName(const std::filesystem::path& infoPlist) {
    const auto text = readSmallFile(infoPlist.string());
    if (!text || text->empty())
        return std::nullopt;
    plist_t root = nullptr;
    // A parse failure leaves root null and yields nothing, so the caller falls back to the
    // bundle's name.
    plist_from_memory(text->data(), static_cast<std::uint32_t>(text->size()), &root);
    if (root == nullptr)
        return std::nullopt;
    std::optional<std::string> name;
    if (plist_get_node_type(root) == PLIST_DICT) {
        const plist_t item = plist_dict_get_item(root, "CFBundleExecutable");
        if (item != nullptr && plist_get_node_type(item) == PLIST_STRING) {
            std::uint64_t length = 0;
            const char* value = plist_get_string_ptr(item, &length);
            if (value != nullptr)
                name = std::string(value, length);
        }
    }
    // Freed only after the name was copied out, since value points into the tree.
    plist_free(root);
    // A name must stay inside Contents/MacOS.
    if (name && (name->empty() || *name == "." || *name == ".." ||
                 name->find('/') != std::string::npos || name->find('\0') != std::string::npos))
        name.reset();
    return name;
}

}  // namespace

// Each State owns its descriptors and closes them when the last Code sharing it is released.
Code::State::~State() {
    if (pidfd >= 0)
        ::close(pidfd);
    if (imageFd >= 0)
        ::close(imageFd);
}

StaticCode::State::~State() {
    if (fd >= 0)
        ::close(fd);
}

OSStatus copyGuestWithProcessIdentifier(pid_t processIdentifier, std::uint32_t, Code& code) {
    // Cleared first, so every failure leaves an empty Code.
    code = Code();
    if (processIdentifier <= 0)
        return statusNoSuchCode;
    auto state = std::make_shared<Code::State>();
    state->processIdentifier = processIdentifier;
    // Taken before anything else is read, so an exit from here on stays detectable even if the pid
    // is reused.
    state->pidfd = foundation::openPidfd(processIdentifier);
    if (state->pidfd < 0)
        return statusNoSuchCode;
    const auto start = foundation::processStartTime(processIdentifier);
    if (!start)
        return statusNoSuchCode;
    state->startTime = *start;
    // Checked after the start time was read, so that time belongs to the living process the pidfd
    // refers to.
    if (foundation::pidfdProcessHasExited(state->pidfd))
        return statusNoSuchCode;

    const std::string exe = procPath(processIdentifier, "exe");
    // Opening through /proc gives the file the process actually runs, even if its path has since
    // been replaced or removed.
    state->imageFd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    if (state->imageFd < 0)
        return statusNoSuchCode;
    struct stat image {};
    if (::fstat(state->imageFd, &image) != 0 || !S_ISREG(image.st_mode))
        return statusNoSuchCode;
    state->imageDevice = image.st_dev;
    state->imageInode = image.st_ino;
    std::error_code error;
    // The path is kept for copyStaticCode and copyPath; the checks compare the device and inode
    // instead.
    state->imagePath = std::filesystem::read_symlink(exe, error);
    if (error)
        return statusNoSuchCode;

    // The image must still belong to the process that was pinned.
    if (!stillPinned(*state))
        return statusNoSuchCode;
    code = Code(std::move(state));
    return statusSuccess;
}

OSStatus copySelf(std::uint32_t flags, Code& code) {
    return copyGuestWithProcessIdentifier(::getpid(), flags, code);
}

OSStatus copyStaticCode(const Code& code, std::uint32_t, StaticCode& staticCode) {
    staticCode = StaticCode();
    const Code::State* state = code.state();
    if (state == nullptr || state->imageFd < 0)
        return statusInvalidObject;
    auto result = std::make_shared<StaticCode::State>();
    // A duplicate of the pinned image descriptor, so the StaticCode keeps that same file open
    // after the Code is gone, and each side closes only its own copy.
    result->fd = ::fcntl(state->imageFd, F_DUPFD_CLOEXEC, 0);
    if (result->fd < 0)
        return statusIOError;
    result->path = state->imagePath;
    staticCode = StaticCode(std::move(result));
    return statusSuccess;
}

std::filesystem::path bundleMainExecutable(const std::filesystem::path& path) {
    std::filesystem::path bundle = path;
    // A trailing separator leaves an empty filename, so "/x/Foo.app/" is first trimmed to
    // "/x/Foo.app".
    if (!bundle.empty() && !bundle.has_filename())
        bundle = bundle.parent_path();
    const std::string name = bundle.filename().string();
    if (!endsWithAppIgnoringCase(name))
        return path;
    const auto executable = bundleExecutableName(bundle / "Contents" / "Info.plist");
    // For example, "/x/Foo.app" without a usable CFBundleExecutable resolves to
    // "/x/Foo.app/Contents/MacOS/Foo".
    return bundle / "Contents" / "MacOS" / executable.value_or(name.substr(0, name.size() - 4));
}

OSStatus createStaticCodeWithPath(const std::filesystem::path& path, std::uint32_t,
                                  StaticCode& staticCode) {
    staticCode = StaticCode();
    if (path.empty())
        return statusInvalidParameter;
    const std::filesystem::path executable = bundleMainExecutable(path);
    auto state = std::make_shared<StaticCode::State>();
    // Non-blocking so that a FIFO at the path cannot stall the caller.
    state->fd = ::open(executable.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (state->fd < 0)
        return statusStaticCodeNotFound;
    struct stat info {};
    // Only a regular file is accepted; a directory or device opened above gives
    // statusStaticCodeNotFound.
    if (::fstat(state->fd, &info) != 0 || !S_ISREG(info.st_mode))
        return statusStaticCodeNotFound;
    // Keeps the path as given (the bundle, not its executable), which copyPath later reports.
    state->path = path;
    staticCode = StaticCode(std::move(state));
    return statusSuccess;
}

OSStatus checkValidity(const Code& code, std::uint32_t flags, ImageVerificationCache* cache,
                       const HardenedRuntimeGroupLookup& group) {
    const Code::State* state = code.state();
    if (state == nullptr || state->imageFd < 0 || state->pidfd < 0)
        return statusInvalidObject;
    // The signature and the process first: a process that cannot pass costs no read of its image.
    SignedImage image;
    // This first pass reads only the signature, with no cache and no hash, so the process checks
    // below have a signature to judge against.
    OSStatus status = imageStatus(state->imageFd, validityWithoutImageHash, nullptr, image);
    if (status != statusSuccess)
        return status;
    if (!processIsAcceptable(*state, *image.signature, group))
        return statusGuestRefused;
    if ((flags & validityWithoutImageHash) == 0) {
        // The second pass reads the signature again and hashes the image, through the cache when
        // one is given.
        status = imageStatus(state->imageFd, flags, cache, image);
        if (status != statusSuccess)
            return status;
    }
    // What was read above must still describe the pinned process.
    if (!stillPinned(*state))
        return statusNoSuchCode;
    return statusSuccess;
}

OSStatus checkDynamicValidity(const Code& code, std::uint32_t,
                              const HardenedRuntimeGroupLookup& group) {
    const Code::State* state = code.state();
    if (state == nullptr || state->imageFd < 0 || state->pidfd < 0)
        return statusInvalidObject;
    // Checked both before and after the /proc reads, so a pid reused in between cannot pass with
    // another process's data.
    if (!stillPinned(*state))
        return statusNoSuchCode;
    // The record only, never the image: this runs for every message.
    const SignedImage image = readSignedImage(state->imageFd);
    // Anything but a signed image, including an unreadable one, answers statusSignatureInvalid
    // here.
    if (image.state != SignedImage::State::signedImage)
        return statusSignatureInvalid;
    if (!processIsAcceptable(*state, *image.signature, group))
        return statusGuestRefused;
    if (!stillPinned(*state))
        return statusNoSuchCode;
    return statusSuccess;
}

bool adoptHardenedRuntime() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const SignedImage image = readSignedImage(fd);
    ::close(fd);
    if (image.state != SignedImage::State::signedImage ||
        (image.signature->flags & codeFlagRuntime) == 0)
        return false;
    // Reached only when the process's own image reads as signed with the runtime flag; the result
    // is whether prctl succeeded.
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

OSStatus checkStaticCodeValidity(const StaticCode& staticCode, std::uint32_t) {
    const StaticCode::State* state = staticCode.state();
    if (state == nullptr || state->fd < 0)
        return statusInvalidObject;
    SignedImage image;
    // Always hashes: defaultFlags lacks validityWithoutImageHash, and no cache is used.
    return imageStatus(state->fd, defaultFlags, nullptr, image);
}

OSStatus copySigningInformation(const StaticCode& staticCode, std::uint32_t flags,
                                Value& information) {
    // Starts from an empty dictionary, so unsigned code answers success with it, and every error
    // return leaves it empty.
    information = Value(Dictionary{});
    const StaticCode::State* state = staticCode.state();
    if (state == nullptr || state->fd < 0)
        return statusInvalidObject;
    const SignedImage image = readSignedImage(state->fd);
    switch (image.state) {
        case SignedImage::State::unreadable:
            return statusIOError;
        case SignedImage::State::damaged:
            return statusSignatureInvalid;
        case SignedImage::State::unsignedImage:
            return statusSuccess;
        case SignedImage::State::signedImage:
            break;
    }
    const CodeSignature& signature = *image.signature;
    // unique holds the code-directory hash of the signature record.
    const auto cdHash = codeDirectoryHash(image.record);
    Dictionary dictionary;
    dictionary.emplace(infoIdentifier, Value(signature.identifier));
    dictionary.emplace(infoUnique, Value(Data(cdHash.begin(), cdHash.end())));
    if ((flags & signingInformationFlag) != 0) {
        dictionary.emplace(infoFlags, Value(Number{signature.flags}));
        if (!signature.entitlementsPropertyList.empty()) {
            // Malformed entitlements fail the whole call instead of being left out of the
            // dictionary.
            try {
                dictionary.emplace(
                    infoEntitlementsDict,
                    Value(entitlementsFromPropertyList(signature.entitlementsPropertyList)));
            } catch (const SigningError&) {
                return statusSignatureInvalid;
            }
        }
        if (signature.teamIdentifier)
            dictionary.emplace(infoTeamIdentifier, Value(*signature.teamIdentifier));
    }
    information = Value(std::move(dictionary));
    return statusSuccess;
}

OSStatus copyPath(const StaticCode& staticCode, std::uint32_t, std::filesystem::path& path) {
    const StaticCode::State* state = staticCode.state();
    if (state == nullptr)
        return statusInvalidObject;
    path = state->path;
    return statusSuccess;
}

CodeSigningServices systemCodeSigningServices(std::shared_ptr<ImageVerificationCache> cache,
                                              HardenedRuntimeGroupLookup group) {
    // The checkValidity lambda holds its own copy of the cache pointer, so the cache stays alive
    // as long as any copy of the set does; both lambdas copy the group lookup.
    return CodeSigningServices{
        &copyGuestWithProcessIdentifier,
        &copySelf,
        &copyStaticCode,
        &createStaticCodeWithPath,
        [cache, group](const Code& code, std::uint32_t flags) {
            return checkValidity(code, flags, cache.get(), group);
        },
        &checkStaticCodeValidity,
        &copySigningInformation,
        &copyPath,
        [group](const Code& code, std::uint32_t flags) {
            return checkDynamicValidity(code, flags, group);
        },
    };
}

}  // namespace platform::security
