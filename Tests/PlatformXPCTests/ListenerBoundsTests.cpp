#include "ConnectionFixture.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

namespace {

using namespace xpctest;

// A number of /proc/self/status, e.g. "Threads" or "VmRSS" (in kB).
long statusValue(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

using ventrella::testsupport::eventually;

// Connects `count` raw clients from a child process once started, and keeps them open until told
// to go.
class ClientFlood {
  public:
    // What became of the flood's connections once the listener answered each.
    struct Outcome {
        int connected = 0;
        int accepted = 0;  // told they were accepted
        int closed = 0;    // closed by the listener
    };

    // user: whose connections they are (the child runs as that user); by default this one's.
    ClientFlood(const std::filesystem::path& path, int count, uid_t user = ::geteuid()) {
        int ready[2], release[2], start[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0 || ::pipe(start) != 0) {
            throw std::runtime_error("pipe");
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            ::close(start[1]);
            char go = 0;
            (void)!::read(start[0], &go, 1);
            if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
                ::_exit(1);
            }
            run(path, count, ready[1]);
            go = 0;
            (void)!::read(release[0], &go, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        ::close(start[0]);
        ready_ = ready[0];
        release_ = release[1];
        start_ = start[1];
    }
    ~ClientFlood() {
        finish();
        ::close(ready_);
    }
    void start() {
        if (start_ >= 0) {
            ::close(start_);
            start_ = -1;
        }
    }
    ClientFlood(const ClientFlood&) = delete;
    ClientFlood& operator=(const ClientFlood&) = delete;

    // How many connects succeeded, once all were made.
    int connected() {
        start();
        int count = -1;
        return ::read(ready_, &count, sizeof(count)) == sizeof(count) ? count : -1;
    }
    // Once every connection was answered (or five seconds passed).
    Outcome outcome() {
        Outcome outcome;
        outcome.connected = connected();
        if (::read(ready_, &outcome, sizeof(outcome)) != sizeof(outcome)) {
            outcome.connected = -1;
        }
        return outcome;
    }
    // Closes every connection of the flood (the child ends).
    void finish() {
        start();
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }

  private:
    static void run(const std::filesystem::path& path, int count, int report) {
        // Whatever limit the parent set, the flood needs its own descriptors.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        std::vector<int> sockets;
        Outcome outcome;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            if (fd >= 0 &&
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                ++outcome.connected;
                sockets.push_back(fd);
            }
        }
        (void)!::write(report, &outcome.connected, sizeof(outcome.connected));
        const auto deadline =
            std::chrono::steady_clock::now() + ventrella::testsupport::eventDeadline;
        for (const int fd : sockets) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd poller{fd, POLLIN, 0};
            if (::poll(&poller, 1, static_cast<int>(std::max<long>(left.count(), 0))) != 1) {
                continue;
            }
            std::uint8_t byte[16];
            if (::recv(fd, byte, sizeof(byte), MSG_DONTWAIT) > 0) {
                ++outcome.accepted;
            } else {
                ++outcome.closed;
            }
        }
        (void)!::write(report, &outcome, sizeof(outcome));
    }

    pid_t child_ = -1;
    int ready_ = -1;
    int release_ = -1;
    int start_ = -1;
};

// Samples the peak thread count and resident memory of this process while it lives.
class PeakSampler {
  public:
    PeakSampler()
        : thread_([this] {
              while (running_) {
                  threads_ = std::max(threads_.load(), statusValue("Threads"));
                  residentKilobytes_ = std::max(residentKilobytes_.load(), statusValue("VmRSS"));
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    ~PeakSampler() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long threads() const { return threads_; }
    long residentKilobytes() const { return residentKilobytes_; }

  private:
    std::atomic<bool> running_{true};
    std::atomic<long> threads_{0};
    std::atomic<long> residentKilobytes_{0};
    std::thread thread_;
};

TEST_F(ConnectionTests, SlowDecisionIsCutOffWhileOtherClientsAreServed) {
    delegate_->heldDecisions = 1;
    ListenerOptions options;
    options.decisionTimeLimitSeconds = 0.3;
    startListener(options);
    RawClient stalled(listener_->socketPath());
    ASSERT_TRUE(stalled.connected());
    ASSERT_TRUE(delegate_->calls.waitFor(1));

    auto connection = client();
    EXPECT_EQ(echo(connection, 3), "reply:3") << "served while another decision stalls";
    // Closed at the limit while the delegate still holds its decision (it would accept).
    EXPECT_TRUE(stalled.closedByPeer());
    delegate_->held.open();
    closeAndWait(connection);
}

TEST_F(ConnectionTests, EachUserWaitsInItsOwnLineAndPastItsShareIsClosedAtOnce) {
    constexpr uid_t kOtherUser = 1001;
    delegate_->heldDecisions = 1;
    ListenerOptions options;
    options.maximumConnections = 4;
    options.maximumConnectionsPerUser = 2;
    options.maximumPendingDecisions = 2;
    options.maximumPendingDecisionsPerUser = 1;
    startListener(options);
    const auto path = listener_->socketPath();

    RawClient held(path);
    ASSERT_TRUE(delegate_->calls.waitFor(1));
    // Past this user's pending share: waits, unread, behind the held decision.
    RawClient waiting(path);
    // Another user's connection is decided meanwhile.
    RawClient other(path, kNobody);
    ASSERT_TRUE(other.connected());
    EXPECT_TRUE(other.awaitAcceptance());
    EXPECT_EQ(delegate_->calls.all(), (std::vector<std::string>{"holding", "accepted"}));
    // This user holds its share, one deciding and one waiting: the next is closed at once.
    RawClient overShare(path);
    EXPECT_TRUE(overShare.closedByPeer());

    delegate_->held.open();
    EXPECT_TRUE(held.awaitAcceptance());
    EXPECT_TRUE(waiting.awaitAcceptance());
    RawClient fourth(path, kOtherUser);
    EXPECT_TRUE(fourth.awaitAcceptance());
    // Every place is taken: a user holding fewer than the largest holder takes the place of that
    // holder's longest-idle connection.
    RawClient overTotal(path, kNobody);
    EXPECT_TRUE(overTotal.awaitAcceptance());
    EXPECT_TRUE(held.closedByPeer());
}

// A raw connection made by a thread of this process that is `user` alone: the kernel gives the
// connection that user, and this process may speak on it from any thread.
std::unique_ptr<RawClient> connectAs(const std::filesystem::path& path, uid_t user) {
    std::unique_ptr<RawClient> client;
    std::thread([&] {
        // The system calls themselves: the C library's wrappers would change every thread.
        if (::syscall(SYS_setresgid, user, user, user) == 0 &&
            ::syscall(SYS_setresuid, user, user, user) == 0) {
            client = std::make_unique<RawClient>(path);
        }
    }).join();
    return client;
}

// True when the raw client is accepted and served an echo of `value`.
bool served(RawClient& client, std::uint64_t value, bool awaitAcceptance = false) {
    const auto frame =
        encodeFrame(RequestMessage{value, "echo:withReply:", {static_cast<std::int64_t>(value)}});
    return (!awaitAcceptance || client.awaitAcceptance()) && client.write(frame) &&
           client.readRecord() == encodeFrame(ReplyMessage{value, text(std::to_string(value))});
}

TEST_F(ConnectionTests, UsersHoldingEveryPlaceTogetherCannotKeepAnotherUserOut) {
    ListenerOptions options;
    // Nothing closes for want of speaking while the test runs.
    options.idleTimeLimitSeconds = 3600;
    startListener(options);
    const auto path = listener_->socketPath();
    const std::size_t share = options.maximumConnectionsPerUser;
    ASSERT_EQ(options.maximumConnections, 4 * share);

    // Four users hold every place, idle; the first connection of each of the first two speaks.
    const std::vector<uid_t> holders{2001, 2002, 2003, 2004};
    std::map<uid_t, std::vector<std::unique_ptr<RawClient>>> held;
    for (const uid_t user : holders) {
        for (std::size_t i = 0; i < share; ++i) {
            held[user].push_back(connectAs(path, user));
            ASSERT_TRUE(held[user].back() && held[user].back()->awaitAcceptance()) << user;
        }
    }
    ASSERT_TRUE(served(*held[2001][0], 1));
    ASSERT_TRUE(served(*held[2002][0], 2));

    // A fifth user is served; the longest-idle place of the users holding the most was the
    // second connection of the first user.
    auto fifth = connectAs(path, 2005);
    ASSERT_TRUE(fifth);
    EXPECT_TRUE(served(*fifth, 3, true));
    EXPECT_TRUE(held[2001][1]->closedByPeer());
    // Root is served too, in the place of the second user's second connection (the first user
    // now holds fewer).
    auto rootClient = client();
    EXPECT_EQ(echo(rootClient, 4), "reply:4");
    EXPECT_TRUE(held[2002][1]->closedByPeer());
    // Nobody else lost a place.
    std::uint64_t value = 10;
    for (const uid_t user : holders) {
        for (std::size_t i = 0; i < share; ++i) {
            if (i != 1 || user > 2002) {
                EXPECT_TRUE(served(*held[user][i], ++value)) << user << " " << i;
            }
        }
    }

    // The counts stayed exact: every place is still taken (a sixth user takes the place of the
    // connection of the users holding the most that spoke first just now), and the first user
    // may open one more, and no more than its share.
    auto sixth = connectAs(path, 2006);
    ASSERT_TRUE(sixth);
    EXPECT_TRUE(served(*sixth, 100, true));
    EXPECT_TRUE(held[2003][0]->closedByPeer());
    auto again = connectAs(path, 2001);
    ASSERT_TRUE(again);
    EXPECT_TRUE(served(*again, 101, true));
    auto pastShare = connectAs(path, 2001);
    ASSERT_TRUE(pastShare);
    EXPECT_TRUE(pastShare->closedByPeer());
    closeAndWait(rootClient);
}

TEST_F(ConnectionTests, AConnectionIsReadOnlyWhileFewerThanItsBoundOfRequestsAreUnanswered) {
    const ListenerOptions options;
    startListener(options);
    const std::size_t bound = options.maximumUnansweredRequests;
    TestService& service = *delegate_->service;
    auto raw = std::make_unique<RawClient>(listener_->socketPath());
    ASSERT_TRUE(raw->awaitAcceptance());
    const std::size_t requests = bound + 3;
    for (std::uint64_t call = 1; call <= requests; ++call) {
        ASSERT_TRUE(raw->write(encodeFrame(RequestMessage{call, "hold:withReply:", {}})));
    }
    // Each reply that goes out lets one more request in.
    for (std::size_t answered = 0; answered < requests; ++answered) {
        ASSERT_TRUE(service.started.waitFor(std::min(answered + bound, requests)));
        const auto reply = service.heldReply(answered);
        ASSERT_TRUE(reply);
        (*reply)(text("held"));
        ASSERT_EQ(raw->readRecord(), encodeFrame(ReplyMessage{answered + 1, text("held")}));
    }
    {
        std::lock_guard lock(service.mutex);
        EXPECT_EQ(service.unansweredBeforeHold.size(), requests);
        for (const std::size_t unanswered : service.unansweredBeforeHold) {
            EXPECT_LT(unanswered, bound);
        }
    }

    // A client that hangs up while it is not read is seen at once: nobody waits for its
    // requests any more, and the rest of them is never read.
    for (std::uint64_t call = requests + 1; call <= requests + bound + 2; ++call) {
        ASSERT_TRUE(raw->write(encodeFrame(RequestMessage{call, "hold:withReply:", {}})));
    }
    ASSERT_TRUE(service.started.waitFor(requests + bound));
    raw.reset();
    EXPECT_TRUE(eventually([&] {
        for (std::size_t index = requests; index < requests + bound; ++index) {
            if (service.heldReply(index)->isAwaited()) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(service.started.all().size(), requests + bound);
}

TEST_F(ConnectionTests, AFrameMustArriveWholeAndAConnectionSpeakWithinTheirTimeLimits) {
    ListenerOptions options;
    options.frameTimeLimitSeconds = 0.3;
    options.idleTimeLimitSeconds = 1.5;
    startListener(options);
    const auto frame = encodeFrame(RequestMessage{7, "echo:withReply:", {8}});

    // Split in two records, the second well inside the limit: served.
    RawClient split(listener_->socketPath());
    ASSERT_TRUE(split.awaitAcceptance());
    ASSERT_TRUE(split.write({frame.begin(), frame.begin() + 6}));
    ASSERT_TRUE(split.write({frame.begin() + 6, frame.end()}));
    const auto reply = split.readRecord();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, encodeFrame(ReplyMessage{7, text("8")}));

    // A header claiming the largest body, then ten bytes and nothing more.
    RawClient stalled(listener_->socketPath());
    ASSERT_TRUE(stalled.awaitAcceptance());
    std::vector<std::uint8_t> start{0x00, 0x10, 0x00, 0x00};
    start.resize(start.size() + 10, 0x02);
    ASSERT_TRUE(stalled.write(start));
    // Closed at the limit: nothing else would end a connection that waits for its frame.
    EXPECT_TRUE(stalled.closedByPeer());
    EXPECT_EQ(delegate_->service->invocations.all().size(), 1u);

    // Speaking well within the idle limit keeps a connection for longer than the limit; falling
    // silent ends it.
    RawClient speaking(listener_->socketPath());
    ASSERT_TRUE(speaking.awaitAcceptance());
    for (std::uint64_t call = 1; call <= 4; ++call) {
        std::this_thread::sleep_for(600ms);
        ASSERT_TRUE(speaking.write(encodeFrame(RequestMessage{call, "echo:withReply:", {9}})));
        EXPECT_EQ(speaking.readRecord(), encodeFrame(ReplyMessage{call, text("9")}));
    }
    EXPECT_TRUE(speaking.closedByPeer());
}

TEST_F(ConnectionTests, AThousandConnectionsLeaveThreadsAndMemoryBounded) {
    const ListenerOptions options;
    delegate_->keepConnections = false;
    startListener(options);
    auto warmUp = client();
    ASSERT_EQ(echo(warmUp, 1), "reply:1");
    closeAndWait(warmUp);
    warmUp.reset();

    PeakSampler sampler;
    std::this_thread::sleep_for(20ms);
    const long baseThreads = statusValue("Threads");
    const long baseResident = statusValue("VmRSS");
    ClientFlood::Outcome outcome;
    {
        ClientFlood flood(listener_->socketPath(), 1000, kNobody);
        outcome = flood.outcome();
        // However many connections one user holds, another user's client is served.
        auto during = client();
        EXPECT_EQ(echo(during, 2), "reply:2");
        closeAndWait(during);
        flood.finish();
    }
    sampler.stop();
    const long extraThreads = sampler.threads() - baseThreads;
    const long extraKilobytes = sampler.residentKilobytes() - baseResident;
    std::cout << "1000 connections: " << outcome.accepted << " accepted, " << outcome.closed
              << " closed at once; at most " << extraThreads << " threads and " << extraKilobytes
              << " kB resident beyond the " << baseThreads << " threads and " << baseResident
              << " kB before\n";
    EXPECT_EQ(outcome.connected, 1000);
    EXPECT_EQ(outcome.accepted + outcome.closed, 1000) << "every connection was answered";
    EXPECT_GE(outcome.accepted, 1);
    EXPECT_LE(outcome.accepted, static_cast<int>(options.maximumConnectionsPerUser));
    // One thread per open connection, and nothing unbounded besides.
    EXPECT_LE(extraThreads, static_cast<long>(options.maximumConnections));
    EXPECT_LE(extraKilobytes, 64 * 1024);

    // Once the flood is gone, so are its connections.
    EXPECT_TRUE(eventually([&] { return statusValue("Threads") <= baseThreads; }));
}

TEST_F(ConnectionTests, RunningOutOfDescriptorsNeverEndsTheListener) {
#ifdef VENTRELLA_SANITIZED
    GTEST_SKIP() << "the sanitizers' own checks need descriptors";
#endif
    // Room for every connection of the flood: what this test proves is that the listener
    // recovers from running out of descriptors, not that it closes connections past its bounds
    // (a connection closed for that would tell nothing about recovery).
    constexpr int kFlood = 50;
    ListenerOptions options;
    options.maximumConnections = kFlood + 2;
    options.maximumConnectionsPerUser = kFlood + 2;
    options.maximumPendingDecisions = kFlood + 2;
    options.maximumPendingDecisionsPerUser = kFlood + 2;
    startListener(options);
    auto before = client();
    EXPECT_EQ(echo(before, 5), "reply:5");
    closeAndWait(before);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // With no descriptor to spare the accepts themselves fail; with a few, the listener runs out
    // while it sets a connection up.
    for (const std::size_t spare : {std::size_t{0}, std::size_t{6}}) {
        SCOPED_TRACE(spare);
        {
            ClientFlood flood(listener_->socketPath(), kFlood);
            rlimit tight = saved;
            tight.rlim_cur = openDescriptors() + spare;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
            const int connected = flood.connected();
            // Long enough for the listener to meet the limit over and over.
            std::this_thread::sleep_for(300ms);
            // The flood ends while the limit still holds, so that whatever the listener accepts
            // once it has descriptors again is from a client that is gone: it is turned away at
            // once and leaves nothing open.
            flood.finish();
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
            EXPECT_EQ(connected, kFlood);
        }
        auto connection = client();
        EXPECT_EQ(echo(connection, 6), "reply:6");
        closeAndWait(connection);
    }
}

}  // namespace
