#include <gtest/gtest.h>

#include "Platform/VirtualMac/AdministratorAuthorization.h"
#include "Platform/VirtualMac/CommandLine.h"
#include "Platform/VirtualMac/MachineControl.h"
#include "Platform/VirtualMac/MachineProfile.h"
#include "Platform/VirtualMac/OsascriptTool.h"
#include "Platform/VirtualMac/StandInTools.h"

namespace virtualmac {
namespace {

using nlohmann::json;

// The script path sits between prefix and suffix as an AppleScript string literal, so quotes and
// backslashes inside it arrive escaped.
const std::string prefix = R"(do shell script ("/bin/zsh " & quoted form of ")";
const std::string suffix = R"(") with administrator privileges)";

TEST(Osascript, RunsOnlyTheAdministratorShellScriptFormAndUnescapesItsPath) {
    // Pinning the lengths makes an accidental edit to either raw literal fail here instead of
    // quietly changing every case below.
    ASSERT_EQ(prefix.size(), 47u);
    ASSERT_EQ(suffix.size(), 32u);
    struct Case {
        std::string source;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {prefix + "/Applications/Ventrella.app/Contents/Resources/install-helper.sh" + suffix,
         "/Applications/Ventrella.app/Contents/Resources/install-helper.sh"},
        {prefix + R"(/a \"quoted\" and \\back\\slashed/x.sh)" + suffix,
         R"(/a "quoted" and \back\slashed/x.sh)"},
        {prefix + R"(/tmp/\\\")" + suffix, R"(/tmp/\")"},
        {prefix + "/tmp/ünïcode €.sh" + suffix, "/tmp/ünïcode €.sh"},
        // An unescaped quote ends the string early: the source says something else.
        {prefix + R"(/tmp/x" & "y)" + suffix, std::nullopt},
        {prefix + R"(/tmp/\n)" + suffix, std::nullopt},
        {prefix + R"(/tmp/x\)" + suffix, std::nullopt},
        {prefix + suffix, std::nullopt},
        {prefix + "/tmp/x.sh" + R"("))", std::nullopt},
        {R"(do shell script "/bin/zsh /tmp/x.sh" with administrator privileges)", std::nullopt},
        {"display dialog \"hello\"", std::nullopt},
        {"", std::nullopt},
        {prefix + std::string("/tmp/\0x", 7) + suffix, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(administratorScriptPath(c.source), c.path) << c.source;
    }
}

TEST(StandInTools, AreFoundByTheirProgramName) {
    // Lookup goes by the last path component, so any directory in front still matches; macPath is
    // where the tool lives on the Mac.
    ASSERT_TRUE(standInToolNamed("/tmp/root/usr/bin/osascript").has_value());
    EXPECT_EQ(standInToolNamed("osascript")->macPath, "/usr/bin/osascript");
    EXPECT_EQ(standInToolNamed("/r/bin/launchctl")->macPath, "/bin/launchctl");
    EXPECT_FALSE(standInToolNamed("/usr/local/bin/virtual-mac").has_value());
    EXPECT_FALSE(standInToolNamed("").has_value());
}

TEST(StandInTools, CommandLineSetsTheAuthorizationAnswerAndTheApproval) {
    EXPECT_EQ(CommandLine::parse({"authorization", "deny"}).request,
              (json{{"command", "authorization"}, {"answer", "deny"}}));
    EXPECT_EQ(CommandLine::parse({"approval", "grant"}).request,
              (json{{"command", "approval"}, {"action", "grant"}}));
    // A missing answer, an unknown word or an extra word each throws UsageError.
    for (const auto& words : std::vector<std::vector<std::string>>{{"authorization"},
                                                                   {"authorization", "maybe"},
                                                                   {"approval", "later"},
                                                                   {"approval", "grant", "now"}}) {
        EXPECT_THROW(CommandLine::parse(words), UsageError) << words.front();
    }
}

TEST(StandInTools, TheMachineAsksItsExtensionsForCommandsItDoesNotKnow) {
    VirtualMachine machine(MachineProfile::named("no-fans"));
    MachineControl control(machine, 1.0, [] {});
    // With no such group, only root, uid 0, counts as an administrator.
    const MachineAdministrators administrators("no-such-group");
    AdministratorAuthorization authorization(administrators);
    control.addExtension([&](const std::string& command, const json& request) {
        return authorization.handle(command, request);
    });

    // Before any answer is set, an administrator is allowed.
    EXPECT_EQ(authorization.answerFor(0), AdministratorAuthorization::Answer::allow);
    EXPECT_EQ(control.handle({{"command", "authorization"}, {"answer", "cancel"}})["ok"], true);
    EXPECT_EQ(authorization.answerFor(0), AdministratorAuthorization::Answer::cancel);

    // An unknown answer is refused and leaves the earlier answer, cancel, in force.
    const auto refused = control.handle({{"command", "authorization"}, {"answer", "sure"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(authorization.answerFor(0), AdministratorAuthorization::Answer::cancel);
    // Whoever is no administrator, or cannot be told, is denied whatever the answer.
    EXPECT_EQ(authorization.answerFor(65534), AdministratorAuthorization::Answer::deny);
    EXPECT_EQ(authorization.answerFor(std::nullopt), AdministratorAuthorization::Answer::deny);
    // A command that neither the machine nor its extension knows comes back with ok false.
    EXPECT_EQ(control.handle({{"command", "no-such-thing"}})["ok"], false);
}

}  // namespace
}  // namespace virtualmac
