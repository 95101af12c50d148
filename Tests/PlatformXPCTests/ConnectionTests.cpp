/*
 * Tests a client connection and its listener over a Unix socket beneath the fixture's root, both
 * running in this process. Each test starts the listener through the fixture, opens clients with
 * `client()` or `Connection::connectToService`, and sends through an `Outcome` proxy whose reply
 * handler records each result as text. `handlers_` collects the connection's "interrupted" and
 * "invalidated" events, and `delegate_` records every accept decision, peer and service
 * invocation. `RawClient` writes hand-built frames past the client code, so the tests can check
 * how the listener handles refusal, malformed input, late replies and its own destruction.
 */
#include "ConnectionFixture.h"

#include <csignal>

namespace {

using namespace xpctest;

TEST_F(ConnectionTests, RepliesReachTheCallerAndPeersAreKnownFromTheKernel) {
    startListener();
    // The path is the fixture root plus var/run/xpc and the service name with ".sock" appended.
    EXPECT_EQ(listener_->socketPath(), root_ / "var/run/xpc" / (kService + ".sock"));
    EXPECT_TRUE(std::filesystem::is_socket(listener_->socketPath()));

    auto connection = client();
    EXPECT_EQ(echo(connection, 55), "reply:55");
    EXPECT_EQ(echo(connection, -7), "reply:-7");

    // Client and listener share this process, so the kernel reports this process's pid and euid on
    // both sides. A single entry shows that both echoes used one accepted connection.
    ASSERT_EQ(delegate_->peers.size(), 1u);
    EXPECT_EQ(delegate_->peers[0].first, ::getpid());
    EXPECT_EQ(delegate_->peers[0].second, ::geteuid());
    EXPECT_EQ(connection->processIdentifier(), ::getpid());
    EXPECT_EQ(connection->effectiveUserIdentifier(), ::geteuid());

    connection->invalidate();
    // An invalidation the client asked for fires only "invalidated", never "interrupted".
    EXPECT_TRUE(handlers_.waitFor(1));
    EXPECT_EQ(handlers_.all(), std::vector<std::string>{"invalidated"});
}

TEST_F(ConnectionTests, MessagesSentBeforeResumeWaitForIt) {
    startListener();
    // Made directly rather than through `client()`, so it is not resumed yet; the first field of
    // the options is the privileged flag.
    auto connection = Connection::connectToService(kService, {true, 0});
    Outcome outcome;
    outcome.proxyFor(connection).send("echo:withReply:", {3}, outcome.replyHandler());
    // The 50 ms wait is meant to time out, and the empty `calls` shows the listener was not even
    // asked to decide on a connection.
    EXPECT_FALSE(outcome.events.waitFor(1, 50ms));
    EXPECT_TRUE(delegate_->calls.all().empty());
    connection->resume();
    ASSERT_TRUE(outcome.events.waitFor(1));
    EXPECT_EQ(outcome.events.all(), std::vector<std::string>{"reply:3"});
    connection->invalidate();
}

TEST_F(ConnectionTests, RefusedPeerIsClosedUnread) {
    delegate_->accept = false;
    startListener();
    RawClient raw(listener_->socketPath());
    ASSERT_TRUE(raw.connected());
    // The refusal may close the socket before or after these bytes arrive.
    raw.write(encodeFrame(RequestMessage{1, "echo:withReply:", {1}}));
    // Whichever order the close and the write take, the listener closes the socket without passing
    // anything to the service.
    EXPECT_TRUE(raw.closedByPeer());
    EXPECT_TRUE(delegate_->service->invocations.all().empty());

    // A well-behaved client sees its message fail, not hang.
    auto connection = client();
    Outcome outcome;
    outcome.proxyFor(connection).send("echo:withReply:", {1}, outcome.replyHandler());
    ASSERT_TRUE(outcome.events.waitFor(1));
    // The refused client's message fails with `kInterrupted` and fires "interrupted" instead of
    // waiting forever.
    EXPECT_EQ(outcome.events.all(), std::vector<std::string>{kInterrupted});
    ASSERT_TRUE(handlers_.waitFor(1));
    EXPECT_EQ(handlers_.all(), std::vector<std::string>{"interrupted"});
    EXPECT_TRUE(delegate_->service->invocations.all().empty());
    closeAndWait(connection);
}

TEST_F(ConnectionTests, ReplyBlockDeliversOnlyOnce) {
    startListener();
    auto connection = client();
    Outcome outcome;
    outcome.proxyFor(connection).send("hold:withReply:", {}, outcome.replyHandler());
    ASSERT_TRUE(delegate_->service->invocations.waitFor(1));
    auto reply = delegate_->service->heldReply(0);
    ASSERT_TRUE(reply);
    // The block runs once on another thread and then again on this one; only the first call may
    // reach the caller.
    std::thread other([reply] { (*reply)(text("first")); });
    other.join();
    (*reply)(text("second"));
    ASSERT_TRUE(outcome.events.waitFor(1));
    // A second frame for the same call would have made the client drop the
    // connection; the next message proves it did not.
    EXPECT_EQ(echo(connection, 1), "reply:1");
    // Only "first" arrived, so the second call sent nothing.
    EXPECT_EQ(outcome.events.all(), std::vector<std::string>{"reply:first"});
    EXPECT_TRUE(handlers_.all().empty());
    closeAndWait(connection);
}

TEST_F(ConnectionTests, LargestReplyCrossesManyRecordsIntact) {
    startListener();
    auto connection = client();
    Outcome outcome;
    outcome.proxyFor(connection).send("hold:withReply:", {}, outcome.replyHandler());
    ASSERT_TRUE(delegate_->service->invocations.waitFor(1));
    // Byte i holds i*7 truncated to eight bits; for example i=37 gives 259, stored as 3. Any
    // dropped or reordered record would change the text.
    ReplyData large(kMaximumReplyDataSize);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 7);
    }
    (*delegate_->service->heldReply(0))(large);
    ASSERT_TRUE(outcome.events.waitFor(1));
    EXPECT_TRUE(outcome.events.all().front() == "reply:" + text(large));
    // The echo after the large reply shows the stream is still aligned on frame boundaries.
    EXPECT_EQ(echo(connection, 2), "reply:2");
    closeAndWait(connection);
}

