/*
 * Feeds FanPolicy timed temperature samples and compares each returned decision with one built by
 * stay or move, where index -1 means automatic control. Every test uses the default GuardSettings
 * levels. Under those levels the expectations show Boost (index 0) entered after three consecutive
 * samples at 80 and Emergency (index 1) entered on one sample at 90. They also show a minimum hold
 * after each change and exit counts of 10 samples for Boost and 20 for Emergency.
 */
#include "Ventrella/Core/FanPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Support/ScopedLocalization.h"
#include "Ventrella/Core/GuardSettings.h"

namespace ventrella::core {
namespace {

using testsupport::ScopedLocalization;

// Not a number: as a temperature it breaks a running count, and as a time it cannot show that the
// hold has passed.
const double nan = std::nan("");

struct Step {
    double temperature;
    double now;
    PolicyDecision expected;
};

PolicyDecision stay(int index, const char* reason) {
    return {index, index, false, reason};
}

PolicyDecision move(int from, int to, const char* reason) {
    return {from, to, true, reason};
}

// `count` samples of one temperature, one second apart from `start`, all giving `decision`.
std::vector<Step> repeated(int count, double temperature, double start, PolicyDecision decision) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back({temperature, start + i, decision});
    }
    return steps;
}

// Takes the first list by value, so chains of + build a new list without changing either operand.
std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class FanPolicyTest : public testing::Test {
  protected:
    ScopedLocalization localization{VENTRELLA_APP_BUNDLE_DIR, AppLanguage::english};
    FanPolicy policy{GuardSettings{}.levels()};

    // ASSERT_EQ stops run at the first mismatch, and the message names the step index, temperature
    // and time.
    void run(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& [temperature, now, expected] = steps[i];
            ASSERT_EQ(policy.update(temperature, now), expected)
                << "step " << i << ": " << temperature << " at " << now;
        }
    }

    // Puts the policy in Boost (entered at `at`) with fresh counters.
    void enterBoost(double at) {
        // Three samples at 80 ending at `at`, so the third enters Boost and enteredAt equals `at`.
        run({{80, at - 2, stay(-1, "automatic")},
             {80, at - 1, stay(-1, "automatic")},
             {80, at, move(-1, 0, "Entered the Boost threshold")}});
    }

    void enterEmergency(double at) {
        run({{90, at, move(policy.currentIndex(), 1, "Entered the Emergency threshold")}});
    }
};

TEST_F(FanPolicyTest, StaysAutomaticBelowTheBoostThreshold) {
    run(repeated(50, 79.9, 0, stay(-1, "automatic")));
    run(repeated(3, nan, 50, stay(-1, "automatic")));
}

TEST_F(FanPolicyTest, EntersBoostAfterItsConsecutiveSamples) {
    // Samples three seconds apart still count as consecutive: the enter count is of samples, not
    // of time.
    run({{80, 0, stay(-1, "automatic")},
         {80, 3, stay(-1, "automatic")},
         {80, 6, move(-1, 0, "Entered the Boost threshold")}});
    EXPECT_EQ(policy.enteredAt(), 6);
    EXPECT_EQ(policy.aboveCounts(), (std::vector<std::int64_t>{0, 0}));
}

TEST_F(FanPolicyTest, ASampleBelowOrNotANumberRestartsTheEnterCount) {
    // 79 at time 2 and NaN at time 5 each reset the count, so only the third 80 after the NaN, at
    // time 8, enters Boost.
    run({{80, 0, stay(-1, "automatic")},
         {80, 1, stay(-1, "automatic")},
         {79, 2, stay(-1, "automatic")},
         {80, 3, stay(-1, "automatic")},
         {80, 4, stay(-1, "automatic")},
         {nan, 5, stay(-1, "automatic")},
         {80, 6, stay(-1, "automatic")},
         {80, 7, stay(-1, "automatic")},
         {80, 8, move(-1, 0, "Entered the Boost threshold")}});
}

TEST_F(FanPolicyTest, GoesStraightToEmergencyOnItsFirstSample) {
    run({{90, 0, move(-1, 1, "Entered the Emergency threshold")}});
    EXPECT_EQ(policy.aboveCounts(), (std::vector<std::int64_t>{0, 0}));
}

TEST_F(FanPolicyTest, EscalatesEvenWithinTheMinimumHold) {
    enterBoost(100);
    run({{85, 101, stay(0, "minimum hold")},
         {90, 102, move(0, 1, "Entered the Emergency threshold")}});
}

TEST_F(FanPolicyTest, LeavesBoostOnlyAfterTheHoldAndTheExitSamples) {
    enterBoost(100);
    // Boost was entered at 100 with a 60-second hold, so 159.9 is still inside the hold and 160 is
    // the first sample outside it.
    run({{70, 130, stay(0, "minimum hold")}, {70, 159.9, stay(0, "minimum hold")}});
    EXPECT_EQ(policy.belowCount(), 0);  // not counted during the hold
    // 72 counts as at or below the exit temperature: nine samples from 160 to 168 report
    // hysteresis and the tenth, at 169, returns to automatic.
    run(repeated(9, 72, 160, stay(0, "hysteresis")) +
        std::vector<Step>{{72, 169, move(0, -1, "Returned to Apple Automatic")}});
    EXPECT_EQ(policy.enteredAt(), 169);
}

