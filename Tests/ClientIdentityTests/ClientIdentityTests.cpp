// Real processes that try to be served under the identity of the genuine client: a process that
// connects and then execs the genuine image, one that writes first and execs after, a child that
// speaks on a socket the genuine client shares with it, and another user who borrows the
// connection of a genuine client it started in namespaces of its own; another user who runs code
// of its own inside the genuine client (preloaded, from a tracer, loaded as a plug-in, before or
// after it was served); and another user who tries to keep the genuine client out, or to make the
// listener read large images, with programs of its own. The listener authorizes with the real
// code-signing checks; each attack is refused while the genuine client, laid out as the bundle's
// programs are (root's, set-group-ID to hardened-runtime), is served.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Security/Code.h"
#include "Platform/Security/CodeSignature.h"
#include "Platform/XPC/Connection.h"
#include "Platform/XPC/Listener.h"
#include "Support/Eventually.h"
#include "Support/HardenedCopy.h"
#include "Support/LocalUser.h"
#include "Support/ProbeProcess.h"
#include "Support/TemporaryPlatformRoot.h"
#include "VentrellaSecurity/ClientCodeAuthorizer.h"
#include "VentrellaSecurity/ClientCodeSignaturePolicy.h"
#include "VentrellaSecurity/LiveClientCodeInspector.h"

