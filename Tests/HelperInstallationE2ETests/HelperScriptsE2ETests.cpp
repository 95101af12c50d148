/*
 * End-to-end tests of the bundle's helper install and uninstall scripts, run inside a SimulatedMac
 * root. The scripts are driven through runWithAdministratorPrivileges or through runJoined. Each
 * test checks the exit code, the exact output, file owners and modes, the recorded client hash and
 * the daemon that launchd reports as loaded. Each test builds its own simulated machine, so no
 * state passes between tests, but steps within a test depend on order. The first test installs,
 * reinstalls over the running helper, is denied a removal, removes, and removes again. The small
 * helpers here read a path's owner and mode and a file's bytes, and copy the bundle to a path that
 * is hard to quote.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "InstallationHarness.h"
#include "Support/LocalUser.h"

namespace ventrella::e2e {
namespace {

namespace fs = std::filesystem;

// Exact text a successful run must print; tests compare the whole output with it, so any extra
// line fails them.
const std::string installed = "Ventrella Helper was installed.\n";
const std::string removed =
    "Ventrella Helper was removed; fan control is now managed by Apple Automatic.\n";

// Owner and permission bits of a path, compared together through the defaulted equality.
struct Ownership {
    uid_t owner;
    unsigned mode;
    bool operator==(const Ownership&) const = default;
};

// Uses lstat, so a symlink reports its own owner and mode rather than its target's. A path that
// lstat cannot read yields uid -1 and mode 0, which matches no expected pair. Masking with 07777
// drops the file-type bits: a regular file with st_mode 0100755 compares as 0755.
Ownership ownershipOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {static_cast<uid_t>(-1), 0};
    return {info.st_uid, static_cast<unsigned>(info.st_mode & 07777)};
}

// Reads the whole file as bytes; if the file cannot be opened, the iterators start equal and the
// result is empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bundle whose path holds a blank, double quotes and a backslash: each reaches the shell intact.
fs::path awkwardBundle(const SimulatedMac& mac) {
    // The folder name carries a blank, two double quotes and a backslash, so a script that splits
    // or unescapes its own path would miss the copy.
    const fs::path bundle = mac.root() / "Applications/My \"Fan\" \\ Tools/Ventrella.app";
    fs::create_directories(bundle.parent_path());
    // copy_symlinks keeps links inside the bundle as links, so the copy has the same layout as the
    // original bundle.
    fs::copy(mac.root() / "Applications/Ventrella.app", bundle,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return bundle;
}

TEST(HelperScripts, InstallWithAuthorizationThenTheHelperAnswersAndRemovalTakesItAway) {
    SimulatedMac mac("apple-silicon", {"--bundle-only", "--codesign", CODESIGN_TOOL});
    const fs::path bundle = awkwardBundle(mac);
    const fs::path scripts = bundle / "Contents/Resources";
    // The client must fail before installation, so its later success can only come from the
    // installed helper.
    EXPECT_NE(mac.client({"status"}).exitCode, 0) << "no helper before installation";

    auto outcome = runWithAdministratorPrivileges(mac, scripts / "install-helper.sh");
    // pipeClosed means the output pipe reached end of file. A daemon started by the script that
    // inherited the pipe would hold it open.
    EXPECT_TRUE(outcome.pipeClosed) << "a child of the script held the output pipe";
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, installed);

    const fs::path support = mac.root() / "Library/Application Support/Ventrella";
    // The helper, its property list, the hash file and both folders must be root-owned, with 0755
    // for the program and folders and 0644 for data files.
    EXPECT_EQ(ownershipOf(legacyHelper(mac)), (Ownership{0, 0755}));
    EXPECT_EQ(ownershipOf(legacyPropertyList(mac)), (Ownership{0, 0644}));
    EXPECT_EQ(ownershipOf(support / "client-cdhash"), (Ownership{0, 0644}));
    for (const auto& folder : {legacyHelper(mac).parent_path(), support}) {
        EXPECT_EQ(ownershipOf(folder), (Ownership{0, 0755})) << folder;
    }
    // The hash must be that of the awkward copy's executable, followed by one newline. This shows
    // the script resolved its own quoted path rather than the original bundle.
    EXPECT_EQ(contents(support / "client-cdhash"),
              codeHashOf(mac, bundle / "Contents/MacOS/Ventrella") + "\n");
    const auto loaded = loadedHelper(mac);
    ASSERT_TRUE(loaded.has_value());
    // launchd must have loaded the helper from the legacy path, not from inside the bundle.
    EXPECT_EQ(loaded->program, legacyHelper(mac).string());
    ASSERT_TRUE(mac.waitForHelper()) << "the installed helper does not answer the application";

    // Installing over a running helper stops it first and starts the new one.
    ASSERT_TRUE(eventually([&] { return loadedHelper(mac) && loadedHelper(mac)->pid; }));
    // The first helper's pid is kept for comparison after the reinstall. kill with signal 0 sends
    // nothing and only fails once that process is gone.
    const pid_t first = *loadedHelper(mac)->pid;
    outcome = runWithAdministratorPrivileges(mac, scripts / "install-helper.sh");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(outcome.pipeClosed);
    EXPECT_TRUE(eventually([&] {
        const auto now = loadedHelper(mac);
        return now && now->pid && *now->pid != first;
    }));
    EXPECT_NE(::kill(first, 0), 0) << "the replaced helper still runs";
    ASSERT_TRUE(mac.waitForHelper());

    // A user who is no administrator is denied at the prompt, and the helper stays.
    auto asNobody = testsupport::LocalUser::named("nobody").launcher();
    // Runs osascript as user nobody on the administrator source for the uninstall script.
    // runJoined bypasses the harness's privileged path, so the prompt itself must refuse.
    asNobody.insert(asNobody.end(),
                    {(mac.root() / "usr/bin/osascript").string(), "-e",
                     administratorSource((scripts / "uninstall-helper.sh").string())});
    outcome = runJoined(mac, asNobody);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "Administrator authorization was denied.\n");
    EXPECT_TRUE(fs::exists(legacyHelper(mac)));
    ASSERT_TRUE(mac.waitForHelper());

    outcome = runWithAdministratorPrivileges(mac, scripts / "uninstall-helper.sh");
    EXPECT_TRUE(outcome.pipeClosed);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, removed);
    EXPECT_FALSE(fs::exists(legacyHelper(mac)));
    EXPECT_FALSE(fs::exists(legacyPropertyList(mac)));
    EXPECT_FALSE(loadedHelper(mac).has_value());
    EXPECT_NE(mac.client({"status"}).exitCode, 0);

    // A second removal with nothing installed must still exit 0, so removal can be repeated.
    outcome = runWithAdministratorPrivileges(mac, scripts / "uninstall-helper.sh");
    EXPECT_EQ(outcome.exitCode, 0) << "removing what is not there: " << outcome.output;
}

TEST(HelperScripts, DeniedOrCancelledAuthorizationRunsNothing) {
    SimulatedMac mac("no-fans", {"--bundle-only", "--codesign", CODESIGN_TOOL});
    const fs::path script =
        mac.root() / "Applications/Ventrella.app/Contents/Resources/install-helper.sh";
    struct Case {
        std::string answer;
        std::string output;
    };
    // Deny prints one line while cancel prints nothing; both must exit 1 and install nothing.
    for (const Case& c :
         {Case{"deny", "Administrator authorization was denied.\n"}, Case{"cancel", ""}}) {
        SCOPED_TRACE(c.answer);
        // Sets how the simulated authorization prompt answers the next privileged run.
        ASSERT_EQ(mac.virtualMac({"authorization", c.answer}).exitCode, 0);
        const auto outcome = runWithAdministratorPrivileges(mac, script);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.output, c.output);
        EXPECT_FALSE(fs::exists(legacyHelper(mac)));
    }
}

TEST(HelperScripts, FailuresExitNonZeroWithOneClearLineAndLeaveNothingBehind) {
    SimulatedMac mac("no-fans", {"--bundle-only", "--codesign", CODESIGN_TOOL});
    const fs::path bundle = mac.root() / "Applications/Ventrella.app";
    const fs::path outside = mac.root() / "tmp/install-helper.sh";
    fs::create_directories(outside.parent_path());
    // A byte-identical copy of the install script, placed outside any bundle.
    fs::copy_file(bundle / "Contents/Resources/install-helper.sh", outside);

    // The machine runs no script as root but a bundle's own.
    const auto notInBundle = runWithAdministratorPrivileges(mac, outside);
    EXPECT_EQ(notInBundle.exitCode, 1);
    // Only the prefix is fixed; the reason after the final colon is not checked.
    EXPECT_TRUE(notInBundle.output.starts_with("osascript: will not run " + outside.string() +
                                               " as root: "))
        << notInBundle.output;

    // A source that is not the administrator form must fail with exactly one line of output.
    const auto otherSource =
        runJoined(mac, {(mac.root() / "usr/bin/osascript").string(), "-e", "beep"});
    EXPECT_EQ(otherSource.exitCode, 1);
    EXPECT_EQ(std::count(otherSource.output.begin(), otherSource.output.end(), '\n'), 1)
        << otherSource.output;

    // An application whose image no longer matches its signature gets no helper.
    std::ofstream(bundle / "Contents/MacOS/Ventrella", std::ios::app) << "tampered";
    // Appending bytes changes the executable's image, so its signature no longer matches. The
    // script must stop before writing the helper or the hash file.
    const auto tampered =
        runWithAdministratorPrivileges(mac, bundle / "Contents/Resources/install-helper.sh");
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_EQ(tampered.output,
              "Helper installation failed: the application's code signature is not valid.\n");
    EXPECT_FALSE(fs::exists(legacyHelper(mac)));
    EXPECT_FALSE(fs::exists(mac.supportFile("client-cdhash")));
}

// Over an installed, running helper, an installation that launchd refuses to load leaves the
// previous helper, its property list and hash file as they were, and the helper running again.
TEST(HelperScripts, AFailedInstallationLeavesThePreviousOneAsItWasAndRunning) {
    SimulatedMac mac("apple-silicon", {"--bundle-only", "--codesign", CODESIGN_TOOL});
    const fs::path install =
        mac.root() / "Applications/Ventrella.app/Contents/Resources/install-helper.sh";
    // A first successful installation supplies the running helper that the failed one must leave
    // intact.
    ASSERT_EQ(runWithAdministratorPrivileges(mac, install).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return loadedHelper(mac) && loadedHelper(mac)->pid; }));
    const pid_t previous = *loadedHelper(mac)->pid;
    // The very file, unchanged: its inode, size and time of last change.
    const auto kept = [](const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        // A rewrite through a new file changes the inode, and an in-place write changes size or
        // modification time, so equal tuples mean the same untouched file.
        return std::tuple(info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const fs::path files[] = {legacyHelper(mac), legacyPropertyList(mac),
                              mac.supportFile("client-cdhash")};
    std::vector<decltype(kept(files[0]))> before;
    for (const auto& file : files) {
        before.push_back(kept(file));
    }
    // launchd refuses the first daemon it is asked to load from now on: a stand-in for the
    // machine's launchctl passes every other request to the machine's own.
    const fs::path launchctl = mac.root() / "bin/launchctl";
    // The machine's launchctl moves here, and the script written in its place forwards to it.
    const fs::path machines = mac.root() / "usr/libexec/launchctl";
    fs::create_directories(machines.parent_path());
    fs::rename(launchctl, machines);
    // Only for bootstrap, and only while mkdir of var/run/refused succeeds, is the request refused
    // with exit 5. The directory then exists, so the next bootstrap, which restores the previous
    // helper, and every other subcommand reach the real launchctl with all arguments.
    std::ofstream(launchctl) << "#!/bin/sh\nif [ \"$1\" = bootstrap ] && mkdir "
                             << (mac.root() / "var/run/refused").string()
                             << " 2>/dev/null; then echo 'launchctl: refused' >&2; exit 5; fi\n"
                             << "exec " << machines.string() << " \"$@\"\n";
    // Must be executable, or the script's call to launchctl would fail for another reason.
    fs::permissions(launchctl, fs::perms(0755));

    const auto outcome = runWithAdministratorPrivileges(mac, install);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output,
              "Helper installation failed: launchd did not load the Helper "
              "(refused).\n");
    for (std::size_t index = 0; index < std::size(files); ++index) {
        EXPECT_EQ(kept(files[index]), before[index]) << files[index];
        // Each folder must still hold exactly one entry, so no temporary or backup file is left
        // beside the helper, property list or hash file.
        EXPECT_EQ(std::distance(fs::directory_iterator(files[index].parent_path()), {}), 1)
            << "beside " << files[index];
    }
    // A pid different from the saved one shows the previous helper was stopped and started again.
    EXPECT_TRUE(eventually([&] {
        const auto now = loadedHelper(mac);
        return now && now->pid && *now->pid != previous;
    })) << "the previous helper is not running again";
    EXPECT_TRUE(mac.waitForHelper());
}

}  // namespace
}  // namespace ventrella::e2e