TEST_F(FanPolicyTest, ASampleAboveTheExitTemperatureRestartsTheExitCount) {
    enterBoost(0);
    // Entry at 0 puts time 60 past the hold. Five samples at 72 are then wiped by 73 at 65, NaN at
    // 66 restarts the count again, and the tenth 70 counted from 67 lands at 76.
    run(repeated(5, 72, 60, stay(0, "hysteresis")) +
        std::vector<Step>{{73, 65, stay(0, "hysteresis")}} +
        std::vector<Step>{{nan, 66, stay(0, "hysteresis")}} +
        repeated(9, 70, 67, stay(0, "hysteresis")) +
        std::vector<Step>{{70, 76, move(0, -1, "Returned to Apple Automatic")}});
}

TEST_F(FanPolicyTest, StepsDownFromEmergencyToTheLevelTheTemperatureStillNeeds) {
    // Boost is still needed only above its exit temperature, 72.
    for (const Step& last : {Step{76, 139, move(1, 0, "Stepped down to Boost")},
                             Step{72, 139, move(1, -1, "Returned to Apple Automatic")},
                             Step{70, 139, move(1, -1, "Returned to Apple Automatic")}}) {
        SCOPED_TRACE(last.temperature);
        // A fresh policy for each case, since the fixture's policy would still be in whatever
        // level the previous case left it.
        policy = FanPolicy(GuardSettings{}.levels());
        enterEmergency(0);
        // Nineteen samples from 120 to 138, then the 20th at 139 decides: 76 is above Boost's exit
        // temperature of 72, while 72 and 70 are not.
        run(repeated(19, last.temperature, 120, stay(1, "hysteresis")) + std::vector<Step>{last});
        EXPECT_EQ(policy.enteredAt(), 139);
    }
}

TEST_F(FanPolicyTest, ATimeThatCannotBeComparedKeepsTheHold) {
    enterBoost(10);
    // A NaN time cannot show that the hold has passed, so the hold stays; the later time 1000 is
    // past it, so hysteresis starts.
    run({{60, nan, stay(0, "minimum hold")}, {60, 1000, stay(0, "hysteresis")}});
    FanPolicy other(GuardSettings{}.levels());
    // Entered at a NaN time, this policy has a hold that no later time, not even 10000, can pass.
    other.update(90, nan);
    EXPECT_EQ(other.update(60, 10000), stay(1, "minimum hold"));
}

TEST_F(FanPolicyTest, CountersStartAgainAfterEveryChange) {
    enterBoost(0);
    // In Boost at a steady 85 the Boost count rises again without effect; Emergency's stays 0.
    run(repeated(5, 85, 1, stay(0, "minimum hold")));
    EXPECT_EQ(policy.aboveCounts(), (std::vector<std::int64_t>{5, 0}));
    run({{90, 6, move(0, 1, "Entered the Emergency threshold")}});
    EXPECT_EQ(policy.aboveCounts(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(policy.belowCount(), 0);
}

TEST_F(FanPolicyTest, ForcingTheHighestLevelEntersItOnce) {
    enterBoost(0);
    run(repeated(2, 85, 1, stay(0, "minimum hold")));
    // Forcing jumps to the last level from within Boost's hold and clears the counts gathered
    // there.
    EXPECT_EQ(policy.forceHighestLevel(5), move(0, 1, "Entered the Emergency threshold"));
    EXPECT_EQ(policy.aboveCounts(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(policy.enteredAt(), 5);
    // Already at the highest level, forcing again reports no change and keeps the entry time of 5.
    EXPECT_EQ(policy.forceHighestLevel(6), stay(1, "emergency"));
    EXPECT_EQ(policy.enteredAt(), 5);

    FanPolicy automatic(GuardSettings{}.levels());
    EXPECT_EQ(automatic.forceHighestLevel(1), move(-1, 1, "Entered the Emergency threshold"));
    // With no levels, neither forcing nor any temperature, even 200, leaves automatic.
    FanPolicy empty({});
    EXPECT_EQ(empty.forceHighestLevel(1), stay(-1, "emergency"));
    EXPECT_EQ(empty.update(200, 2), stay(-1, "automatic"));
}

TEST_F(FanPolicyTest, ReasonsNameTheLevelsInTheInterfaceLanguage) {
    L10n::setLanguage(AppLanguage::german);
    FanPolicy german(GuardSettings{}.levels());
    // 95 enters Emergency at once; 19 samples at 76 from 200 to 218 then lead to the step-down at
    // 219.
    EXPECT_EQ(german.update(95, 0).reason, "Schwelle Notfall erreicht");
    for (int i = 0; i < 19; ++i) {
        german.update(76, 200 + i);
    }
    EXPECT_EQ(german.update(76, 219).reason, "Zurückgestuft auf Boost");
    // A new hold starts right after the step-down, and its reason text is not translated.
    EXPECT_EQ(german.update(76, 220).reason, "minimum hold");
}

}  // namespace
}  // namespace ventrella::core