namespace {

namespace ps = platform::security;
namespace vs = ventrella::security;
namespace xpc = platform::xpc;
using namespace std::chrono_literals;
using ventrella::testsupport::ProbeProcess;
namespace fs = std::filesystem;

const std::string kService = "com.quillmoor.Ventrella.identity";
// Enough for a machine four times slower under the sanitizers; only a fault reaches it.
constexpr auto kGenerous = ventrella::testsupport::eventDeadline;
constexpr uid_t kNobody = 65534;

// The genuine client's user: the machine's ordinary user (any other uid does as well).
uid_t genuineUser() {
    const passwd* entry = ::getpwnam("ventrella-user");
    return entry != nullptr ? entry->pw_uid : 1001;
}

std::vector<std::string> asUser(uid_t user) {
    return {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
            "--clear-groups"};
}

std::filesystem::path probe(const std::string& kind) {
    return std::filesystem::path(PROBE_DIRECTORY) / ("identity-probe-" + kind);
}

std::string cdHashOf(const std::filesystem::path& path) {
    ps::StaticCode code;
    ps::Value information;
    if (ps::createStaticCodeWithPath(path, 0, code) != ps::statusSuccess ||
        ps::copySigningInformation(code, 0, information) != ps::statusSuccess ||
        information.dictionary() == nullptr || !information.dictionary()->contains(ps::infoUnique))
        return {};
    return ps::lowercaseHex(*information.dictionary()->at(ps::infoUnique).data());
}

// Everything the listener side saw, from any thread.
class Record {
  public:
    void add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    bool waitFor(const std::string& event, std::chrono::milliseconds bound = kGenerous) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }
    // An event that ends with this text, whichever connection it names.
    bool waitForEnding(const std::string& ending, std::chrono::milliseconds bound = kGenerous) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const std::string& event) {
                return event.size() >= ending.size() &&
                       event.compare(event.size() - ending.size(), ending.size(), ending) == 0;
            });
        });
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool contains(const std::string& event) {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

class EchoService : public xpc::ExportedObject {
  public:
    explicit EchoService(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    void invoke(const std::string&, const std::vector<std::int64_t>& arguments,
                xpc::ReplyBlock reply) override {
        const std::string value = std::to_string(arguments.at(0));
        record_->add("served " + value);
        reply(xpc::ReplyData(value.begin(), value.end()));
    }

  private:
    std::shared_ptr<Record> record_;
};

// Authorizes as the helper does, through the given code-signing services; can hold its first
// decision until the test lets it go.
class GenuineOnlyDelegate : public xpc::ListenerDelegate {
  public:
    GenuineOnlyDelegate(std::string expectedHash, std::shared_ptr<Record> record,
                        ps::CodeSigningServices services)
        : authorizer_("com.quillmoor.Ventrella", vs::ClientCodeSignaturePolicy::hardenedRuntime,
                      std::move(services),
                      [expectedHash] {
                          return vs::Result<std::string, vs::ClientAuthorizationFailure>::success(
                              expectedHash);
                      }),
          record_(std::move(record)) {}

    bool shouldAcceptNewConnection(xpc::Connection& connection) override {
        int number = 0;
        {
            std::unique_lock lock(mutex_);
            number = ++decisions_;
            if (number == 1 && holdFirst) {
                record_->add("connection 1 holding");
                released_.wait_for(lock, kGenerous, [&] { return release_; });
            }
        }
        const auto pid = connection.processIdentifier();
        const auto result = authorizer_.authorize(pid);
        const std::string name = "connection " + std::to_string(number);
        if (!result.isSuccess()) {
            record_->add(name + " refused " + std::string(vs::rawValue(result.error())));
            return false;
        }
        record_->add(name + " accepted");
        connection.setExportedInterface({{"echo:withReply:", 1}});
        connection.setExportedObject(std::make_shared<EchoService>(record_));
        connection.setPeerRequirement(vs::LiveClientCodeInspector::liveCheck(pid));
        connection.setInvalidationHandler(
            [record = record_, name] { record->add(name + " closed"); });
        connection.resume();
        return true;
    }

    void releaseFirst() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

    bool holdFirst = false;

  private:
    vs::ClientCodeAuthorizer authorizer_;
    std::shared_ptr<Record> record_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    int decisions_ = 0;
};

class ClientIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "laying the genuine client out as root's and reading other users' "
                            "processes need root";
        }
        genuine_ =
            ventrella::testsupport::installHardenedCopy(probe("genuine"), root_.path(), "genuine");
        ASSERT_EQ(cdHashOf(genuine_).size(), 40u);
    }
    // A fresh listener, delegate and record.
    void start(xpc::ListenerOptions options = {}, bool holdFirst = false) {
        listener_.reset();
        record_ = std::make_shared<Record>();
        delegate_ =
            std::make_shared<GenuineOnlyDelegate>(cdHashOf(genuine_), record_, countingServices());
        delegate_->holdFirst = holdFirst;
        if (holdFirst) {
            // A held decision lasts as long as the test needs: what is tested is who is served.
            options.decisionTimeLimitSeconds = ventrella::testsupport::eventDeadlineSeconds;
        }
        listener_ = std::make_unique<xpc::Listener>(kService, options);
        listener_->setDelegate(delegate_);
        listener_->resume();
    }
    // The system's services, counting the checks that hash an image.
    ps::CodeSigningServices countingServices() {
        auto services =
            ps::systemCodeSigningServices(std::make_shared<ps::ImageVerificationCache>());
        services.checkValidity = [check = services.checkValidity, count = imageChecks_](
                                     const ps::Code& code, std::uint32_t flags) {
            if ((flags & ps::validityWithoutImageHash) == 0)
                ++*count;
            return check(code, flags);
        };
        return services;
    }
    // The genuine client, started fresh, is served.
    void expectGenuineClientServed() {
        ProbeProcess genuine(genuine_, {}, {}, {"client"});
        EXPECT_EQ(genuine.readLine(), "ready");
        EXPECT_EQ(genuine.readLine(), "reply 7");
        EXPECT_EQ(genuine.finish(), 0);
    }
    // A copy of a probe that other users can run, root's and not set-group-ID.
    fs::path reachable(const std::string& kind) {
        const auto copy = root_.path() / kind;
        fs::copy_file(probe(kind), copy, fs::copy_options::skip_existing);
        return copy;
    }
    // The genuine client of the machine's ordinary user is served.
    void expectServedAsTheGenuineUser() {
        ProbeProcess genuine(genuine_, {}, asUser(genuineUser()), {"client"});
        EXPECT_EQ(genuine.readLine(kGenerous), "ready");
        EXPECT_EQ(genuine.readLine(kGenerous), "reply 7");
        genuine.finish();
    }
    // The genuine client grown to the largest image a signature may cover and signed by itself
    // (anyone can sign, so its signature is valid), then installed by root as the bundle's
    // programs are. Sparse, and signed here rather than by the tool, which would write all of it.
    fs::path selfSignedLargestImage(const std::string& identifier, std::uint32_t flags) {
        const auto path = root_.path() / "impostor";
        fs::copy_file(probe("genuine"), path, fs::copy_options::overwrite_existing);
        fs::resize_file(path, ps::maximumImageBytes);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ps::CodeSignature signature;
        signature.identifier = identifier;
        signature.flags = flags;
        signature.imageSize = ps::maximumImageBytes;
        const auto hash = ps::hashImage(fd, signature.imageSize);
        EXPECT_TRUE(hash);
        signature.imageHash = hash.value_or(signature.imageHash);
        const auto record = ps::encodeSignatureRecord(signature);
        const auto trailer = ps::signatureTrailer(record.size());
        const auto end = static_cast<off_t>(signature.imageSize);
        EXPECT_EQ(::pwrite(fd, record.data(), record.size(), end),
                  static_cast<ssize_t>(record.size()));
        EXPECT_EQ(
            ::pwrite(fd, trailer.data(), trailer.size(), end + static_cast<off_t>(record.size())),
            static_cast<ssize_t>(trailer.size()));
        ::close(fd);
        const auto group = ps::lookUpHardenedRuntimeGroup();
        EXPECT_TRUE(group);
        EXPECT_EQ(::chown(path.c_str(), 0, group.value_or(0)), 0);
        EXPECT_EQ(::chmod(path.c_str(), 02755), 0);
        return path;
    }

    ventrella::testsupport::TemporaryPlatformRoot root_;
    fs::path genuine_;
    std::shared_ptr<std::atomic<int>> imageChecks_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::shared_ptr<GenuineOnlyDelegate> delegate_;
    std::unique_ptr<xpc::Listener> listener_;
};

