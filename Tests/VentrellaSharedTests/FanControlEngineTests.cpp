/*
 * Tests FanControlEngine against fake hardware, a fake marker store and a fake watchdog. All three
 * write into one shared CallLog, so each test checks the exact order of side effects as well as
 * the returned state. The fixture gives the engine a VirtualClock's now and wait functions, so
 * deadlines and retry pauses move only when a test advances the clock. Cases cover first takeover,
 * renewal, a new percentage, restore on mismatch or a leftover marker, rollback after write
 * failures and timeouts, verification retries, prepareTakeover, restoreAutomatic and status.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/CallLog.h"
#include "Support/FakeFanHardware.h"
#include "Support/FakeMarkerStore.h"
#include "Support/FakeWatchdog.h"
#include "Support/VirtualClock.h"
#include "VentrellaShared/FanControlEngine.h"
#include "VentrellaShared/FanControlEngineError.h"
#include "VentrellaShared/FanTargetPlannerError.h"

namespace ventrella::shared {
namespace {

using fakes::CallLog;
using fakes::FakeFanHardware;
using fakes::FakeMarkerStore;
using fakes::FakeWatchdog;
using fakes::VirtualClock;
using ::testing::ElementsAre;
using Calls = std::vector<std::string>;

// An SMC-like error with a payload, to see that errors pass through as the original object.
struct HardwareFault : std::runtime_error {
    HardwareFault(const std::string& text, int code) : std::runtime_error(text), code(code) {}
    // Each injected fault gets its own code, so a test can tell which fault came back out of the
    // engine.
    int code;
};

// Every test uses the engine's default budget; the deadline tests treat it as 12 seconds,
// overrunning it with 12.001 and landing exactly on it with 12.0.
constexpr double budget = FanControlEngine::defaultOperationBudget;

// Fields run id, actual, minimum, maximum, target, mode. The hardware fake starts from this list,
// and prepareTakeover expects to read it back unchanged.
std::vector<FanInfo> automaticFans() {
    return {
        FanInfo{0, 1500, 1200, 6000, 1500, FanControlMode::automatic},
        FanInfo{1, 1200, 1000, 5000, 1200, FanControlMode::automatic},
    };
}

// At 60 %: fan 0 plans 1200 + 4800 * 0.6 = 4080, fan 1 plans 1000 + 4000 * 0.6 = 3400.
const Calls firstApplyAt60 = {
    "hardware.validateControlSupport",
    "hardware.readFans",
    "marker.mark(60)",
    "watchdog.arm",
    "hardware.enableManualMode(0)",
    "hardware.writeTargetRPM(0,4080)",
    "hardware.enableManualMode(1)",
    "hardware.writeTargetRPM(1,3400)",
    "hardware.verifyManualTargets",
};
// The engine cancels the watchdog before restoring and clears the marker only after the restore
// succeeds; a failed restore instead ends in watchdog.arm with the marker kept.
const Calls restoreCalls = {"watchdog.cancel", "hardware.restoreAutomatic", "marker.clear"};

// first is taken by value, so appending never alters the shared expected-call constants passed in.
Calls concat(Calls first, const Calls& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Members are built in declaration order: the log exists before the clock and fakes that write
// into it, and the engine is built last from all of them.
class FanControlEngineTest : public ::testing::Test {
  protected:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // Starts virtual time at 1000 seconds and logs each wait as clock.wait(seconds), which lets
    // tests assert retry and settle pauses.
    VirtualClock clock{1000.0, log};
    std::shared_ptr<FakeFanHardware> hardware =
        std::make_shared<FakeFanHardware>(log, automaticFans());
    std::shared_ptr<FakeMarkerStore> marker = std::make_shared<FakeMarkerStore>(log);
    std::shared_ptr<FakeWatchdog> watchdog = std::make_shared<FakeWatchdog>(log);
    FanControlEngine engine{hardware, marker, watchdog, clock.nowFunction(), clock.waitFunction()};

    const Calls& calls() const { return log->entries(); }

    // A full first apply leaves the engine owning the fans, with the marker set and the watchdog
    // armed; clearing the log means the next assertion sees only the following call.
    void own(std::int64_t percentage) {
        engine.applyCooling(percentage, budget);
        log->clear();
    }

    // Returns a copy of the caught error for value comparison. A different exception type
    // propagates, and no exception at all becomes a logic_error, so the test fails either way.
    template <class Error>
    Error thrownBy(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const Error& error) {
            return error;
        }
        throw std::logic_error("the expected error was not thrown");
    }
};

// The marker and watchdog are set up before the first fan is switched to manual, and the read-back
// verification is the last step.
TEST_F(FanControlEngineTest, FirstApplyMarksArmsWritesAndVerifies) {
    auto result = engine.applyCooling(60, budget);

    EXPECT_EQ(calls(), firstApplyAt60);
    EXPECT_EQ(result.state, HelperControlState::manual);
    EXPECT_EQ(result.appliedPercentage, 60);
    EXPECT_EQ(result.fans, hardware->fans);
    EXPECT_EQ(result.fans.at(0).targetRPM, 4080);
    EXPECT_EQ(engine.activePercentage(), 60);
    EXPECT_EQ(engine.activeTargets(), (FanTargets{{0, 4080}, {1, 3400}}));
    EXPECT_EQ(marker->percentage, 60);
    EXPECT_TRUE(watchdog->armed);
}

TEST_F(FanControlEngineTest, RemembersTargetsAsReadBack) {
    auto readBack = automaticFans();
    readBack[0] = {0, 1500, 1200, 6000, 4080.6, FanControlMode::manual};
    readBack[1] = {1, 1200, 1000, 5000, 3399.5, FanControlMode::manual};
    hardware->scriptNextRead("verifyManualTargets", readBack);

    auto result = engine.applyCooling(60, budget);

    EXPECT_EQ(result.fans, readBack);
    EXPECT_EQ(engine.activeTargets(), (FanTargets{{0, 4081}, {1, 3400}}));
}

// Same percentage and fans still on the remembered targets: there is no marker write, fan write or
// verification, only a fresh watchdog arm.
TEST_F(FanControlEngineTest, RenewalOnlyArmsTheWatchdog) {
    own(60);
    auto result = engine.applyCooling(60, budget);

    EXPECT_THAT(calls(), ElementsAre("hardware.validateControlSupport", "hardware.readFans",
                                     "watchdog.arm"));
    EXPECT_EQ(result.state, HelperControlState::manual);
    EXPECT_EQ(result.appliedPercentage, 60);
    EXPECT_EQ(result.fans, hardware->fans);
}

// 80 % of fan 0's band is 1200 + 4800 * 0.8 = 5040. Because the engine already owns the fans, it
// plans in owned mode, so 5040 is not a floor and the writes drop to the plain 60 % targets.
TEST_F(FanControlEngineTest, NewPercentageWhileOwningPlansWithoutTheSpeedFloor) {
    own(80);
    // Fan 0 now runs at its 80 % speed; taking control afresh would keep it there.
    hardware->fans[0].actualRPM = 5040;
    auto result = engine.applyCooling(60, budget);

    EXPECT_EQ(calls(), firstApplyAt60);
    EXPECT_EQ(result.appliedPercentage, 60);
    EXPECT_EQ(marker->percentage, 60);
    EXPECT_EQ(engine.activePercentage(), 60);
}

// The fans no longer carry the remembered targets, so the engine gives control back instead of
// overwriting. It reports automatic and forgets its percentage and targets.
TEST_F(FanControlEngineTest, MismatchWhileMarkedRestoresInsteadOfWriting) {
    own(60);
    hardware->fans[1].targetRPM = 2000;  // someone else changed our target
    auto result = engine.applyCooling(60, budget);

    EXPECT_EQ(calls(),
              concat({"hardware.validateControlSupport", "hardware.readFans"}, restoreCalls));
    EXPECT_EQ(result.state, HelperControlState::automatic);
    EXPECT_FALSE(result.appliedPercentage);
    EXPECT_FALSE(engine.activePercentage());
    EXPECT_FALSE(engine.activeTargets());
    EXPECT_FALSE(marker->marked);
}

// A marker this engine did not set, while it owns nothing, triggers the same restore before any
// write.
TEST_F(FanControlEngineTest, MarkerLeftByAnEarlierRunRestoresFirst) {
    marker->marked = true;
    auto result = engine.applyCooling(60, budget);

    EXPECT_EQ(calls(),
              concat({"hardware.validateControlSupport", "hardware.readFans"}, restoreCalls));
    EXPECT_EQ(result.state, HelperControlState::automatic);
    EXPECT_FALSE(marker->marked);
}

// The restore throws, so the marker stays; the watchdog that was cancelled is armed again before
// the hardware fault is rethrown.
TEST_F(FanControlEngineTest, FailedRestoreOnMismatchArmsTheWatchdog) {
    marker->marked = true;
    hardware->failNext("restoreAutomatic", HardwareFault("restore refused", 5));

    EXPECT_THROW(engine.applyCooling(60, budget), HardwareFault);
    EXPECT_THAT(calls(),
                ElementsAre("hardware.validateControlSupport", "hardware.readFans",
                            "watchdog.cancel", "hardware.restoreAutomatic", "watchdog.arm"));
}

// Any fan in unknown mode counts as control held by someone else, and the engine refuses right
// after reading, before touching the marker.
TEST_F(FanControlEngineTest, ExternalManualControlWritesNothing) {
    hardware->fans[1].mode = FanControlMode::unknown;

    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.applyCooling(60, budget); }),
              FanControlEngineError::externalManualControl());
    EXPECT_THAT(calls(), ElementsAre("hardware.validateControlSupport", "hardware.readFans"));
}

// Every failure here happens before marker.mark: planner errors after the read, hardware faults at
// validation or at the read. A failing fake call is still logged, which explains the log's shape.
TEST_F(FanControlEngineTest, EarlyFailuresTouchNothingElse) {
    // One above 100000, the largest maximum the planner accepts.
    hardware->fans[1].maximumRPM = 100001;
    EXPECT_EQ(thrownBy<FanTargetPlannerError>([&] { engine.applyCooling(60, budget); }),
              FanTargetPlannerError::invalidLimits(1));
    hardware->fans[1].maximumRPM = 5000;
    EXPECT_EQ(thrownBy<FanTargetPlannerError>([&] { engine.applyCooling(101, budget); }),
              FanTargetPlannerError::invalidPercentage());
    hardware->failNext("validateControlSupport", HardwareFault("no fan control", 1));
    EXPECT_THROW(engine.applyCooling(60, budget), HardwareFault);
    hardware->failNext("readFans", HardwareFault("read failed", 2));
    EXPECT_THROW(engine.applyCooling(60, budget), HardwareFault);

    EXPECT_EQ(calls(), (Calls{"hardware.validateControlSupport", "hardware.readFans",
                              "hardware.validateControlSupport", "hardware.readFans",
                              "hardware.validateControlSupport", "hardware.validateControlSupport",
                              "hardware.readFans"}));
    EXPECT_FALSE(engine.activePercentage());
}

// No marker existed beforehand, so nothing is armed or restored and the fault passes through with
// its code.
TEST_F(FanControlEngineTest, MarkFailurePropagatesWithoutRollback) {
    marker->failNextMark(HardwareFault("disk full", 28));
    auto fault = thrownBy<HardwareFault>([&] { engine.applyCooling(60, budget); });
    EXPECT_EQ(fault.code, 28);
    EXPECT_THAT(calls(), ElementsAre("hardware.validateControlSupport", "hardware.readFans",
                                     "marker.mark(60)"));

    // With a marker already present the watchdog must cover the fans we own.
    marker->marked = false;
    // Second case: owning at 60 leaves a marker. When re-marking for 80 fails, the watchdog is
    // armed again, and the engine keeps 60 as its active percentage.
    own(60);
    marker->failNextMark(HardwareFault("disk full", 28));
    EXPECT_THROW(engine.applyCooling(80, budget), HardwareFault);
    EXPECT_THAT(calls(), ElementsAre("hardware.validateControlSupport", "hardware.readFans",
                                     "marker.mark(80)", "watchdog.arm"));
    EXPECT_EQ(engine.activePercentage(), 60);
}

TEST_F(FanControlEngineTest, DeadlinePassingMidWriteRollsBack) {
    // The clock jumps inside the first manual-mode switch; the engine notices after that call
    // returns, so no target is written.
    hardware->onCall = [&](const std::string& call) {
        if (call == "hardware.enableManualMode(0)") {
            clock.advance(12.001);  // the budget is 12 seconds
        }
    };

    // The timeout replaces any other outcome, and the full restore runs before the error is
    // thrown.
    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.applyCooling(60, budget); }),
              FanControlEngineError::operationTimedOut());
    EXPECT_EQ(calls(), concat({"hardware.validateControlSupport", "hardware.readFans",
                               "marker.mark(60)", "watchdog.arm", "hardware.enableManualMode(0)"},
                              restoreCalls));
    EXPECT_FALSE(marker->marked);
    EXPECT_FALSE(watchdog->armed);
    EXPECT_FALSE(engine.activePercentage());
}

TEST_F(FanControlEngineTest, DeadlineIsInclusive) {
    // Advancing by exactly the budget puts now equal to the deadline, which still counts as in
    // time.
    hardware->onCall = [&](const std::string& call) {
        if (call == "hardware.enableManualMode(0)") {
            clock.advance(12.0);  // the whole budget
        }
    };
    EXPECT_EQ(engine.applyCooling(60, budget).appliedPercentage, 60);
}

TEST_F(FanControlEngineTest, WriteErrorPropagatesUnchangedAfterRollback) {
    // The restore succeeds, so the write fault itself is rethrown with its code 0x84 intact.
    hardware->failNext("writeTargetRPM", HardwareFault("write refused", 0x84));

    auto fault = thrownBy<HardwareFault>([&] { engine.applyCooling(60, budget); });
    EXPECT_EQ(fault.code, 0x84);
    EXPECT_EQ(calls(), concat({"hardware.validateControlSupport", "hardware.readFans",
                               "marker.mark(60)", "watchdog.arm", "hardware.enableManualMode(0)",
                               "hardware.writeTargetRPM(0,4080)"},
                              restoreCalls));
}

// Both the write and the restore fail. The error combines both texts, the marker stays, and the
// watchdog is armed again so it can retry.
TEST_F(FanControlEngineTest, WriteErrorWithFailedRestoreComposesBothTexts) {
    hardware->failNext("writeTargetRPM", HardwareFault("write refused", 1));
    hardware->failNext("restoreAutomatic", HardwareFault("restore refused", 2));

    auto error = thrownBy<FanControlEngineError>([&] { engine.applyCooling(60, budget); });
    EXPECT_EQ(error, FanControlEngineError::rollbackFailed("write refused", "restore refused"));
    EXPECT_STREQ(error.what(),
                 "write refused failed to return to Automatic; the watchdog will retry: "
                 "restore refused");
    EXPECT_EQ(calls(), (Calls{"hardware.validateControlSupport", "hardware.readFans",
                              "marker.mark(60)", "watchdog.arm", "hardware.enableManualMode(0)",
                              "hardware.writeTargetRPM(0,4080)", "watchdog.cancel",
                              "hardware.restoreAutomatic", "watchdog.arm"}));
    EXPECT_TRUE(marker->marked);
    EXPECT_TRUE(watchdog->armed);
}

// An int thrown by the hardware still triggers the rollback and is rethrown as-is. When the
// restore also throws a non-standard value, both parts of rollbackFailed fall back to the generic
// unknown-error text.
TEST_F(FanControlEngineTest, ErrorsOutsideTheStandardHierarchyStillRollBack) {
    hardware->failNext("enableManualMode", std::make_exception_ptr(42));
    EXPECT_THROW(engine.applyCooling(60, budget), int);
    EXPECT_FALSE(marker->marked);

    hardware->failNext("enableManualMode", std::make_exception_ptr(42));
    hardware->failNext("restoreAutomatic", std::make_exception_ptr(std::string("odd")));
    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.applyCooling(60, budget); }),
              FanControlEngineError::rollbackFailed("An unknown error occurred.",
                                                    "An unknown error occurred."));
    EXPECT_TRUE(watchdog->armed);
}

TEST_F(FanControlEngineTest, VerificationThatNeverMatchesReadsFiveTimes) {
    // With followWrites off, the fake keeps the old targets, so every check fails. There is one
    // read after the writes plus four more, each after a 0.1 s pause, making five reads before the
    // restore.
    hardware->followWrites = false;

    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.applyCooling(60, budget); }),
              FanControlEngineError::manualVerificationFailed());
    Calls expected = firstApplyAt60;
    for (int pause = 0; pause < 4; ++pause) {
        expected.insert(expected.end(), {"clock.wait(0.1)", "hardware.verifyManualTargets"});
    }
    EXPECT_EQ(calls(), concat(expected, restoreCalls));
    EXPECT_FALSE(engine.activePercentage());
}

// The first two verification reads return the untouched automatic fans; the third sees the written
// targets and succeeds.
TEST_F(FanControlEngineTest, VerificationRetriesUntilTheFansSettle) {
    auto unsettled = automaticFans();
    hardware->scriptNextRead("verifyManualTargets", unsettled);
    hardware->scriptNextRead("verifyManualTargets", unsettled);

    auto result = engine.applyCooling(60, budget);
    EXPECT_EQ(result.state, HelperControlState::manual);
    // Only the tail of the log matters here: the takeover steps before it match firstApplyAt60.
    EXPECT_THAT(Calls(calls().end() - 5, calls().end()),
                ElementsAre("hardware.verifyManualTargets", "clock.wait(0.1)",
                            "hardware.verifyManualTargets", "clock.wait(0.1)",
                            "hardware.verifyManualTargets"));
}

TEST_F(FanControlEngineTest, VerificationStopsAtTheDeadline) {
    // The first read-back consumes the whole budget, which still counts as in time. After the 0.1
    // s pause the deadline has passed, so no second read happens.
    hardware->followWrites = false;
    hardware->onCall = [&](const std::string& call) {
        if (call == "hardware.verifyManualTargets") {
            clock.advance(budget);
        }
    };
    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.applyCooling(60, budget); }),
              FanControlEngineError::operationTimedOut());
    EXPECT_EQ(calls(), concat(concat(firstApplyAt60, {"clock.wait(0.1)"}), restoreCalls));
}

// Fans left in manual mode by another program are restored first, given a 1.5 s settle pause, then
// read to confirm they stayed automatic.
TEST_F(FanControlEngineTest, PrepareTakeoverRestoresWaitsAndChecks) {
    for (auto& fan : hardware->fans) {
        fan.mode = FanControlMode::manual;  // left behind by another program
    }
    auto result = engine.prepareTakeover(budget);

    EXPECT_EQ(calls(), concat(concat({"hardware.validateControlSupport"}, restoreCalls),
                              {"clock.wait(1.5)", "hardware.readFans"}));
    EXPECT_EQ(result.state, HelperControlState::automatic);
    EXPECT_FALSE(result.appliedPercentage);
    EXPECT_EQ(result.fans, automaticFans());
}

TEST_F(FanControlEngineTest, PrepareTakeoverFailsWhenTheFansDoNotStay) {
    // First case: a fan turns manual while the settle check reads it.
    hardware->onCall = [&](const std::string& call) {
        if (call == "hardware.readFans") {
            hardware->fans[1].mode = FanControlMode::manual;
        }
    };
    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.prepareTakeover(budget); }),
              FanControlEngineError::takeoverNotStable());

    hardware->onCall = nullptr;
    // With no fans at all, takeover also counts as not stable.
    hardware->fans.clear();
    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.prepareTakeover(budget); }),
              FanControlEngineError::takeoverNotStable());

    // The budget counts from before the restore.
    hardware->fans = automaticFans();
    hardware->onCall = [&](const std::string& call) {
        if (call == "hardware.restoreAutomatic") {
            // budget - 1 during the restore plus the 1.5 s settle pause overruns the budget by 0.5
            // s, so the engine times out without reading the fans.
            clock.advance(budget - 1);
        }
    };
    log->clear();
    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.prepareTakeover(budget); }),
              FanControlEngineError::operationTimedOut());
    EXPECT_EQ(calls().back(), "clock.wait(1.5)");
}

// The restore read-back still shows a manual fan. The engine keeps the marker, its percentage and
// its targets, and arms the watchdog again.
TEST_F(FanControlEngineTest, RestoreThatLeavesAManualFanKeepsTheMarker) {
    own(60);
    auto stillManual = automaticFans();
    stillManual[1].mode = FanControlMode::manual;
    hardware->scriptNextRead("restoreAutomatic", stillManual);

    EXPECT_EQ(thrownBy<FanControlEngineError>([&] { engine.restoreAutomatic(); }),
              FanControlEngineError::automaticVerificationFailed());
    EXPECT_THAT(calls(),
                ElementsAre("watchdog.cancel", "hardware.restoreAutomatic", "watchdog.arm"));
    EXPECT_TRUE(marker->marked);
    EXPECT_EQ(engine.activePercentage(), 60);

    // A clear that fails leaves the marker, so the watchdog stays on.
    log->clear();
    // The restore succeeds but marker.clear fails; the marker survives, so the watchdog is armed
    // again and the owned targets are kept.
    marker->failNextClear(HardwareFault("read-only", 30));
    EXPECT_THROW(engine.restoreAutomatic(), HardwareFault);
    EXPECT_THAT(calls(), ElementsAre("watchdog.cancel", "hardware.restoreAutomatic", "marker.clear",
                                     "watchdog.arm"));
    EXPECT_TRUE(engine.activeTargets());
}

// Without a marker, a failed restore leaves the watchdog cancelled.
TEST_F(FanControlEngineTest, FailedRestoreWithoutMarkerLeavesTheWatchdogOff) {
    hardware->failNext("restoreAutomatic", HardwareFault("restore refused", 2));
    EXPECT_THROW(engine.restoreAutomatic(), HardwareFault);
    EXPECT_THAT(calls(), ElementsAre("watchdog.cancel", "hardware.restoreAutomatic"));
    EXPECT_FALSE(watchdog->armed);
}

// status only reads the fans. It reports manual from the engine's own active percentage even
// though the fans report automatic and unknown, and automatic when no fan is read.
TEST_F(FanControlEngineTest, StatusReadsOnly) {
    own(60);
    hardware->fans[0].mode = FanControlMode::automatic;
    hardware->fans[1].mode = FanControlMode::unknown;
    auto status = engine.status();
    EXPECT_EQ(status.state, HelperControlState::manual);
    EXPECT_EQ(status.activePercentage, 60);
    EXPECT_THAT(calls(), ElementsAre("hardware.readFans"));

    hardware->fans.clear();
    EXPECT_EQ(engine.status().state, HelperControlState::automatic);
}

// The messages are fixed texts; rollbackFailed values compare unequal when their texts differ.
TEST(FanControlEngineError, DescribesEachCase) {
    EXPECT_STREQ(FanControlEngineError::externalManualControl().what(),
                 "The fans are being controlled manually by another app.");
    EXPECT_STREQ(FanControlEngineError::operationTimedOut().what(),
                 "The fan-control operation exceeded its safe time limit.");
    EXPECT_STREQ(FanControlEngineError::manualVerificationFailed().what(),
                 "The manual target could not be verified on every fan.");
    EXPECT_STREQ(FanControlEngineError::automaticVerificationFailed().what(),
                 "Apple Automatic could not be verified on every fan.");
    EXPECT_STREQ(FanControlEngineError::takeoverNotStable().what(),
                 "Control could not be taken over because another app reclaimed fan control.");
    EXPECT_NE(FanControlEngineError::rollbackFailed("a", "b"),
              FanControlEngineError::rollbackFailed("a", "c"));
}

}  // namespace
}  // namespace ventrella::shared
