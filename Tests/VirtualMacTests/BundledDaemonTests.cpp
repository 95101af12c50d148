/*
 * Checks parseBundledDaemonPropertyList: a valid plist yields a definition whose label is kept and
 * whose first argument is replaced by the bundle path joined with the normalized BundleProgram,
 * plus that relative program path; each malformed or unsafe plist in the list, from missing keys
 * and escaping paths to a non-text argument and oversized input, must throw DaemonDefinitionError.
 */
#include <gtest/gtest.h>

#include "Platform/VirtualMac/BundledDaemon.h"

namespace virtualmac {
namespace {

namespace fs = std::filesystem;

// Wraps a <dict> body in the same XML header and footer every case uses.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

TEST(BundledDaemon, RunsTheBundleProgramWithItsArgumentsFromInsideTheBundle) {
    const fs::path bundle = "/Applications/Example.app";
    const auto parsed = parseBundledDaemonPropertyList(
        plist("<key>Label</key><string>com.example.d</string>"
              "<key>BundleProgram</key><string>Contents/MacOS/./d</string>"
              "<key>ProgramArguments</key><array><string>ignored</string>"
              "<string>--daemon</string></array>"),
        bundle, "d.plist");
    // "./" is dropped from the program, and "ignored", the first ProgramArguments entry, is
    // replaced by the full program path.
    EXPECT_EQ(
        parsed.definition,
        (DaemonDefinition{"com.example.d", {(bundle / "Contents/MacOS/d").string(), "--daemon"}}));
    // The program is kept relative to the bundle, in its normalized form.
    EXPECT_EQ(parsed.program, "Contents/MacOS/d");

    const std::pair<std::string, std::string> refused[] = {
        {"no Label", plist("<key>BundleProgram</key><string>Contents/MacOS/d</string>")},
        {"no BundleProgram", plist("<key>Label</key><string>x</string>")},
        {"a program above the bundle",
         plist("<key>Label</key><string>x</string>"
               "<key>BundleProgram</key><string>Contents/../../x</string>")},
        {"an absolute program", plist("<key>Label</key><string>x</string>"
                                      "<key>BundleProgram</key><string>/bin/sh</string>")},
        {"a folder for a program", plist("<key>Label</key><string>x</string>"
                                         "<key>BundleProgram</key><string>Contents/</string>")},
        {"a label that climbs out of its folder",
         plist("<key>Label</key><string>../../x</string>"
               "<key>BundleProgram</key><string>Contents/MacOS/d</string>")},
        {"an argument that is no text",
         plist("<key>Label</key><string>x</string>"
               "<key>BundleProgram</key><string>Contents/MacOS/d</string>"
               "<key>ProgramArguments</key><array><string>d</string><true/></array>")},
        {"not a property list", "garbage"},
        {"too large", std::string(70 * 1024, ' ')},
    };
    for (const auto& [name, text] : refused) {
        EXPECT_THROW(parseBundledDaemonPropertyList(text, bundle, "bad.plist"),
                     DaemonDefinitionError)
            << name;
    }
}

}  // namespace
}  // namespace virtualmac
