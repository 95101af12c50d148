/*
 * Runs real probe programs and checks what the code-signing checks say about them. Most tests
 * start a probe through ProbeProcess, wait for its ready line, then ask a ClientCodeAuthorizer
 * built by authorizeProbe, or LiveClientCodeInspector directly, about its process id, and expect
 * finish() to return 0. Some cases change a running probe between two checks by sending it a line
 * ("load", "exec", "unshare-user") or by attaching with ptrace. The fixture gives each test a
 * fresh directory under /tmp for tampered or re-owned copies and removes it afterwards; tests that
 * must lay out files for other users skip themselves unless run as root.
 */
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Platform/Security/Code.h"
#include "Platform/Security/CodeSignature.h"
#include "SecurityProbes.h"
#include "Support/HardenedCopy.h"
#include "Support/ProbeProcess.h"
#include "VentrellaSecurity/ClientCodeAuthorizer.h"
#include "VentrellaSecurity/ClientCodeSignaturePolicy.h"
#include "VentrellaSecurity/LiveClientCodeInspector.h"

namespace {

namespace ps = platform::security;
namespace vs = ventrella::security;
using ventrella::testsupport::ProbeProcess;
using Failure = vs::ClientAuthorizationFailure;

// The cdhash of a program file, as the helper would store it.
std::string fileCdHash(const std::filesystem::path& path) {
    // EXPECT failures here do not stop the helper: when the signing information has no unique
    // entry it returns an empty string, which the callers' later size or equality checks then
    // reject.
    ps::StaticCode code;
    EXPECT_EQ(ps::createStaticCodeWithPath(path, 0, code), ps::statusSuccess);
    ps::Value information;
    EXPECT_EQ(ps::copySigningInformation(code, ps::signingInformationFlag, information),
              ps::statusSuccess);
    const auto* dictionary = information.dictionary();
    if (dictionary == nullptr || !dictionary->contains(ps::infoUnique))
        return {};
    return ps::lowercaseHex(*dictionary->at(ps::infoUnique).data());
}

// Builds an authorizer with the hardened-runtime policy and the given group lookup. The last
// argument stands in for the stored hash: it hands back expectedHash with a newline appended,
// captured by value so the lambda does not depend on the caller's string. Tests pass their own
// group lookup to act out a system without the group.
vs::Result<vs::Success, Failure> authorizeProbe(
    pid_t pid, const std::string& expectedHash,
    ps::HardenedRuntimeGroupLookup group = ps::lookUpHardenedRuntimeGroup) {
    const vs::ClientCodeAuthorizer authorizer(
        "com.quillmoor.Ventrella", vs::ClientCodeSignaturePolicy::hardenedRuntime,
        ps::systemCodeSigningServices({}, std::move(group)),
        [expectedHash] { return vs::Result<std::string, Failure>::success(expectedHash + "\n"); });
    return authorizer.authorize(pid);
}

// Maps acceptance to nullopt and a refusal to its reason, so each expectation is a single
// EXPECT_EQ against an optional in which nullopt means accepted.
std::optional<Failure> refusal(const vs::Result<vs::Success, Failure>& result) {
    return result.isSuccess() ? std::nullopt : std::optional(result.error());
}

class RealProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so after a successful call pattern holds the path
        // it created.
        char pattern[] = "/tmp/ventrella-probes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Other users reach what the test lays out in the directory, whatever the permissions of the
    // build tree.
    void openDirectory() { std::filesystem::permissions(directory, std::filesystem::perms(0755)); }
    // A copy of a file with the owner and mode given.
    std::filesystem::path copyOwned(const std::filesystem::path& file, const std::string& name,
                                    uid_t owner, gid_t group, mode_t mode) {
        // copy_file with default options reports an error if the target exists, so each name may
        // be used only once per test.
        const auto copy = directory / name;
        std::filesystem::copy_file(file, copy);
        EXPECT_EQ(::chown(copy.c_str(), owner, group), 0);
        // The mode is set after chown because a change of owner may clear the set-group-ID bit.
        EXPECT_EQ(::chmod(copy.c_str(), mode), 0);
        return copy;
    }

