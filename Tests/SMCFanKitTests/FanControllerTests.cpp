/*
 * Tests for fan control against a simulated SMC: hardware key detection, turning on manual mode
 * directly or by unlocking through Ftst, the retry loop's limits, and resetting through Ftst. The
 * fixture runs each controller on a virtual clock and sleeper, so every wait is recorded and moves
 * time forward at once. Each test checks the device's journal of key traffic, its fan modes, and
 * the FanControl log lines. Most tests clear the logs and journal after building the controller,
 * so they see only the traffic of the call under test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppLog/LogBackend.h"
#include "Platform/IOKit/InProcessBackend.h"
#include "Platform/VirtualMac/SimulatedSMC.h"
#include "SMCFanKit/FanController.h"
#include "SMCFanKit/SMCHardwareConfig.h"
#include "SMCKit/SMCConnection.h"
#include "SMCKit/SMCError.h"
#include "Support/ScopedCapturingLogBackend.h"

namespace ventrella::fan {
namespace {

using smc::SMCError;
using smc::SMCResultCode;
using virtualmac::SimulatedSMC;
using virtualmac::SimulatedSMCConfiguration;
using ModeKeys = SimulatedSMCConfiguration::ModeKeys;

// A simulated Mac with an open connection, virtual time and a record of every wait.
class FanControllerTest : public ::testing::Test {
  protected:
    // Must run before any controller is made. The connection is declared after the guard and
    // destroyed before it, and logs are declared first so they outlive the rest. Clearing them
    // drops whatever setup logged.
    void start(SimulatedSMCConfiguration configuration) {
        device = std::make_shared<SimulatedSMC>(std::move(configuration));
        guard = std::make_unique<platform::iokit::ScopedInProcessDevice>(device);
        connection = std::make_shared<smc::SMCConnection>();
        logs.clear();
    }

    // Two fans by default, with Ftst present and gating mode writes: a mode key refuses writes
    // until Ftst has been written, as GatedModeKeyIsUnlockedThroughFtst shows.
    static SimulatedSMCConfiguration gated(ModeKeys modeKeys = ModeKeys::lowerCase,
                                           std::size_t fans = 2) {
        SimulatedSMCConfiguration configuration;
        configuration.fans.resize(fans);
        configuration.modeKeys = modeKeys;
        configuration.hasForceTest = true;
        configuration.forceTestGatesModeWrites = true;
        return configuration;
    }

    // Without a config the controller works out its own keys. Tests that take this overload clear
    // the logs and journal afterwards, leaving only the later calls' traffic.
    FanController controller() { return FanController(connection, clock(), sleeper()); }
    FanController controller(SMCHardwareConfig config) {
        return FanController(connection, std::move(config), clock(), sleeper());
    }

    // Captures this, so a clock reads the fixture's current now, including changes made by the
    // sleeper.
    FanController::Clock clock() {
        return [this] { return now; };
    }
    FanController::Sleeper sleeper() {
        // Each wait is recorded and advances now by its length before onSleep runs. onSleep gets
        // the 1-based count of waits so far, so the fourth wait passes 4.
        return [this](double seconds) {
            sleeps.push_back(seconds);
            now += seconds;
            if (onSleep) {
                onSleep(sleeps.size());
            }
        };
    }

    // The keys written, in order.
    std::vector<std::string> writtenKeys() const {
        // Keeps journal order and repeats, so a key written twice appears twice.
        std::vector<std::string> keys;
        for (const auto& entry : device->journal()) {
            if (entry.command == 6) {
                keys.push_back(entry.key);
            }
        }
        return keys;
    }

    std::vector<std::string> fanControlLines() const { return logs.texts("FanControl"); }
    // The same lines with their levels; the connection's own lines are left out.
    std::vector<testsupport::CapturedLogLine> fanControlRecords() const {
        std::vector<testsupport::CapturedLogLine> records;
        for (const auto& line : logs.lines()) {
            if (line.category == "FanControl") {
                records.push_back(line);
            }
        }
        return records;
    }

    // Exceptions other than SMCError pass through uncaught.
    template <typename Call>
    static SMCError errorOf(Call call) {
        try {
            call();
        } catch (const SMCError& error) {
            return error;
        }
        // If the call returns normally, the test is marked failed and notOpen is returned. A
        // caller expecting any other error then reports a mismatch as well.
        ADD_FAILURE() << "no SMCError thrown";
        return SMCError::notOpen();
    }

    testsupport::ScopedCapturingLogBackend logs;
    std::shared_ptr<SimulatedSMC> device;
    std::unique_ptr<platform::iokit::ScopedInProcessDevice> guard;
    std::shared_ptr<smc::SMCConnection> connection;
    // Elapsed times in the logs are differences from the start of an unlock, so this starting
    // value never appears in them.
    double now = 100.0;
    std::vector<double> sleeps;
    std::function<void(std::size_t)> onSleep;
};

// The lowercase key is probed first. Once it is found the uppercase key is never touched, and the
// journal shows no read of F0Md.
TEST_F(FanControllerTest, DetectsTheLowerCaseModeKeyWithoutProbingFurther) {
    SimulatedSMCConfiguration configuration;
    configuration.modeKeys = ModeKeys::lowerCase;
    start(configuration);
    EXPECT_EQ(SMCHardwareConfig::detectHardwareKeys(*connection),
              (SMCHardwareConfig{"F%dmd", false}));
    EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                     "hw.probe.modeKey key=F0md found=true size=1 format=F%dmd",
                                     "hw.probe.ftst found=false",
                                     "hw.detected modeKeyFormat=F%dmd ftstAvailable=false",
                                 }));
    for (const auto& entry : device->journal()) {
        EXPECT_NE(entry.key, "F0Md");
    }
}

// The lowercase probe fails first, and only then is F0Md tried.
TEST_F(FanControllerTest, DetectsTheUpperCaseModeKeyAndFtst) {
    start(gated(ModeKeys::upperCase));
    EXPECT_EQ(SMCHardwareConfig::detectHardwareKeys(*connection),
              (SMCHardwareConfig{"F%dMd", true}));
    EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                     "hw.probe.modeKey key=F0md found=false",
                                     "hw.probe.modeKey key=F0Md found=true size=1 format=F%dMd",
                                     "hw.probe.ftst found=true size=1",
                                     "hw.detected modeKeyFormat=F%dMd ftstAvailable=true",
                                 }));
}

// Neither mode key exists here, so detection falls back to the lowercase format. Ftst exists but
// holds no bytes, and it is reported as not found.
TEST_F(FanControllerTest, FallsBackToLowerCaseAndTreatsEmptyKeysAsAbsent) {
    auto configuration = gated(ModeKeys::legacyMask);
    start(configuration);
    device->setRawBytes("Ftst", {});
    EXPECT_EQ(SMCHardwareConfig::detectHardwareKeys(*connection),
              (SMCHardwareConfig{"F%dmd", false}));
    EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                     "hw.probe.modeKey key=F0md found=false",
                                     "hw.probe.modeKey key=F0Md found=false",
                                     "hw.probe.ftst found=false",
                                     "hw.detected modeKeyFormat=F%dmd ftstAvailable=false",
                                 }));
}

// Without Ftst gating, one write to fan 2's mode key is enough: no Ftst write and no wait.
TEST_F(FanControllerTest, EnablesManualModeDirectlyOnTheRequestedFan) {
    SimulatedSMCConfiguration configuration;
    configuration.fans.resize(3);
    configuration.modeKeys = ModeKeys::upperCase;
    start(configuration);
    auto fans = controller();
    logs.clear();
    device->clearJournal();

    EXPECT_EQ(fans.enableManualMode(2), FanControlStrategy::direct);
    EXPECT_TRUE(device->isFanManual(2));
    EXPECT_FALSE(device->isFanManual(0));
    EXPECT_EQ(writtenKeys(), std::vector<std::string>{"F2Md"});
    EXPECT_EQ(fanControlLines(),
              std::vector<std::string>{"fan.manual.enabled fan=2 modeKey=F2Md strategy=direct"});
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(FanControllerTest, WithoutFtstARefusedModeKeyIsNotFound) {
    start(SimulatedSMCConfiguration{});
    device->refuseWrites("F1md");
    auto fans = controller();
    logs.clear();

    // The mode key refused the write, yet with no Ftst to fall back on the caller gets notFound.
    // The direct failure is logged at debug level and the final failure at error level.
    auto error = errorOf([&] { fans.enableManualMode(1); });
    EXPECT_EQ(error, SMCError::firmware(SMCResultCode::notFound));
    EXPECT_STREQ(error.what(), "SMC firmware error: notFound (0x84)");
    EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                     "fan.manual.direct.failed fan=1 modeKey=F1md "
                                     "ftstAvailable=false",
                                     "fan.manual.failed fan=1 reason=no-ftst",
                                 }));
    auto lines = fanControlRecords();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, applog::LogLevel::debug);
    EXPECT_EQ(lines[1].level, applog::LogLevel::error);
    EXPECT_EQ(lines[1].subsystem, "io.lowmarsh.fan");
    EXPECT_FALSE(device->isFanManual(1));
}

TEST_F(FanControllerTest, GatedModeKeyIsUnlockedThroughFtst) {
    start(gated());
    auto fans = controller();
    logs.clear();
    device->clearJournal();

    // The direct write fails, Ftst is written, and after a 0.5 s wait the mode key is written
    // again. The first retry succeeds, so elapsed, counted from after that wait, is 0.00s.
    EXPECT_EQ(fans.enableManualMode(1), FanControlStrategy::ftstUnlock);
    EXPECT_TRUE(device->isFanManual(1));
    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{"F1md", "Ftst", "F1md"}));
    EXPECT_EQ(sleeps, std::vector<double>{0.5});
    EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                     "fan.manual.direct.failed fan=1 modeKey=F1md "
                                     "ftstAvailable=true",
                                     "fan.manual.ftst.start fan=1",
                                     "fan.ftst.write fan=1 value=1",
                                     "fan.ftst.unlocked fan=1 attempts=1 elapsed=0.00s",
                                     "fan.manual.enabled fan=1 strategy=ftstUnlock",
                                 }));
}

TEST_F(FanControllerTest, UnlockSucceedsOnALaterAttempt) {
    start(gated());
    // With a given config no probing happens, so the journal starts with this call's writes.
    auto fans = controller(SMCHardwareConfig{"F%dmd", true});
    device->refuseWrites("F0md");
    // The mode key starts taking writes after the third retry wait, so attempt 4 succeeds.
    onSleep = [this](std::size_t count) {
        if (count == 4) {
            device->allowWrites("F0md");
        }
    };
    logs.clear();
    device->clearJournal();

    fans.unlockFanControlSync(0, 10, 5.0);
    EXPECT_TRUE(device->isFanManual(0));
    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{"Ftst", "F0md", "F0md", "F0md", "F0md"}));
    // The 0.5 s wait follows the Ftst write, and each refused attempt is followed by a 0.1 s wait.
    // Attempts fall at 100.5, 100.6, 100.7 and 100.8, so elapsed is 0.30s.
    EXPECT_EQ(sleeps, (std::vector<double>{0.5, 0.1, 0.1, 0.1}));
    EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                     "fan.ftst.write fan=0 value=1",
                                     "fan.ftst.unlocked fan=0 attempts=4 elapsed=0.30s",
                                 }));
}

TEST_F(FanControllerTest, UnlockGivesUpAtTheDeadline) {
    struct Case {
        double timeout;
        int attempts;
        const char* elapsed;
    };
    // Attempts 0.1 s apart from 100.5; a failure at or past the deadline is the last. The clock
    // reaches start + 0.1 by the same addition as the deadline, so that attempt is exactly at it.
    start(gated());
    device->refuseWrites("F0md");
    // For 0.35 the attempts fall at 100.5 through 100.9. The fifth, at elapsed 0.40, is the first
    // at or past the deadline. For 0.1 the second attempt lands exactly on the deadline, and for
    // 0.0 the first does. The last failure gets no wait, so the number of sleeps equals the number
    // of attempts.
    for (const Case& c : {Case{0.35, 5, "0.40s"}, Case{0.1, 2, "0.10s"}, Case{0.0, 1, "0.00s"}}) {
        SCOPED_TRACE(c.timeout);
        // The clock and the wait record are reset for each case, but the refused mode key stays
        // refused.
        now = 100.0;
        sleeps.clear();
        auto fans = controller(SMCHardwareConfig{"F%dmd", true});
        logs.clear();

        auto error = errorOf([&] { fans.unlockFanControlSync(0, 100, c.timeout); });
        EXPECT_EQ(error, SMCError::timeout());
        EXPECT_STREQ(error.what(), "Operation timed out");
        auto lines = fanControlRecords();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].text, "fan.ftst.timeout fan=0 attempts=" + std::to_string(c.attempts) +
                                     " elapsed=" + c.elapsed);
        EXPECT_EQ(lines[1].level, applog::LogLevel::error);
        EXPECT_EQ(sleeps.size(), static_cast<std::size_t>(c.attempts));
    }
}

TEST_F(FanControllerTest, UnlockRunsOutOfAttempts) {
    start(gated());
    auto fans = controller(SMCHardwareConfig{"F%dmd", true});
    device->refuseWrites("F0md");
    logs.clear();
    device->clearJournal();

    // The attempt count runs out well before the 10 s deadline. The log names exhaustion, but the
    // error thrown is still timeout.
    EXPECT_EQ(errorOf([&] { fans.unlockFanControlSync(0, 3, 10.0); }), SMCError::timeout());
    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{"Ftst", "F0md", "F0md", "F0md"}));
    EXPECT_EQ(fanControlLines().back(), "fan.ftst.exhausted fan=0 maxRetries=3 elapsed=0.30s");
}

TEST_F(FanControllerTest, UnlockWithoutAttemptsNeverWritesTheModeKey) {
    start(gated());
    auto fans = controller(SMCHardwareConfig{"F%dmd", true});
    for (int retries : {0, -5}) {
        SCOPED_TRACE(retries);
        logs.clear();
        device->clearJournal();
        sleeps.clear();
        EXPECT_EQ(errorOf([&] { fans.unlockFanControlSync(1, retries, 10.0); }),
                  SMCError::timeout());
        // Ftst is still written and its 0.5 s wait still taken before the attempt count is
        // checked.
        EXPECT_EQ(writtenKeys(), std::vector<std::string>{"Ftst"});
        EXPECT_EQ(sleeps, std::vector<double>{0.5});
        // A negative count is treated as no attempts at all.
        EXPECT_EQ(fanControlLines(), (std::vector<std::string>{
                                         "fan.ftst.write fan=1 value=1",
                                         "fan.ftst.exhausted fan=1 maxRetries=0 elapsed=0.00s",
                                     }));
    }
}

TEST_F(FanControllerTest, RefusedFtstWriteEndsTheUnlockAtOnce) {
    start(gated());
    device->refuseWrites("Ftst");
    auto fans = controller();
    logs.clear();

    auto error = errorOf([&] { fans.enableManualMode(0); });
    // The write failure ends the unlock without any wait. The last line is the Ftst write, so that
    // line is logged before the write and nothing follows the failure.
    EXPECT_EQ(error, SMCError::firmware(SMCResultCode::notWritable));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(fanControlLines().back(), "fan.ftst.write fan=0 value=1");
}

TEST_F(FanControllerTest, AsynchronousUnlockRunsTheSameSteps) {
    start(gated());
    auto fans = controller(SMCHardwareConfig{"F%dmd", true});
    logs.clear();
    // get() waits for the unlock and rethrows any SMCError it raised, which the second half relies
    // on.
    fans.unlockFanControl(1, 5, 1.0).get();
    EXPECT_TRUE(device->isFanManual(1));
    EXPECT_EQ(fanControlLines().back(), "fan.ftst.unlocked fan=1 attempts=1 elapsed=0.00s");

    device->refuseWrites("F0md");
    auto pending = fans.unlockFanControl(0, 2, 1.0);
    EXPECT_THROW(
        {
            try {
                pending.get();
            } catch (const SMCError& error) {
                EXPECT_EQ(error, SMCError::timeout());
                throw;
            }
        },
        SMCError);
}

TEST_F(FanControllerTest, ResetWritesZeroToFtst) {
    start(gated());
    auto fans = controller();
    // The gated device makes this go through the Ftst unlock, so the reset below has something to
    // undo.
    fans.enableManualMode(0);
    ASSERT_TRUE(device->isFanManual(0));
    logs.clear();

    fans.resetFanControl();
    // Writing zero to Ftst alone returns fan 0 to automatic.
    EXPECT_EQ(device->key("Ftst")->bytes, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(device->isFanManual(0));
    auto lines = fanControlRecords();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "fan.ftst.reset value=0");
    EXPECT_EQ(lines[1].text, "fan.control.reset.done");
    EXPECT_EQ(lines[1].level, applog::LogLevel::notice);

    device->refuseWrites("Ftst");
    logs.clear();
    EXPECT_EQ(errorOf([&] { fans.resetFanControl(); }),
              SMCError::firmware(SMCResultCode::notWritable));
    // A refused reset write throws before the done line is logged.
    EXPECT_EQ(fanControlLines(), std::vector<std::string>{"fan.ftst.reset value=0"});
}

}  // namespace
}  // namespace ventrella::fan