TEST_F(ConnectionTests, BadFramesCloseOnlyTheirOwnConnection) {
    startListener();
    auto good = client();
    EXPECT_EQ(echo(good, 1), "reply:1");

    std::vector<std::vector<std::uint8_t>> badFrames;
    // Over the cap: closed on the header, the body is never awaited.
    badFrames.push_back({0x00, 0x10, 0x00, 0x01});
    badFrames.push_back({0, 0, 0, 0});                       // empty body
    badFrames.push_back(frameWithBody({0x01, 0x02, 0x03}));  // unparseable
    // Well-formed, but the selector is unknown.
    badFrames.push_back(encodeFrame(RequestMessage{1, "unknown:withReply:", {}}));
    // A known selector given two arguments.
    badFrames.push_back(encodeFrame(RequestMessage{2, "echo:withReply:", {1, 2}}));
    // A reply sent toward the listener, which only expects requests.
    badFrames.push_back(encodeFrame(ReplyMessage{3, text("not a request")}));
    // Two requests in one record: a record carries part of one frame only.
    badFrames.push_back(encodeFrame(RequestMessage{4, "echo:withReply:", {4}}));
    const auto second = encodeFrame(RequestMessage{5, "echo:withReply:", {5}});
    badFrames.back().insert(badFrames.back().end(), second.begin(), second.end());

    // Each raw client is accepted before it writes, so the close it sees comes from its frame and
    // not from a refusal. The good connection must still answer afterwards.
    for (std::size_t i = 0; i < badFrames.size(); ++i) {
        RawClient raw(listener_->socketPath());
        ASSERT_TRUE(raw.connected());
        ASSERT_TRUE(raw.awaitAcceptance());
        ASSERT_TRUE(raw.write(badFrames[i]));
        EXPECT_TRUE(raw.closedByPeer()) << "frame " << i;
        EXPECT_EQ(echo(good, static_cast<std::int64_t>(i)), "reply:" + std::to_string(i));
    }
    // One invocation for the first echo plus one per loop pass, so none of the bad frames reached
    // the service.
    EXPECT_EQ(delegate_->service->invocations.all().size(), badFrames.size() + 1);
    EXPECT_TRUE(handlers_.all().empty());
    closeAndWait(good);
}

TEST_F(ConnectionTests, ReplyAfterThePeerLeftEndsNothing) {
    startListener();
    // With the default action a write to a closed socket would end the process
    // unless the sends themselves suppress the signal.
    std::signal(SIGPIPE, SIG_DFL);

    auto leaving = client();
    Outcome outcome;
    outcome.proxyFor(leaving).send("hold:withReply:", {}, outcome.replyHandler());
    ASSERT_TRUE(delegate_->service->invocations.waitFor(1));
    // Invalidating while a request is held ends that request with `kInvalid`.
    leaving->invalidate();
    ASSERT_TRUE(outcome.events.waitFor(1));
    EXPECT_EQ(outcome.events.all(), std::vector<std::string>{kInvalid});
    ASSERT_TRUE(handlers_.waitFor(1));
    // Dropping the last reference to the client leaves the held reply with no peer to write to.
    leaving.reset();

    auto reply = delegate_->service->heldReply(0);
    ASSERT_TRUE(reply);
    (*reply)(text("late"));
    (*reply)(ReplyData(kMaximumReplyDataSize));

    auto next = client();
    EXPECT_EQ(echo(next, 9), "reply:9");
    closeAndWait(next);
}

