// The machine's launchd starts only what root alone can change: asked by root to register
// bundles that root made with one flaw each, and attacked by another user from a bundle of its
// own through the program it runs from there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/LineExchange.h"
#include "Platform/ServiceManagement/ServiceError.h"
#include "Support/ChildProcess.h"
#include "Support/FileContents.h"
#include "Support/LocalUser.h"
#include "VirtualMacProgram.h"

namespace {

namespace fs = std::filesystem;
namespace sm = platform::servicemanagement;
using ::testing::HasSubstr;
using ventrella::testsupport::eventually;
using ventrella::testsupport::LocalUser;
using ventrella::testsupport::readFile;

// Creates the parent folders with mode 0755 and writes the text, truncating any earlier file, then
// sets the mode explicitly so the result does not depend on the process umask.
void writeFile(const fs::path& path, const std::string& text, fs::perms mode) {
    platform::foundation::createDirectories(path.parent_path(), 0755);
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// A bundle with one daemon, "d.plist", whose program is a shell script.
struct DaemonBundle {
    // Root of the bundle; plist() and program() are fixed paths inside it, so every DaemonBundle's
    // property list is named "d.plist".
    fs::path path;
    fs::path plist() const { return path / "Contents/Library/LaunchDaemons/d.plist"; }
    fs::path program() const { return path / "Contents/MacOS/tool"; }

    // The label and `arguments` are spliced into the XML as given, with no escaping, so a label
    // such as "../../escaped" reaches the property list as written; `arguments` is raw XML placed
    // after the first "tool" entry, e.g. "<string>-c</string><string>CMD</string>" gives
    // ProgramArguments ["tool", "-c", "CMD"].
    DaemonBundle(fs::path at, const std::string& label, const std::string& script,
                 const std::string& arguments = "")
        : path(std::move(at)) {
        writeFile(plist(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                  "<key>Label</key><string>" +
                      label +
                      "</string><key>BundleProgram</key><string>Contents/MacOS/tool</string>"
                      "<key>ProgramArguments</key><array><string>tool</string>" +
                      arguments + "</array></dict></plist>\n",
                  fs::perms(0644));
        // The script gets a "#!/bin/sh" line and mode 0755 so the file can be executed directly.
        writeFile(program(), "#!/bin/sh\n" + script, fs::perms(0755));
    }
};

// Resumes the search one character past each match, so overlapping matches count: "aa" occurs 3
// times in "aaaa".
std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

class LaunchdProgram : public virtualmactest::VirtualMacProgram {
  protected:
    // A request to the machine's launchd, asked as root.
    nlohmann::json ask(const std::string& command, nlohmann::json fields) {
        // Set last, so it overwrites any "command" key the caller put in `fields`.
        fields["command"] = command;
        // One JSON line goes to control.sock under the machine's root, with a 60-second limit; a
        // reply that is not JSON makes nlohmann::json::parse throw.
        return nlohmann::json::parse(platform::foundation::exchangeLine(
            root_.path() / "var/run/virtual-mac/control.sock", fields.dump(), 60.0));
    }
    nlohmann::json registering(const DaemonBundle& bundle) {
        // "d.plist" matches the one property list every DaemonBundle writes.
        return ask("service.register", {{"bundle", bundle.path.string()}, {"plist", "d.plist"}});
    }

    // A bundle of the user's own under Users/NAME, holding the probe as its program.
    fs::path usersBundle(const LocalUser& user) {
        // The bundle sits directly in the user's folder, so bundle.parent_path() is Users/NAME,
        // the folder the tests later hand over to the user.
        const fs::path bundle = root_.path() / "Users" / user.name / "Own.app";
        platform::foundation::createDirectories(bundle / "Contents/Library/LaunchDaemons", 0755);
        platform::foundation::createDirectories(bundle / "Contents/MacOS", 0755);
        // copy_file with default options throws if the probe is already there, so this is called
        // at most once per user within a test.
        fs::copy_file(LAUNCHD_PROBE, bundle / "Contents/MacOS/probe");
        return bundle;
    }
    // The probe run as the user from its bundle.
    ventrella::testsupport::CommandResult probe(const LocalUser& user, const fs::path& bundle,
                                                std::vector<std::string> words) {
        // The user's launcher words come first, so the probe runs as that user, followed by its
        // own arguments.
        auto command = user.launcher();
        command.push_back((bundle / "Contents/MacOS/probe").string());
        command.insert(command.end(), words.begin(), words.end());
        return ventrella::testsupport::runCommand(command);
    }
};

TEST_F(LaunchdProgram, RegistersOnlyABundleThatRootAloneCanChange) {
    // `spoil` mutates an otherwise sound bundle after it is built; `code` is the failure code the
    // register reply must carry.
    struct Flaw {
        std::string name;
        std::string label;
        std::function<void(const DaemonBundle&)> spoil;
        long code;
    };
    const Flaw flaws[] = {
        {"a second name for the program", "com.example.program-alias",
         [](const DaemonBundle& bundle) {
             // Gives the program a second hard link inside the bundle, so the file has a link
             // count of 2.
             fs::create_hard_link(bundle.program(), bundle.path / "Contents/alias");
         },
         sm::toolNotValid},
        {"a second name for the property list", "com.example.plist-alias",
         [](const DaemonBundle& bundle) {
             fs::create_hard_link(bundle.plist(), bundle.path / "Contents/alias.plist");
         },
         sm::invalidPlist},
        {"a folder others may write", "com.example.open-folder",
         [](const DaemonBundle& bundle) {
             // Makes Contents/Library group-writable while everything else keeps 0755.
             fs::permissions(bundle.path / "Contents/Library", fs::perms(0775));
         },
         sm::invalidPlist},
        {"a program that is a link", "com.example.program-link",
         [](const DaemonBundle& bundle) {
             fs::rename(bundle.program(), bundle.path / "Contents/MacOS/real");
             // A relative link, resolved inside Contents/MacOS, so it still names the same script.
             fs::create_symlink("real", bundle.program());
         },
         sm::toolNotValid},
        {"a property list that is a link", "com.example.plist-link",
         [](const DaemonBundle& bundle) {
             fs::rename(bundle.plist(), bundle.path / "Contents/real.plist");
             // Resolved from Contents/Library/LaunchDaemons, "../../real.plist" leads to
             // Contents/real.plist.
             fs::create_symlink("../../real.plist", bundle.plist());
         },
         sm::invalidPlist},
        {"a label that climbs out of the logs", "../../escaped", [](const DaemonBundle&) {},
         sm::invalidPlist},
    };
    // Every flawed bundle's script touches this one file, so its existence after the loop shows
    // that some flawed daemon was started.
    const fs::path ran = root_.path() / "ran";
    for (std::size_t index = 0; index < std::size(flaws); ++index) {
        const Flaw& flaw = flaws[index];
        SCOPED_TRACE(flaw.name);
        // Each flaw gets its own FlawedN.app, so spoils never add up in one bundle.
        const DaemonBundle bundle(
            root_.path() / ("Applications/Flawed" + std::to_string(index) + ".app"), flaw.label,
            "touch " + ran.string() + "\nexec sleep 600\n");
        flaw.spoil(bundle);
        const auto reply = registering(bundle);
        // Defaults to true, so a reply without "ok" fails the expectation; a missing code reads as
        // 0 and fails the next one.
        EXPECT_FALSE(reply.value("ok", true)) << reply.dump();
        EXPECT_EQ(reply.value("failure", nlohmann::json::object()).value("code", 0L), flaw.code)
            << reply.dump();
    }
    // Sound, the same bundle registers and its daemon runs as root.
    const DaemonBundle sound(root_.path() / "Applications/Sound.app", "com.example.sound",
                             "id -u > " + (ran.string() + "-sound") + "\nexec sleep 600\n");
    // ASSERT stops the test here, since the checks below mean nothing unless a sound bundle
    // registers.
    ASSERT_TRUE(registering(sound).value("ok", false));
    // id -u prints "0\n" only for root; eventually() polls until the file has that text or the
    // deadline passes.
    ASSERT_TRUE(eventually([&] { return readFile(ran.string() + "-sound") == "0\n"; }));
    // Checked after the sound daemon has run, so the wait above also gave any wrongly registered
    // flawed daemon time to create the file.
    EXPECT_FALSE(fs::exists(ran)) << "a flawed bundle's daemon ran";
    // Logs go to var/log/LABEL.log (see the next test), so the label "../../escaped" would lead to
    // var/log/../../escaped.log, which is the root's escaped.log.
    EXPECT_FALSE(fs::exists(root_.path() / "escaped.log")) << "a log outside var/log";
}

TEST_F(LaunchdProgram, ARestartedDaemonRunsTheFileThatWasRegisteredNotOneLaterInItsPlace) {
    // It ends at once, so launchd starts it again after its throttle.
    const DaemonBundle bundle(root_.path() / "Applications/Steady.app", "com.example.steady",
                              "echo registered\n");
    ASSERT_TRUE(registering(bundle).value("ok", false));
    const fs::path log = root_.path() / "var/log/com.example.steady.log";
    ASSERT_TRUE(eventually([&] { return occurrences(readFile(log), "registered") > 0; }));
    // The new script is written under another name and renamed over the program, so the path names
    // a different file while the registered one loses that name.
    writeFile(bundle.path / "Contents/MacOS/new", "#!/bin/sh\necho replaced\n", fs::perms(0755));
    fs::rename(bundle.path / "Contents/MacOS/new", bundle.program());
    // Counted only after the replacement, so later starts are measured from here.
    const std::size_t before = occurrences(readFile(log), "registered");
    // Two more starts: at least one began after the replacement.
    ASSERT_TRUE(eventually([&] {
        const std::string text = readFile(log);
        // Both words are counted so the wait ends whichever file the later starts ran.
        return occurrences(text, "registered") + occurrences(text, "replaced") >= before + 2;
    }));
    EXPECT_THAT(readFile(log), ::testing::Not(HasSubstr("replaced")));
}

TEST_F(LaunchdProgram, AUserSwappingFilesOfItsOwnBundleNeverHasRootRunWhatItChose) {
    const LocalUser nobody = LocalUser::named("nobody");
    const fs::path bundle = usersBundle(nobody);
    // Users/nobody/ran-as-root; the command writes the uid of whoever runs it there.
    const fs::path payload = bundle.parent_path() / "ran-as-root";
    const std::string command = "id -u > " + payload.string();
    // The "-c COMMAND" arguments make the same command run whether launchd executes the script or
    // /bin/sh swapped in at the program's path.
    const DaemonBundle daemon(bundle, "com.example.chosen", command + "\n",
                              "<string>-c</string><string>" + command + "</string>");
    // Whichever of each pair launchd looks at: the user's own file, or a link to one of root's.
    fs::create_symlink(root_.path() / "var/run/virtual-mac/virtual-mac.pid",
                       daemon.plist().string() + ".swap");
    fs::create_symlink("/bin/sh", daemon.program().string() + ".swap");
    // After this, as the refusal expected below shows, Own.app is no longer owned by root.
    nobody.handOver(bundle.parent_path());
    // 400 registrations while the probe's two threads keep exchanging d.plist with its link to the
    // pid file and tool with its link to /bin/sh.
    const auto raced = probe(nobody, bundle,
                             {"race", bundle.string(), "d.plist", "400", daemon.plist().string(),
                              daemon.plist().string() + ".swap", daemon.program().string(),
                              daemon.program().string() + ".swap"});
    ASSERT_EQ(raced.status, 0) << raced.errors;
    // "registered 0" means none of the 400 attempts succeeded.
    EXPECT_THAT(raced.output, HasSubstr("registered 0\n"));
    EXPECT_THAT(raced.output, HasSubstr("Own.app is not owned by root")) << "why it was refused";
    // Asking as root for the label shows nothing was left registered under it.
    EXPECT_FALSE(ask("launchctl.print", {{"label", "com.example.chosen"}}).value("ok", true));
    // No daemon ran the command, as root or anyone else.
    EXPECT_FALSE(fs::exists(payload));
}

TEST_F(LaunchdProgram, AUserHardLinkingRootsDaemonIntoItsOwnBundleIsRefused) {
    // Any value but "0\n" means the kernel refuses hard links a user makes to files it does not
    // own, so the ln steps below would fail rather than test the machine.
    if (readFile("/proc/sys/fs/protected_hardlinks") != "0\n") {
        GTEST_SKIP() << "fs.protected_hardlinks keeps users from linking files of root's here";
    }
    const LocalUser nobody = LocalUser::named("nobody");
    const fs::path ran = root_.path() / "ran";
    const DaemonBundle roots(root_.path() / "Applications/Sound.app", "com.example.linked",
                             "id -u > " + ran.string() + "\n");
    const fs::path bundle = usersBundle(nobody);
    // Built only for its folders: its files are removed next so the user's links can take exactly
    // those paths.
    const DaemonBundle daemon(bundle, "com.example.unused", "");
    fs::remove(daemon.plist());
    fs::remove(daemon.program());
    nobody.handOver(bundle.parent_path());
    // Run as the user, so the user's bundle ends up holding root's own plist and program under the
    // names registration looks for.
    for (const auto& [file, link] :
         {std::pair{roots.plist(), daemon.plist()}, std::pair{roots.program(), daemon.program()}}) {
        auto words = nobody.launcher();
        words.insert(words.end(), {"ln", file.string(), link.string()});
        ASSERT_EQ(ventrella::testsupport::runCommand(words).status, 0) << link;
    }
    // One attempt and no pairs to swap: a plain registration.
    const auto registered = probe(nobody, bundle, {"race", bundle.string(), "d.plist", "1"});
    EXPECT_THAT(registered.output, HasSubstr("registered 0\n"));
    // com.example.linked is the label in root's plist, now reachable through the user's bundle.
    EXPECT_FALSE(ask("launchctl.print", {{"label", "com.example.linked"}}).value("ok", true));
    EXPECT_FALSE(fs::exists(ran));
}

TEST_F(LaunchdProgram, StatusThroughALinkInAUsersOwnBundleTellsNothingOfWhereItLeads) {
    const DaemonBundle roots(root_.path() / "Applications/Sound.app", "com.example.sound", "");
    const fs::path secret = root_.path() / "private/secret.plist";
    // A copy of a valid plist in a folder of mode 0700, which the user cannot enter.
    writeFile(secret, readFile(roots.plist()), fs::perms(0644));
    fs::permissions(secret.parent_path(), fs::perms(0700));

    const LocalUser nobody = LocalUser::named("nobody");
    const fs::path bundle = usersBundle(nobody);
    const fs::path daemons = bundle / "Contents/Library/LaunchDaemons";
    // Five cases: links to a readable plist, to an unreadable one and to a missing one in that
    // private folder, the user's own copy, and, below, a name with no file at all.
    fs::create_symlink(roots.plist(), daemons / "roots.plist");
    fs::create_symlink(secret, daemons / "secret.plist");
    fs::create_symlink(secret.parent_path() / "absent.plist", daemons / "absent.plist");
    writeFile(daemons / "own.plist", readFile(roots.plist()), fs::perms(0644));
    nobody.handOver(bundle.parent_path());
    for (const std::string name :
         {"roots.plist", "secret.plist", "absent.plist", "own.plist", "none.plist"}) {
        const auto status = probe(nobody, bundle, {"status", bundle.string(), name});
        // Every case must read exactly "notFound", so the answer cannot tell a readable, an
        // unreadable and a missing target apart.
        EXPECT_EQ(status.output, "notFound\n") << name << ": " << status.errors;
    }
}

}  // namespace