TEST_F(ClientIdentityTest, ChildOfAProcessThatConnectedAndExecedTheGenuineClientIsRefused) {
    start({}, true);
    ProbeProcess attacker(probe("attacker"), {}, {}, {"fork-connect-exec", genuine_.string()});
    // The genuine image runs under the connecting process's id before that connection is decided.
    ASSERT_EQ(attacker.readLine(), "connected");
    ASSERT_TRUE(record_->waitFor("connection 1 holding"));
    attacker.send("go");
    ASSERT_EQ(attacker.readLine(), "ready");
    delegate_->releaseFirst();
    std::vector<std::string> lines{attacker.readLine(), attacker.readLine()};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"attack: closed", "reply 7"}));
    // The examination found the genuine image: only the sender check kept the child out.
    EXPECT_TRUE(record_->waitFor("connection 1 accepted"));
    EXPECT_TRUE(record_->waitFor("connection 1 closed"));
    EXPECT_FALSE(record_->contains("served 666"));
    attacker.finish();
    expectGenuineClientServed();
}

TEST_F(ClientIdentityTest, RequestWrittenBeforeTheExecIsNeverServed) {
    start({}, true);
    ProbeProcess attacker(probe("attacker"), {}, {}, {"send-then-exec", genuine_.string()});
    ASSERT_EQ(attacker.readLine(), "connected");
    ASSERT_TRUE(record_->waitFor("connection 1 holding"));
    attacker.send("go");
    ASSERT_EQ(attacker.readLine(), "ready");
    delegate_->releaseFirst();
    EXPECT_EQ(attacker.readLine(), "reply 7");
    EXPECT_TRUE(record_->waitFor("connection 1 accepted"));
    EXPECT_TRUE(record_->waitFor("connection 1 closed"));
    EXPECT_FALSE(record_->contains("served 666"));
    attacker.finish();
    expectGenuineClientServed();
}