TEST_F(ConnectionTests, PrivilegedClientRefusesAListenerOfAnotherUser) {
    startListener();
    // The expected owner is one more than this process's euid, so the listener's real owner does
    // not match.
    auto connection = client({true, ::geteuid() + 1});
    Outcome outcome;
    outcome.proxyFor(connection).send("echo:withReply:", {1}, outcome.replyHandler());
    ASSERT_TRUE(outcome.events.waitFor(1));
    // A privileged mismatch is final: the request fails with `kInvalid` and the service is never
    // invoked.
    EXPECT_EQ(outcome.events.all(), std::vector<std::string>{kInvalid});
    ASSERT_TRUE(handlers_.waitFor(1));
    EXPECT_EQ(handlers_.all(), std::vector<std::string>{"invalidated"});
    EXPECT_TRUE(delegate_->service->invocations.all().empty());

    // Without the privileged option the same listener is fine.
    auto plain = client({false, ::geteuid() + 1});
    EXPECT_EQ(echo(plain, 2), "reply:2");
    closeAndWait(plain);
}

TEST_F(ConnectionTests, InterruptedConnectionReconnectsOnTheNextMessage) {
    startListener();
    auto connection = client();
    Outcome held;
    held.proxyFor(connection).send("hold:withReply:", {}, held.replyHandler());
    ASSERT_TRUE(delegate_->service->invocations.waitFor(1));

    // The helper side goes away while a message is in flight.
    delegate_->acceptedConnection(0)->invalidate();
    ASSERT_TRUE(held.events.waitFor(1));
    EXPECT_EQ(held.events.all(), std::vector<std::string>{kInterrupted});
    ASSERT_TRUE(handlers_.waitFor(1));
    EXPECT_EQ(handlers_.all(), std::vector<std::string>{"interrupted"});

    // The next message reconnects on its own. Two accept decisions show that a new connection was
    // made.
    EXPECT_EQ(echo(connection, 4), "reply:4");
    EXPECT_EQ(delegate_->calls.all().size(), 2u);
    connection->invalidate();
    ASSERT_TRUE(handlers_.waitFor(2));
    EXPECT_EQ(handlers_.all(), (std::vector<std::string>{"interrupted", "invalidated"}));
}

TEST_F(ConnectionTests, InvalidatedConnectionStaysUnusable) {
    startListener();
    auto connection = client();
    Outcome held;
    held.proxyFor(connection).send("hold:withReply:", {}, held.replyHandler());
    ASSERT_TRUE(delegate_->service->invocations.waitFor(1));
    connection->invalidate();
    ASSERT_TRUE(held.events.waitFor(1));
    EXPECT_EQ(held.events.all(), std::vector<std::string>{kInvalid});

    // After invalidation every send fails at once. A second `invalidate` fires no second handler,
    // and `calls` staying at one shows no reconnect was tried.
    EXPECT_EQ(echo(connection, 5), kInvalid);
    connection->invalidate();
    EXPECT_EQ(echo(connection, 6), kInvalid);
    EXPECT_EQ(handlers_.all(), std::vector<std::string>{"invalidated"});
    EXPECT_EQ(delegate_->calls.all().size(), 1u);

    // The late reply of the held request goes nowhere.
    (*delegate_->service->heldReply(0))(text("late"));
    // The caller's outcome still holds only its first event.
    EXPECT_EQ(held.events.all().size(), 1u);
}

TEST_F(ConnectionTests, MissingServiceInvalidatesAndRemovedHandlersStaySilent) {
    // No listener has started yet, so connecting fails and the connection invalidates itself.
    auto connection = client();
    EXPECT_EQ(echo(connection, 1), kInvalid);
    ASSERT_TRUE(handlers_.waitFor(1));
    EXPECT_EQ(handlers_.all(), std::vector<std::string>{"invalidated"});

    startListener();
    Events silent;
    auto dropped = Connection::connectToService(kService, {true, 0});
    dropped->setInvalidationHandler([&] { silent.add("invalidated"); });
    dropped->resume();
    EXPECT_EQ(echo(dropped, 2), "reply:2");
    // Clearing the handler before invalidating keeps `silent` empty.
    dropped->setInvalidationHandler(nullptr);
    dropped->invalidate();
    EXPECT_EQ(echo(dropped, 3), kInvalid);
    EXPECT_TRUE(silent.all().empty());
}

TEST_F(ConnectionTests, DestroyedListenerHoldsNothingItsConnectionsExported) {
    startListener();
    auto connection = Connection::connectToService(kService, ConnectionOptions{true, 0});
    connection->setRemoteObjectInterface(kTestInterface);
    connection->resume();
    ASSERT_EQ(echo(connection, 1), "reply:1");
    // While the accepted connection exists it holds a second reference to the service.
    EXPECT_GT(delegate_->service.use_count(), 1) << "the accepted connection holds the service";

    // The connection is still busy with a request when the listener goes: its owner may
    // destroy what the exported objects refer to right after the listener all the same.
    delegate_->service->busyMilliseconds = 200;
    Outcome outcome;
    outcome.proxyFor(connection).send("hold:withReply:", {}, outcome.replyHandler());
    ASSERT_TRUE(delegate_->service->started.waitFor(2));
    // Destroying the listener must release every reference its connections held, even mid-request,
    // leaving only the delegate's.
    listener_.reset();
    EXPECT_EQ(delegate_->service.use_count(), 1);
    // The held request ends in an error instead of waiting forever.
    EXPECT_TRUE(outcome.events.waitFor(1)) << "the held request ends in an error";
    connection->invalidate();
}

}  // namespace