    // A copy of a probe with one digit of its marker changed: it still runs, but
    // its image no longer matches its signature.
    std::filesystem::path tamperedCopy(const std::string& probe = "good") {
        // The whole image is read into memory so one byte can be changed and the rest written back
        // unchanged.
        std::ifstream in(probePath(probe), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = bytes.find("ventrella-probe-marker-0000");
        if (at == std::string::npos) {
            // Writing at npos would overrun the copy: stop the test here.
            throw std::runtime_error("the probe carries no marker to change");
        }
        // The shortened marker is 26 characters long, so at + 26 is the marker's last digit:
        // "...-0000" becomes "...-0001", the same length, so the program still runs.
        bytes[at + std::string("ventrella-probe-marker-000").size()] = '1';
        const auto path = directory / ("tampered-" + probe);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its permissions change.
        std::ofstream(path, std::ios::binary) << bytes;
        // Mode 0700: executable by the test's own user, with no set-group-ID bit.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::filesystem::path directory;
};

TEST_F(RealProcessTest, CorrectlySignedProcessIsAcceptedWithItsEvidence) {
    const std::string hash = fileCdHash(probePath("good"));
    // A cdhash printed as lowercase hex is 40 characters; an empty result from fileCdHash stops
    // the test here.
    ASSERT_EQ(hash.size(), 40u);
    ProbeProcess process(probePath("good"));
    ASSERT_TRUE(process.waitReady());

    const auto evidence = vs::LiveClientCodeInspector::evidence(process.pid());
    ASSERT_TRUE(evidence.isSuccess()) << vs::rawValue(evidence.error());
    EXPECT_EQ(evidence.value(),
              (vs::ClientCodeEvidence{"com.quillmoor.Ventrella", hash, 0x12000, false}));
    EXPECT_EQ(refusal(authorizeProbe(process.pid(), hash)), std::nullopt);
    // Forty 'a's have the right length and form but are not this image's hash, so the refusal
    // shows the value itself is compared.
    EXPECT_EQ(refusal(authorizeProbe(process.pid(), std::string(40, 'a'))),
              Failure::cdHashMismatch);
    EXPECT_EQ(process.finish(), 0);
}

TEST_F(RealProcessTest, EachWrongProcessIsRefusedWithItsReason) {
    const std::string goodHash = fileCdHash(probePath("good"));
    const auto tampered = tamperedCopy();
    struct Case {
        std::filesystem::path program;
        std::vector<std::string> environment;
        std::optional<Failure> expected;
    };
    const Case cases[] = {
        {tampered, {}, Failure::liveValidationFailed},
        {probePath("unsigned"), {}, Failure::liveValidationFailed},
        {probePath("wrong-identifier"), {}, Failure::identifierMismatch},
        // What the signature states is judged before the image is read.
        {tamperedCopy("wrong-identifier"), {}, Failure::identifierMismatch},
        {tamperedCopy("no-flags"), {}, Failure::requiredFlagsMissing},
        {probePath("no-flags"), {}, Failure::requiredFlagsMissing},
        {probePath("good"), {"LD_PRELOAD=libm.so.6"}, Failure::liveValidationFailed},
        {probePath("good"), {"LD_LIBRARY_PATH=/nonexistent"}, Failure::liveValidationFailed},
        {probePath("good"), {"LD_AUDIT=/nonexistent/audit.so"}, Failure::liveValidationFailed},
        {probePath("good"), {"GCONV_PATH=/nonexistent"}, Failure::liveValidationFailed},
        {probePath("good"), {"QT_PLUGIN_PATH=/nonexistent"}, Failure::liveValidationFailed},
        {probePath("good"),
         {"QT_QPA_PLATFORM_PLUGIN_PATH=/nonexistent"},
         Failure::liveValidationFailed},
        {probePath("good"), {"QML2_IMPORT_PATH=/nonexistent"}, Failure::liveValidationFailed},
        {probePath("good"), {"QML_IMPORT_PATH=/nonexistent"}, Failure::liveValidationFailed},
        // A variable that merely starts like one of them is no loader setting.
        {probePath("good"), {"QT_PLUGIN_PATHS_NOTE=x"}, std::nullopt},
        // Without a hardened-runtime claim the loader settings are not examined.
        {probePath("no-flags"), {"LD_PRELOAD=libm.so.6"}, Failure::requiredFlagsMissing},
    };
    // Every case runs its own probe and is judged against the untampered good probe's hash.
    for (const auto& c : cases) {
        ProbeProcess process(c.program, c.environment);
        ASSERT_TRUE(process.waitReady()) << c.program;
        EXPECT_EQ(refusal(authorizeProbe(process.pid(), goodHash)), c.expected)
            << c.program << (c.environment.empty() ? "" : " " + c.environment.front());
        EXPECT_EQ(process.finish(), 0);
    }
}

TEST_F(RealProcessTest, EntitlementReplacesLibraryValidationForAHardenedProcess) {
    const auto program = probePath("entitled");
    ProbeProcess process(program);
    ASSERT_TRUE(process.waitReady());
    const auto evidence = vs::LiveClientCodeInspector::evidence(process.pid());
    ASSERT_TRUE(evidence.isSuccess());
    EXPECT_TRUE(evidence.value().disablesLibraryValidation);
    // Signature flags differ from the good probe's 0x12000; with its entitlement the probe is
    // still accepted against its own file's hash.
    EXPECT_EQ(evidence.value().signatureFlags, 0x10000u);
    EXPECT_EQ(refusal(authorizeProbe(process.pid(), fileCdHash(program))), std::nullopt);
    process.finish();
}

TEST_F(RealProcessTest, ProcessesThatAreGoneAreNotFound) {
    const std::string hash = fileCdHash(probePath("good"));
    // The process lives only inside the block; once its destructor has run, reapedPid names no
    // running probe.
    pid_t reapedPid = 0;
    {
        ProbeProcess process(probePath("good"));
        ASSERT_TRUE(process.waitReady());
        reapedPid = process.pid();
        process.finish();
    }
    EXPECT_EQ(refusal(authorizeProbe(reapedPid, hash)), Failure::guestLookupFailed);

    ProbeProcess zombie(probePath("good"));
    ASSERT_TRUE(zombie.waitReady());
    // The probe has exited but has not been waited for, so its id still exists as a zombie; it is
    // refused all the same.
    ASSERT_TRUE(zombie.waitUntilExitedButNotReaped());
    EXPECT_EQ(refusal(authorizeProbe(zombie.pid(), hash)), Failure::guestLookupFailed);
    zombie.finish();

    // Neither 0 nor -1 names a single process, and both are refused as not found.
    EXPECT_EQ(refusal(authorizeProbe(0, hash)), Failure::guestLookupFailed);
    EXPECT_EQ(refusal(authorizeProbe(-1, hash)), Failure::guestLookupFailed);
}

TEST_F(RealProcessTest, TracedHardenedProcessIsRefused) {
    ProbeProcess process(probePath("good"));
    ASSERT_TRUE(process.waitReady());
    const std::string hash = fileCdHash(probePath("good"));
    // The same process is accepted first, so the later refusal comes from the tracer alone.
    ASSERT_EQ(refusal(authorizeProbe(process.pid(), hash)), std::nullopt);
    // PTRACE_SEIZE attaches without stopping the probe, so it keeps reading its input and can
    // still finish.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, process.pid(), nullptr, nullptr), 0)
        << "tracing is not permitted here";
    EXPECT_EQ(refusal(authorizeProbe(process.pid(), hash)), Failure::liveValidationFailed);
    EXPECT_EQ(process.finish(), 0);
}

TEST_F(RealProcessTest, HardenedProcessOfAnotherUserMustBeTheUntouchedSetGroupIDProgram) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "starting a probe as another user needs root";
    }
    const auto group = ps::lookUpHardenedRuntimeGroup();
    ASSERT_TRUE(group) << "scripts/setup creates the group";
    // The copies below must be reachable by the user 65534 that the launchers switch to.
    openDirectory();
    using ventrella::testsupport::installHardenedCopy;
    const auto good = installHardenedCopy(probePath("good"), directory, "good");
    const auto unhardened = installHardenedCopy(probePath("no-flags"), directory, "no-flags");
    constexpr gid_t kNoGroup = 65534;
    // Four faulty copies: 0755 without set-group-ID; 02775, set-group-ID to the hardened group but
    // group-writable; set-group-ID to kNoGroup; and set-group-ID to the group but owned by user
    // 65534.
    const auto plain = copyOwned(probePath("good"), "plain", 0, 0, 0755);
    const auto groupWritable = copyOwned(probePath("good"), "group-writable", 0, *group, 02775);
    const auto otherGroup = copyOwned(probePath("good"), "other-group", 0, kNoGroup, 02755);
    const auto ownedByUser = copyOwned(probePath("good"), "owned-by-user", 65534, *group, 02755);
    // setpriv runs the probe with real and effective user and group 65534 and no supplementary
    // groups.
    const std::vector<std::string> asNobody{"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
    // Its own user namespace without a root of its own: the kernel hands the files of the sealed
    // process to the real root, but whoever made the namespace may trace it.
    std::vector<std::string> inOwnNamespace = asNobody;
    inOwnNamespace.insert(inOwnNamespace.end(), {"unshare", "--map-current-user"});
    const std::string hardenedGroup = std::to_string(*group);
    // Still user 65534, but keeping the hardened group among its supplementary groups.
    const std::vector<std::string> amongItsGroups{"setpriv", "--reuid=65534", "--regid=65534",
                                                  "--groups=" + hardenedGroup};
    const std::vector<std::string> ofTheGroup{"setpriv", "--reuid=65534",
                                              "--regid=" + hardenedGroup, "--clear-groups"};
    std::vector<std::string> withoutNewPrivileges{"setpriv", "--no-new-privs"};
    // Skipping "setpriv" in asNobody gives {"setpriv", "--no-new-privs", "--reuid=65534",
    // "--regid=65534", "--clear-groups"}; with no_new_privs set, exec of the set-group-ID copy
    // does not grant its group.
    withoutNewPrivileges.insert(withoutNewPrivileges.end(), asNobody.begin() + 1, asNobody.end());
    const ps::HardenedRuntimeGroupLookup live = ps::lookUpHardenedRuntimeGroup;
    const ps::HardenedRuntimeGroupLookup noSuchGroup = [] { return std::optional<gid_t>(); };
    // The hash is taken from the installed copy, the file every set-group-ID case except the
    // faulty copies runs.
    const std::string hash = fileCdHash(good);
    struct Case {
        const char* what;
        std::filesystem::path program;
        std::vector<std::string> environment;
        // Held by reference: the launchers and lookups are locals declared above, which outlive
        // the loop below.
        const std::vector<std::string>& launcher;
        const ps::HardenedRuntimeGroupLookup& group;
        std::optional<Failure> expected;
    };
    const Case cases[] = {
        {"the genuine program", good, {}, asNobody, live, std::nullopt},
        // Anyone of the same user could read its memory or attach to it.
        {"opened by itself",
         good,
         {"PROBE_DUMPABLE=1"},
         asNobody,
         live,
         Failure::liveValidationFailed},
        // Without a hardened-runtime claim nobody asks.
        {"without the hardened runtime",
         unhardened,
         {"PROBE_DUMPABLE=1"},
         asNobody,
         live,
         Failure::requiredFlagsMissing},
        {"in its own namespace", good, {}, inOwnNamespace, live, Failure::liveValidationFailed},
        {"without the hardened runtime in its own namespace",
         unhardened,
         {},
         inOwnNamespace,
         live,
         Failure::liveValidationFailed},
        // Not started with the group: from an image without it, or by an exec that may not give
        // it.
        {"root's but not set-group-ID", plain, {}, asNobody, live, Failure::liveValidationFailed},
        {"set-group-ID to another group",
         otherGroup,
         {},
         asNobody,
         live,
         Failure::liveValidationFailed},
        {"without new privileges",
         good,
         {},
         withoutNewPrivileges,
         live,
         Failure::liveValidationFailed},
        // An image someone but root may change.
        {"writable by its group", groupWritable, {}, asNobody, live, Failure::liveValidationFailed},
        {"owned by the user", ownedByUser, {}, asNobody, live, Failure::liveValidationFailed},
        // A user of the group holds it whatever it runs.
        {"a member of the group", good, {}, amongItsGroups, live, Failure::liveValidationFailed},
        {"of the group", good, {}, ofTheGroup, live, Failure::liveValidationFailed},
        {"on a system without the group",
         good,
         {},
         asNobody,
         noSuchGroup,
         Failure::liveValidationFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeProcess process(c.program, c.environment, c.launcher);
        ASSERT_TRUE(process.waitReady());
        EXPECT_EQ(refusal(authorizeProbe(process.pid(), hash, c.group)), c.expected);
        EXPECT_EQ(process.finish(), 0);
    }
}

TEST_F(RealProcessTest, LibraryValidationAdmitsOnlyRootsCodeUnlessItsEntitlementDisablesIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "laying out files of root's and other users' needs root";
    }
    openDirectory();
    // Plug-in copies: root-owned 0644, owned by user 65534, and root-owned but group-writable
    // 0664.
    const auto rootsPlugIn = copyOwned(PLUG_IN, "roots.so", 0, 0, 0644);
    const auto usersPlugIn = copyOwned(PLUG_IN, "users.so", 65534, 65534, 0644);
    const auto groupWritablePlugIn = copyOwned(PLUG_IN, "group-writable.so", 0, 0, 0664);
    using ventrella::testsupport::installHardenedCopy;
    const auto good = installHardenedCopy(probePath("good"), directory, "good");
    const auto entitled = installHardenedCopy(probePath("entitled"), directory, "entitled");
    // An empty launcher runs the probe directly, as the root user the test runs as.
    const std::vector<std::string> asRoot;
    const std::vector<std::string> asNobody{"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
    struct Case {
        std::filesystem::path program;
        const std::vector<std::string>& launcher;
        std::filesystem::path plugIn;
        std::optional<Failure> expected;
    };
    const Case cases[] = {
        {probePath("good"), asRoot, rootsPlugIn, std::nullopt},
        // Root's own processes too: one rule for every client.
        {probePath("good"), asRoot, usersPlugIn, Failure::liveValidationFailed},
        {probePath("good"), asRoot, groupWritablePlugIn, Failure::liveValidationFailed},
        {good, asNobody, usersPlugIn, Failure::liveValidationFailed},
        {entitled, asNobody, usersPlugIn, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.filename().string() + (c.launcher.empty() ? " as root" : "") +
                     " with " + c.plugIn.filename().string());
        const std::string hash = fileCdHash(c.program);
        ProbeProcess process(c.program, {}, c.launcher);
        ASSERT_TRUE(process.waitReady());
        // Every probe is accepted before the load, so a refusal afterwards comes from the loaded
        // plug-in alone.
        EXPECT_EQ(refusal(authorizeProbe(process.pid(), hash)), std::nullopt) << "before";
        // The probe loads the file and prints a second ready line, which the next waitReady waits
        // for.
        process.send("load " + c.plugIn.string());
        ASSERT_TRUE(process.waitReady());
        EXPECT_EQ(refusal(authorizeProbe(process.pid(), hash)), c.expected);
        EXPECT_EQ(process.finish(), 0);
    }
}

TEST_F(RealProcessTest, LiveCheckRefusesATraceANamespaceAPlugInOrAnotherImageAtAnyLaterMessage) {
    enum class Change { none, traced, ownUserNamespace, usersPlugIn };
    struct Case {
        const char* probe;
        Change change;
        bool stillLive;
    };
    const Case cases[] = {
        {"good", Change::none, true},
        {"good", Change::traced, false},
        // Nothing claims the hardened runtime: a tracer is its own business.
        {"no-flags", Change::traced, true},
        {"good", Change::ownUserNamespace, false},
        {"no-flags", Change::ownUserNamespace, false},
        {"good", Change::usersPlugIn, false},
        // Its entitlement lets it load code that is not root's.
        {"entitled", Change::usersPlugIn, true},
    };
    // Copied once and shared by every case; loaded only by the usersPlugIn cases.
    const auto usersPlugIn = copyOwned(PLUG_IN, "users.so", 65534, 65534, 0644);
    for (const auto& c : cases) {
        // The change prints as its position in the enum, for example 2 for ownUserNamespace.
        SCOPED_TRACE(std::string(c.probe) + " change " +
                     std::to_string(static_cast<int>(c.change)));
        ProbeProcess process(probePath(c.probe));
        ASSERT_TRUE(process.waitReady());
        // The returned callable is kept and called again after each change, so every call judges
        // the process as it is then.
        const auto check = vs::LiveClientCodeInspector::liveCheck(process.pid());
        EXPECT_TRUE(check()) << "just after acceptance";
        if (c.change == Change::traced) {
            ASSERT_EQ(::ptrace(PTRACE_SEIZE, process.pid(), nullptr, nullptr), 0);
        } else if (c.change == Change::ownUserNamespace) {
            process.send("unshare-user");
            ASSERT_TRUE(process.waitReady());
        } else if (c.change == Change::usersPlugIn) {
            process.send("load " + usersPlugIn.string());
            ASSERT_TRUE(process.waitReady());
        }
        EXPECT_EQ(check(), c.stillLive);
        // Only the unchanged case goes on to exec; the others are already judged after their
        // change.
        if (c.change == Change::none) {
            // Same process id and start time, another image.
            process.send("exec " + probePath("no-flags").string());
            ASSERT_TRUE(process.waitReady());
            EXPECT_FALSE(check());
        }
        process.finish();
        // Once the probe has finished, the same callable reports it not live for every case.
        EXPECT_FALSE(check()) << "gone";
    }
    // A check made for an id that names no process reports not live from its first call.
    EXPECT_FALSE(vs::LiveClientCodeInspector::liveCheck(-1)());
}

TEST_F(RealProcessTest, PinnedCodeNoLongerValidatesOnceTheProcessIsReplacedOrGone) {
    ProbeProcess process(probePath("no-flags"));
    ASSERT_TRUE(process.waitReady());
    ps::Code code;
    // The Code obtained here stays tied to the image running now, not just to the process id.
    ASSERT_EQ(ps::copyGuestWithProcessIdentifier(process.pid(), 0, code), ps::statusSuccess);
    EXPECT_EQ(ps::checkValidity(code, vs::LiveClientCodeInspector::validationFlags),
              ps::statusSuccess);

    // Same process id and start time, another image.
    process.send("exec " + probePath("good").string());
    ASSERT_TRUE(process.waitReady());
    // After exec the old object no longer finds its code, even though the process id and start
    // time have not changed.
    EXPECT_EQ(ps::checkValidity(code, 0), ps::statusNoSuchCode);
    ps::Code replaced;
    ASSERT_EQ(ps::copyGuestWithProcessIdentifier(process.pid(), 0, replaced), ps::statusSuccess);
    // A fresh lookup of the same id finds the new image, which validates with flags 0.
    EXPECT_EQ(ps::checkValidity(replaced, 0), ps::statusSuccess);

    // The static code of pinned running code is the image it was started from.
    ps::StaticCode staticCode;
    ASSERT_EQ(ps::copyStaticCode(code, 0, staticCode), ps::statusSuccess);
    std::filesystem::path path;
    ASSERT_EQ(ps::copyPath(staticCode, 0, path), ps::statusSuccess);
    // Static code from the pinned object still points at the file the process was started from,
    // not at the image exec loaded.
    EXPECT_EQ(path, probePath("no-flags"));

    process.finish();
    // Once the process is gone, neither the pinned object nor the fresh one validates.
    EXPECT_NE(ps::checkValidity(replaced, 0), ps::statusSuccess);
    EXPECT_NE(ps::checkValidity(code, 0), ps::statusSuccess);
}

TEST(RunningCode, ThisUnsignedProgramIsFoundButNotValid) {
    ps::Code self;
    ASSERT_EQ(ps::copySelf(0, self), ps::statusSuccess);
    // The test runner itself is found as running code but carries no signature.
    EXPECT_EQ(ps::checkValidity(self, 0), ps::statusUnsigned);
    // A default-constructed Code is refused as an invalid object by both calls, rather than looked
    // up.
    EXPECT_EQ(ps::checkValidity(ps::Code(), 0), ps::statusInvalidObject);
    ps::StaticCode staticCode;
    EXPECT_EQ(ps::copyStaticCode(ps::Code(), 0, staticCode), ps::statusInvalidObject);
}

}  // namespace