TEST_F(ClientIdentityTest, ChildSpeakingOnTheGenuineClientsSocketClosesIt) {
    start();
    ProbeProcess genuine(genuine_, {}, {}, {"share-after-acceptance"});
    EXPECT_EQ(genuine.readLine(), "own: served");
    EXPECT_EQ(genuine.readLine(), "shared: closed");
    EXPECT_TRUE(record_->contains("served 5"));
    EXPECT_FALSE(record_->contains("served 666"));
    EXPECT_FALSE(record_->contains("served 7"));
    genuine.finish();
    expectGenuineClientServed();
}

TEST_F(ClientIdentityTest, AnotherUsersClientIsServedOnlyWhileNoCodeButTheGenuineProgramRunsInIt) {
    const auto user = ventrella::testsupport::LocalUser::named("nobody");
    // The user's own copy of the genuine image (same signature, same code hash) and a library of
    // the user's own, in the user's own folder.
    const auto own = root_.path() / "nobody";
    fs::create_directories(own);
    const auto ownCopy = own / "genuine";
    fs::copy_file(probe("genuine"), ownCopy);
    const auto library = (own / "injected.so").string();
    fs::copy_file(INJECTED_LIBRARY, library);
    user.handOver(own);
    const auto asNobody = asUser(user.uid);
    // Given to the client alone, not to the program that starts it as the user. The address
    // sanitizer of an instrumented build would object to a library loaded before its own.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    auto preloading = asNobody;
    preloading.insert(preloading.end(),
                      {"env", "LD_PRELOAD=" + library,
                       "ASAN_OPTIONS=" + std::string(sanitizerOptions ? sanitizerOptions : "") +
                           ":verify_asan_link_order=0"});
    const std::string refused = "error The connection was interrupted.";
    struct Case {
        const char* attack;
        fs::path program;
        const std::vector<std::string>& launcher;
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        const char* decision;
    };
    const Case cases[] = {
        {"none: the genuine program, untouched",
         genuine_,
         asNobody,
         {"client"},
         {"ready", "reply 7"},
         "connection 1 accepted"},
        {"its image copied by the user",
         ownCopy,
         asNobody,
         {"client"},
         {"ready", refused},
         "connection 1 refused liveValidationFailed"},
        {"a preloaded library that erases its setting and seals the process",
         ownCopy,
         preloading,
         {"client"},
         {"injected", "ready", refused},
         "connection 1 refused liveValidationFailed"},
        // The loader in secure mode ignores it; the setting alone still refuses.
        {"a preloaded library",
         genuine_,
         preloading,
         {"client"},
         {"ready", refused},
         "connection 1 refused liveValidationFailed"},
        // Without its group: the kernel grants no set-group-ID to a traced exec.
        {"a tracer from its exec on",
         reachable("attacker"),
         asNobody,
         {"traced", genuine_.string()},
         {"ready", refused},
         "connection 1 refused liveValidationFailed"},
        {"a plug-in of the user's",
         genuine_,
         asNobody,
         {"client", "load", library},
         {"injected", "ready", refused},
         "connection 1 refused liveValidationFailed"},
        {"a plug-in from a memfd",
         genuine_,
         asNobody,
         {"client", "load-memfd", library},
         {"injected", "ready", refused},
         "connection 1 refused liveValidationFailed"},
        // Served, then cut off at its next message.
        {"a plug-in loaded once it was served",
         genuine_,
         asNobody,
         {"client", "load-later", library},
         {"ready", "reply 7", "injected", refused},
         "connection 1 closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attack);
        start();
        ProbeProcess client(c.program, {}, c.launcher, c.arguments);
        // A client served where it should not be would keep every later wait waiting.
        for (const auto& line : c.lines) {
            ASSERT_EQ(client.readLine(kGenerous), line);
        }
        ASSERT_TRUE(record_->waitFor(c.decision));
        EXPECT_FALSE(record_->contains("served 8"));
        client.finish();
    }
    expectServedAsTheGenuineUser();
}

TEST_F(ClientIdentityTest, ProgramStatingAnotherCodeHashIsRefusedWithoutReadingItsImage) {
    start();
    // Root's, set-group-ID and signed with the right identifier and flags: only its code hash
    // is not the expected one.
    ProbeProcess impostor(selfSignedLargestImage("com.quillmoor.Ventrella", 0x12000), {},
                          asUser(kNobody), {"client"});
    EXPECT_EQ(impostor.readLine(kGenerous), "ready");
    EXPECT_EQ(impostor.readLine(kGenerous), "error The connection was interrupted.");
    ASSERT_TRUE(record_->waitFor("connection 1 refused cdHashMismatch"));
    EXPECT_EQ(imageChecks_->load(), 0);
    impostor.finish();
    // The genuine image is hashed.
    expectServedAsTheGenuineUser();
    EXPECT_EQ(imageChecks_->load(), 1);
}

TEST_F(ClientIdentityTest, UnsignedClientIsRefusedAtTheDoor) {
    start();
    ProbeProcess attacker(probe("attacker"), {}, {}, {"client"});
    EXPECT_EQ(attacker.readLine(), "ready");
    EXPECT_EQ(attacker.readLine(), "error The connection was interrupted.");
    EXPECT_TRUE(record_->contains("connection 1 refused liveValidationFailed"));
    attacker.finish();
    expectGenuineClientServed();
}

TEST_F(ClientIdentityTest, AnotherUserCannotBorrowTheConnectionOfAClientInNamespacesOfItsOwn) {
    // Pinned by the kernel's pidfd of the peer, and without it.
    for (const auto pinning : {xpc::PeerPinning::automatic, xpc::PeerPinning::fromCredentials}) {
        SCOPED_TRACE(pinning == xpc::PeerPinning::automatic ? "automatic" : "from credentials");
        xpc::ListenerOptions options;
        options.pinning = pinning;
        start(options);
        ProbeProcess attacker(reachable("attacker"), {}, asUser(kNobody),
                              {"borrow", genuine_.string()});
        // The client it started is refused at once, so there is nothing to borrow.
        EXPECT_EQ(attacker.readLine(kGenerous), "attack: refused");
        EXPECT_TRUE(record_->waitForEnding("refused liveValidationFailed"));
        EXPECT_FALSE(record_->contains("served 666"));
        attacker.finish();
        expectServedAsTheGenuineUser();
    }
}

TEST_F(ClientIdentityTest, OneUsersConnectionsNeverKeepAnotherUsersClientOut) {
    const xpc::ListenerOptions options;
    start(options);
    {
        SCOPED_TRACE("sixteen genuine clients that stay connected");
        // One after another, as an attacker that tries again until every place is taken.
        std::vector<std::unique_ptr<ProbeProcess>> idle;
        std::size_t served = 0;
        for (int i = 0; i < 16; ++i) {
            idle.push_back(std::make_unique<ProbeProcess>(genuine_, std::vector<std::string>{},
                                                          asUser(kNobody),
                                                          std::vector<std::string>{"client"}));
            EXPECT_EQ(idle.back()->readLine(kGenerous), "ready");
            served += idle.back()->readLine(kGenerous) == "reply 7" ? 1 : 0;
        }
        EXPECT_GE(served, 1u);
        EXPECT_LE(served, options.maximumConnectionsPerUser);
        expectServedAsTheGenuineUser();
    }
    {
        SCOPED_TRACE("a flood of connections from a self-signed image of the largest size");
        ProbeProcess flood(selfSignedLargestImage("com.quillmoor.Impostor", 0x12000), {},
                           asUser(kNobody), {"flood"});
        ASSERT_EQ(flood.readLine(kGenerous), "flooding");
        // Refused for what its signature states, its image unread.
        ASSERT_TRUE(record_->waitForEnding("refused identifierMismatch"));
        expectServedAsTheGenuineUser();
        flood.finish();
    }
}

}  // namespace
