/*
 * Exercises NativeFanHardware against an in-process simulated SMC that each test configures: which
 * mode keys it offers, whether it has an Ftst key and whether that key gates mode writes, and the
 * type used for speeds. HardwareFixture wires the adapter's four dependencies to counters and
 * virtual time, so tests can check how many SMC sessions were opened, which settle sleeps were
 * asked for and which keys were written. Tests run enable, write, verify and restore sequences,
 * then compare the simulator's fan state, key bytes and journal, and compare HelperError messages
 * as text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SMCKit/SMCError.h"
#include "Support/ScopedSimulatedSMC.h"
#include "VentrellaHardware/SMCReadValidationError.h"
#include "VentrellaHelper/HelperError.h"
#include "VentrellaHelper/NativeFanHardware.h"

namespace ventrella::helper::testing {
namespace {

using virtualmac::SimulatedSMCConfiguration;
using ModeKeys = SimulatedSMCConfiguration::ModeKeys;
using ::testing::ElementsAre;

// The adapter over an in-process simulated SMC, on virtual time; counts the SMC sessions opened.
struct HardwareFixture {
    // The configuration is moved into the simulated SMC. Because smc is declared before hardware,
    // it is constructed first and already exists when the adapter is built.
    explicit HardwareFixture(SimulatedSMCConfiguration configuration = {})
        : smc(std::move(configuration)) {}

    testsupport::ScopedSimulatedSMC smc;
    // Incremented by the connection factory on each session the adapter opens. A full sequence is
    // expected to open 1 session; three failing calls are expected to open 3.
    int connectionsOpened = 0;
    // Records each settle duration instead of sleeping. A restore is expected to ask once for 0.5
    // s.
    std::vector<double> settleSleeps;
    // Virtual controller clock: the third dependency reads it and the fourth advances it by the
    // seconds requested, so waits take no real time.
    double controllerTime = 0;

    // The dependencies are, in order: open a session, settle sleep, read the clock, advance the
    // clock. The lambdas hold this fixture's address, so they report into whichever fixture built
    // the adapter.
    NativeFanHardware hardware{NativeFanHardware::Dependencies{
        [this] {
            ++connectionsOpened;
            // Each call hands back a new default-constructed SMCConnection.
            return std::make_shared<smc::SMCConnection>();
        },
        [this](double seconds) { settleSleeps.push_back(seconds); },
        [this] { return controllerTime; },
        [this](double seconds) { controllerTime += seconds; },
    }};

    // Collects, in journal order, the key of each journal entry whose command is 6. An empty
    // result is how tests show that no such command reached the simulator.
    std::vector<std::string> writtenKeys() {
        std::vector<std::string> keys;
        for (const auto& entry : smc->journal()) {
            if (entry.command == 6)
                keys.push_back(entry.key);
        }
        return keys;
    }
};

// Runs action and returns the message of any HelperError it throws. Other exceptions propagate to
// the test. A normal return yields "(no HelperError)", so an equality check fails with readable
// text.
std::string helperErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const HelperError& error) {
        return error.message();
    }
    return "(no HelperError)";
}

// With the defaults, the simulator has no Ftst key, mode writes are not gated, and speeds use "flt
// " (the trailing space is part of the four-character type).
SimulatedSMCConfiguration configuration(ModeKeys modeKeys, bool ftst = false, bool gated = false,
                                        std::string speedType = "flt ") {
    SimulatedSMCConfiguration result;
    result.modeKeys = modeKeys;
    result.hasForceTest = ftst;
    result.forceTestGatesModeWrites = gated;
    result.speedType = std::move(speedType);
    return result;
}

TEST(NativeFanHardwareTest, TakesAndReturnsTheFansOnEveryMechanism) {
    // The five machines cover each mode-key mechanism, the Ftst gate and the fpe2 speed type. Each
    // one must pass the same sequence.
    const std::pair<std::string, SimulatedSMCConfiguration> machines[] = {
        {"lower-case mode keys", configuration(ModeKeys::lowerCase)},
        {"upper-case mode keys", configuration(ModeKeys::upperCase)},
        {"legacy mask", configuration(ModeKeys::legacyMask)},
        {"Ftst-gated mode keys", configuration(ModeKeys::lowerCase, true, true)},
        {"fpe2 speeds", configuration(ModeKeys::lowerCase, false, false, "fpe2")},
    };
    for (const auto& [name, machine] : machines) {
        SCOPED_TRACE(name);
        HardwareFixture fixture(machine);
        auto& hardware = fixture.hardware;
        ASSERT_NO_THROW(hardware.validateControlSupport());
        // Fan 0 gets 3001 and fan 1 gets 3002, so a fan reported under the wrong id fails the
        // check below.
        for (std::int64_t id : {0, 1}) {
            hardware.enableManualMode(id);
            hardware.writeTargetRPM(id, 3001 + id);
        }
        auto fans = hardware.verifyManualTargets({});
        ASSERT_EQ(fans.size(), 2U);
        for (const auto& fan : fans) {
            EXPECT_EQ(fan.mode, shared::FanControlMode::manual);
            // The target read back must be within 0.5 RPM of the value written for that fan's id.
            EXPECT_NEAR(fan.targetRPM, 3001.0 + static_cast<double>(fan.id), 0.5);
        }
        fans = hardware.restoreAutomatic();
        EXPECT_TRUE(fans[0].isAutomatic() && fans[1].isAutomatic());
        // Restoring both fans asks for a single 0.5 s settle, not one per fan.
        EXPECT_THAT(fixture.settleSleeps, ElementsAre(0.5));
        EXPECT_FALSE(fixture.smc->isFanManual(0) || fixture.smc->isFanManual(1));
        // Where the machine has Ftst, the restore leaves it holding the single byte 0.
        if (machine.hasForceTest) {
            EXPECT_EQ(fixture.smc->key("Ftst")->bytes, std::vector<std::uint8_t>{0});
        }
        // One SMC session for the whole sequence.
        EXPECT_EQ(fixture.connectionsOpened, 1);
    }
}

TEST(NativeFanHardwareTest, WithoutAMechanismEveryCallFailsAndNothingIsKept) {
    // Each of the three calls opens its own session and fails with the same text. A count of 3
    // shows no session is kept after a failure, and the empty write list shows each call fails
    // before writing.
    HardwareFixture fixture(configuration(ModeKeys::none));
    const std::string expected = "No verified SMC fan-control mode mechanism was found.";
    EXPECT_EQ(helperErrorText([&] { fixture.hardware.readFans(); }), expected);
    EXPECT_EQ(helperErrorText([&] { fixture.hardware.restoreAutomatic(); }), expected);
    EXPECT_EQ(helperErrorText([&] { fixture.hardware.enableManualMode(0); }), expected);
    EXPECT_EQ(fixture.connectionsOpened, 3);
    EXPECT_TRUE(fixture.writtenKeys().empty());
}

TEST(NativeFanHardwareTest, RestoreCollectsEveryIssueIntoOneText) {
    const std::string writeError =
        smc::SMCError::firmware(smc::SMCResultCode::notWritable).description();
    const std::string unverified = "Apple Automatic could not be verified on every fan.";
    struct Case {
        std::string name;
        ModeKeys modeKeys;
        std::function<void(virtualmac::SimulatedSMC&)> fault;
        std::string expected;
        std::vector<bool> manualAfter;
    };
    // Each case adds its fault only after both fans are manual, so only the restore path meets it.
    // The expected text joins each issue with "; ", followed by the final verification message.
    const std::vector<Case> cases = {
        // Fan 0 is still handed back.
        {"a refused mode key",
         ModeKeys::lowerCase,
         [](virtualmac::SimulatedSMC& smc) { smc.refuseWrites("F1md"); },
         "Fan 1 mode: " + writeError + "; " + unverified,
         {false, true}},
        // The mask's write is taken, but a re-read shows its bits still set.
        {"a legacy mask that keeps its bits",
         ModeKeys::legacyMask,
         [](virtualmac::SimulatedSMC& smc) { smc.setMaskIgnoresClearing(true); },
         "Legacy fan mode: The legacy manual fan mask could not be cleared.; " + unverified,
         {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareFixture fixture(configuration(c.modeKeys));
        fixture.hardware.enableManualMode(0);
        fixture.hardware.enableManualMode(1);
        // The fault is applied to the live simulator instance that is behind the fixture.
        c.fault(fixture.smc.smc());

        EXPECT_EQ(helperErrorText([&] { fixture.hardware.restoreAutomatic(); }), c.expected);
        // With the refused F1md key, fan 0 is still returned to automatic while fan 1 stays
        // manual. With the mask that ignores clearing, both fans stay manual.
        EXPECT_EQ((std::vector<bool>{fixture.smc->isFanManual(0), fixture.smc->isFanManual(1)}),
                  c.manualAfter);
        // The fans are read once more after the settle time.
        EXPECT_THAT(fixture.settleSleeps, ElementsAre(0.5));
    }
}

TEST(NativeFanHardwareTest, FtstThatCannotBeResetIsReported) {
    HardwareFixture fixture(configuration(ModeKeys::lowerCase, true, true));
    fixture.hardware.enableManualMode(0);
    fixture.smc->refuseWrites("Ftst");
    const std::string text = helperErrorText([&] { fixture.hardware.restoreAutomatic(); });
    // rfind with position 0 returns 0 only when the text starts with "Ftst: ", so this is a prefix
    // check.
    EXPECT_EQ(text.rfind("Ftst: ", 0), 0U) << text;
}

TEST(NativeFanHardwareTest, UnsupportedTargetTypeFailsBeforeAnyWrite) {
    HardwareFixture fixture;
    // Retypes F0Tg to ui16. The journal is then cleared so that only the write attempt below can
    // appear in it.
    fixture.smc->setKeyType("F0Tg", "ui16", {0x0b, 0xb8});
    fixture.smc->clearJournal();
    // The unsupported type is rejected with SMCReadValidationError, and nothing is written.
    EXPECT_THROW(fixture.hardware.writeTargetRPM(0, 3000), hardware::SMCReadValidationError);
    EXPECT_TRUE(fixture.writtenKeys().empty());
}

TEST(NativeFanHardwareTest, LegacyMaskCannotEnableFanSixteen) {
    HardwareFixture fixture(configuration(ModeKeys::legacyMask));
    // readFans runs first and its journal entries are discarded, so only the two enable attempts
    // are checked.
    fixture.hardware.readFans();
    fixture.smc->clearJournal();
    // Fan 16 is rejected with SMCReadValidationError. An id of 2^32 instead gets a HelperError
    // whose text shows the full 64-bit value. Neither attempt writes anything.
    EXPECT_THROW(fixture.hardware.enableManualMode(16), hardware::SMCReadValidationError);
    EXPECT_EQ(helperErrorText([&] { fixture.hardware.enableManualMode(std::int64_t{1} << 32); }),
              "Fan 4294967296 manual mode could not be verified.");
    EXPECT_TRUE(fixture.writtenKeys().empty());
}

}  // namespace
}  // namespace ventrella::helper::testing
