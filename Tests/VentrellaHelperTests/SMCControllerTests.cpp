/*
 * Checks SMCController's request handling through ControllerFixture. The fixture supplies a
 * scripted hardware engine with a call log and queued failures, a marker holding whether manual
 * control is in force and at what percentage, a controller clock, and manually advanced timers.
 * Requests reply into ReplyRecorder blocks as JSON text, and drain runs the controller's queue
 * until it is idle. The tests cover strict queue order, error replies, the 30 s watchdog and its
 * retries, startup recovery, the synchronous uninstall restore, dropping requests whose client has
 * stopped waiting, and the fallback reply when encoding fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControllerFixture.h"
#include "VentrellaShared/HelperContractJSON.h"

namespace ventrella::helper::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counts exact matches of entry, used to count how many times a hardware call appears in the log.
std::size_t countOf(const std::vector<std::string>& entries, const std::string& entry) {
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
}

// Copies the reply text into bytes and decodes it as a fan-control result. A reply without a
// payload, such as an error reply, throws with the text attached so the failing test shows it.
shared::FanControlResult decodeResult(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto reply = shared::decodeFanControlResultReply(bytes);
    if (!reply.payload())
        throw std::runtime_error("no payload: " + text);
    return *reply.payload();
}

TEST(SMCControllerTest, RequestsAreAnsweredOneAfterAnotherInQueueOrder) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    ReplyRecorder replies;

    // started tells the test that the apply has reached validateControlSupport, and release keeps
    // it parked there. The future is shared so the lambda can wait on its own copy.
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    // Only the first validateControlSupport call blocks. first is cleared at once so any later
    // call passes straight through.
    fixture.hardware->onCall = [&](const std::string& call) {
        if (first && call == "hardware.validateControlSupport") {
            first = false;
            started.set_value();
            released.wait();
        }
    };

    controller->applyCooling(60, replies.block("apply"));
    // Waiting here guarantees that the status and restore requests below are queued while the
    // apply is still running.
    started.get_future().wait();
    // Submitted while the apply is still running: it must wait for it.
    controller->status(replies.block("status"));
    controller->restoreAutomatic(replies.block("restore"));
    // No reply can exist yet, because the apply that heads the queue is still parked.
    EXPECT_TRUE(replies.names().empty());
    release.set_value();
    ControllerFixture::drain(*controller);

    EXPECT_THAT(replies.names(), ElementsAre("apply", "status", "restore"));
    auto texts = replies.texts();
    EXPECT_EQ(decodeResult(texts[0]).appliedPercentage, 60);
    // The status that follows the apply reports the 60% it set.
    EXPECT_THAT(texts[1], HasSubstr(R"("activePercentage":60)"));
    EXPECT_EQ(decodeResult(texts[2]).state, shared::HelperControlState::automatic);
}

TEST(SMCControllerTest, EngineErrorsBecomeErrorReplies) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    ReplyRecorder replies;

    // 39 and 101 lie just outside the accepted 40–100 range. Both give the identical error JSON,
    // and neither reaches the marker.
    controller->applyCooling(39, replies.block("low"));
    controller->applyCooling(101, replies.block("high"));
    ControllerFixture::drain(*controller);

    const std::string refused =
        R"({"protocolVersion":4,"errorMessage":"Fan percentage must be between 40 and 100."})";
    EXPECT_THAT(replies.texts(), ElementsAre(refused, refused));
    EXPECT_TRUE(fixture.marker->percentage == std::nullopt);
}

TEST(SMCControllerTest, WatchdogRestoresThirtySecondsAfterTheLastArm) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    ReplyRecorder replies;

    controller->applyCooling(60, replies.block("apply"));
    ControllerFixture::drain(*controller);
    ASSERT_TRUE(fixture.marker->marked);
    // The watchdog was armed at virtual time 0, so it is due at 0 + 30 = 30.
    EXPECT_EQ(fixture.timers.nextDeadline(), 30.0);

    fixture.timers.advance(20);
    // At t = 20 the renewal re-arms the watchdog: 20 + 30 = 50.
    controller->applyCooling(60, replies.block("renew"));
    ControllerFixture::drain(*controller);
    // The renewal pushed the firing back to 30 s after it.
    EXPECT_EQ(fixture.timers.nextDeadline(), 50.0);

    // At t = 49.9 nothing has been restored. The final 0.1 s reaches 50, which gives exactly one
    // restore, clears the marker and leaves no timer pending.
    fixture.timers.advance(29.9);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 0U);
    EXPECT_TRUE(fixture.marker->marked);

    fixture.timers.advance(0.1);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 1U);
    EXPECT_FALSE(fixture.marker->marked);
    EXPECT_EQ(fixture.timers.pendingCount(), 0U);

    controller->status(replies.block("status"));
    ControllerFixture::drain(*controller);
    // Once the watchdog has restored, status no longer reports an active percentage.
    EXPECT_THAT(replies.texts().back(), ::testing::Not(HasSubstr("activePercentage")));
}

TEST(SMCControllerTest, OverdueWatchdogRestoresBeforeTheNextRequestAndOnlyOnce) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    ReplyRecorder replies;
    controller->applyCooling(60, replies.block("apply"));
    ControllerFixture::drain(*controller);
    ASSERT_TRUE(fixture.marker->marked);

    // The deadline passes on the controller's clock before the timer's firing gets its turn (the
    // queue is busy): the next request already finds the fans handed back.
    fixture.clock.advance(30);
    fixture.log->clear();
    controller->status(replies.block("status"));
    ControllerFixture::drain(*controller);
    const auto entries = fixture.log->entries();
    ASSERT_FALSE(entries.empty());
    // The overdue restore runs before the status request's own work, which ends with readFans.
    EXPECT_EQ(entries.front(), "hardware.restoreAutomatic");
    EXPECT_EQ(entries.back(), "hardware.readFans");
    EXPECT_FALSE(fixture.marker->marked);
    EXPECT_THAT(replies.texts().back(), ::testing::Not(HasSubstr("activePercentage")));

    // The timer's own firing afterwards restores nothing more.
    fixture.timers.advance(60);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 1U);
    // Advancing the timers 60 s afterwards fires nothing at all, so the restore count stays at 1.
    EXPECT_EQ(fixture.timers.firedCount(), 0U);
}

TEST(SMCControllerTest, RequestsNobodyAwaitsAnyMoreAreDroppedUnrun) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    ReplyRecorder replies;
    std::promise<void> release;
    // A task blocked on release occupies the queue, so every request below waits behind it.
    controller->queue().async([released = release.get_future().share()] { released.wait(); });

    // Queued while the controller is busy; their client goes away before their turn.
    std::atomic<bool> clientWaits{true};
    // The three "gone" blocks share this predicate. Setting it false before release means their
    // client has stopped waiting by the time their turn comes.
    const auto waits = [&clientWaits] { return clientWaits.load(); };
    controller->applyCooling(60, replies.block("gone apply", waits));
    controller->status(replies.block("gone status", waits));
    controller->restoreAutomatic(replies.block("gone restore", waits));
    // This block has no predicate, so its client keeps waiting and its request runs.
    controller->status(replies.block("other client"));
    clientWaits = false;
    release.set_value();
    ControllerFixture::drain(*controller);

    EXPECT_THAT(replies.names(), ElementsAre("other client"));
    // The engine was asked for the other client's status alone.
    EXPECT_THAT(fixture.log->entries(), ElementsAre("hardware.readFans"));
    EXPECT_FALSE(fixture.marker->marked);
}

TEST(SMCControllerTest, FailingWatchdogRestoreIsRetriedEveryThirtySecondsWhileMarked) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    ReplyRecorder replies;
    controller->applyCooling(60, replies.block("apply"));
    ControllerFixture::drain(*controller);

    // Two queued failures, so the first two watchdog restores fail and the third succeeds.
    fixture.hardware->failNext("restoreAutomatic", std::runtime_error("SMC busy"));
    fixture.hardware->failNext("restoreAutomatic", std::runtime_error("SMC busy"));

    fixture.timers.advance(30);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 1U);
    EXPECT_TRUE(fixture.marker->marked);
    // Each failed restore keeps the marker set and re-arms 30 s after the firing: 30 leads to 60,
    // and 60 leads to 90.
    EXPECT_EQ(fixture.timers.nextDeadline(), 60.0);

    fixture.timers.advance(30);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 2U);
    EXPECT_EQ(fixture.timers.nextDeadline(), 90.0);

    fixture.timers.advance(30);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 3U);
    EXPECT_FALSE(fixture.marker->marked);

    // Verified: nothing left to retry.
    fixture.timers.advance(120);
    EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), 3U);
    EXPECT_EQ(fixture.timers.firedCount(), 3U);
}

TEST(SMCControllerTest, StartUpRecoveryRunsOnlyWhenAskedAndMarked) {
    struct Case {
        bool recover;
        bool marked;
        std::size_t restores;
    };
    // Recovery restores only when it is requested and the marker is set. In the other two cases it
    // does nothing.
    for (const auto& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        ControllerFixture fixture;
        fixture.marker->marked = c.marked;
        auto controller = fixture.make(c.recover);
        // drain runs whatever startup work make placed on the queue.
        ControllerFixture::drain(*controller);
        EXPECT_EQ(countOf(fixture.log->entries(), "hardware.restoreAutomatic"), c.restores)
            << "recover=" << c.recover << " marked=" << c.marked;
        if (c.restores == 1) {
            EXPECT_FALSE(fixture.marker->marked);
        }
    }
}

TEST(SMCControllerTest, FailedRecoveryLeavesTheWatchdogToRetry) {
    ControllerFixture fixture;
    fixture.marker->marked = true;
    // The startup restore fails, so the marker stays set. The watchdog is armed for 30 s, and its
    // firing then succeeds and clears the marker.
    fixture.hardware->failNext("restoreAutomatic", std::runtime_error("SMC busy"));
    auto controller = fixture.make(true);
    ControllerFixture::drain(*controller);
    EXPECT_TRUE(fixture.marker->marked);
    ASSERT_EQ(fixture.timers.nextDeadline(), 30.0);

    fixture.timers.advance(30);
    EXPECT_FALSE(fixture.marker->marked);
}

TEST(SMCControllerTest, RestoreForUninstallRunsSynchronouslyAndRethrows) {
    ControllerFixture fixture;
    auto controller = fixture.make(false);
    fixture.marker->marked = true;
    // restoreForUninstall returns its result directly, without a drain, and clears the marker.
    auto result = controller->restoreForUninstall();
    EXPECT_EQ(result.state, shared::HelperControlState::automatic);
    EXPECT_FALSE(fixture.marker->marked);

    fixture.hardware->failNext("restoreAutomatic", std::runtime_error("SMC busy"));
    // The inner catch checks that the engine's message comes through unchanged, then rethrows so
    // EXPECT_THROW still sees a runtime_error.
    EXPECT_THROW(
        {
            try {
                controller->restoreForUninstall();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "SMC busy");
                throw;
            }
        },
        std::runtime_error);
}

TEST(SMCControllerTest, NonFiniteSpeedGivesTheFixedFallbackReply) {
    ControllerFixture fixture;
    // A NaN actual speed on fan 1 makes the status unencodable. The reply becomes the fixed error
    // text at protocol version 4, and that text still decodes as a status reply.
    fixture.hardware->fans[1].actualRPM = std::numeric_limits<double>::quiet_NaN();
    auto controller = fixture.make(false);
    ReplyRecorder replies;
    controller->status(replies.block("status"));
    ControllerFixture::drain(*controller);

    const auto texts = replies.texts();
    ASSERT_EQ(texts.size(), 1U);
    EXPECT_EQ(
        texts[0],
        R"({"protocolVersion":4,"errorMessage":"The Helper response could not be encoded."})");
    auto bytes = std::vector<std::uint8_t>(texts[0].begin(), texts[0].end());
    auto decoded = shared::decodeHelperStatusReply(bytes);
    EXPECT_EQ(decoded.protocolVersion(), 4);
    EXPECT_EQ(decoded.errorMessage(), "The Helper response could not be encoded.");
}

}  // namespace
}  // namespace ventrella::helper::testing
