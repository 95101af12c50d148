// The walk itself; what it refuses of the file at its end is shown by DaemonPropertyListTest.
#include "Platform/VirtualMac/RootOnlyFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "Platform/Foundation/Directories.h"
#include "Support/TemporaryPlatformRoot.h"

namespace virtualmac {
namespace {

namespace fs = std::filesystem;

// The refusal's code and text, or 0 and "" when the file opened.
std::pair<int, std::string> opening(const std::function<void()>& open) {
    try {
        open();
    } catch (const RootOnlyFileError& error) {
        return {error.code(), error.what()};
    }
    return {0, ""};
}

TEST(RootOnlyFiles, WalksFromTheTopThroughFoldersOnlyRootCanChangeAndNeverAlongALink) {
    // The root lies in /tmp, which others may write but, sticky, not take from root.
    ventrella::testsupport::TemporaryPlatformRoot root;
    const fs::path top = root.path() / "a";
    const fs::path folder = top / "b";
    const fs::path file = folder / "f";
    struct Case {
        std::string name;
        std::function<void()> spoil;
        fs::path asked;
        std::pair<int, std::string> refusal;
    };
    const Case cases[] = {
        {"sound", [] {}, file, {0, ""}},
        {"a folder missing",
         [&] { fs::remove_all(folder); },
         file,
         {ENOENT, folder.string() + " does not exist"}},
        {"a folder that is a link",
         [&] {
             fs::rename(folder, top / "c");
             fs::create_symlink("c", folder);
         },
         file,
         {ELOOP, folder.string() + " is a symbolic link"}},
        {"a sticky folder under the root",
         [&] { fs::permissions(top, fs::perms(01777)); },
         file,
         {EPERM, top.string() + " is writable by others than root"}},
        {"a way back up",
         [] {},
         root.path() / "a/../../a/b/f",
         {EPERM, "it is not under the machine's root"}},
        {"outside the root", [] {}, "/etc/hostname", {EPERM, "it is not under the machine's root"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(top);
        platform::foundation::createDirectories(folder, 0755);
        std::ofstream(file) << "root's\n";
        fs::permissions(file, fs::perms(0644));
        testCase.spoil();
        EXPECT_EQ(opening([&] { openRootOnlyFileUnder(root.path(), testCase.asked); }),
                  testCase.refusal);
    }
    // ".." inside a bundle is refused rather than resolved, whatever it would lead to.
    EXPECT_EQ(opening([&] { RootOnlyFolder::bundle(top).openFile("b/../b/f"); }).first, EINVAL);
}

}  // namespace
}  // namespace virtualmac
