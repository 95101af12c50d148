/*
 * Carries selector-and-integer requests and their replies between a client and a listener over a
 * Unix-domain socket, with all of a connection's work running on its own serial queue. A client
 * connects lazily, when a call is queued after resume(), pins the listening process and waits for
 * its AcceptanceMessage before it writes anything. A listener's connection stays suspended until
 * decide() has asked the delegate and resume() has been called, in either order; only then does it
 * send its acceptance and start reading. Records are read a bounded number per turn, must come
 * from the pinned process and carry part of one frame at most; listeners also bound unanswered
 * requests, partial-frame time and idleness. A client whose peer goes away is interrupted and may
 * reconnect, while anything else invalidates the connection for good, failing each pending call
 * and calling its handlers.
 */
#include "Platform/XPC/Connection.h"

#include "Platform/Foundation/ProcessStartTime.h"
#include "Platform/Security/Code.h"
#include "Platform/XPC/ListenerDelegate.h"
#include "Platform/XPC/MessageSocket.h"
#include "Platform/XPC/ServiceSocketPath.h"
#include "Platform/XPC/Signals.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace platform::xpc {

namespace {

// Records read in one turn before other work of the queue gets its turn.
constexpr int kRecordsPerTurn = 16;

// Names the queue by service and end, e.g. service "clock" gives "clock.client" on the client and
// "clock.peer" on the listener.
std::string queueLabel(const std::string& serviceName, Connection::End end) {
    return serviceName + (end == Connection::End::client ? ".client" : ".peer");
}

// Calls a handler only when one is set; calling an empty std::function would throw
// bad_function_call.
template <class Handler>
void callSafely(const Handler& handler) {
    if (handler) {
        handler();
    }
}

}  // namespace

// frameTimer_ and idleTimer_ are built on queue_, so their expiries run in turn with reading and
// writing; this relies on queue_ being constructed before them.
Connection::Connection(Key, End end, std::string serviceName, std::filesystem::path socketPath,
                       ConnectionOptions options, ListenerEndLimits limits)
    : queue_(queueLabel(serviceName, end)),
      end_(end),
      serviceName_(std::move(serviceName)),
      socketPath_(std::move(socketPath)),
      options_(options),
      limits_(limits),
      frameTimer_(queue_),
      idleTimer_(queue_) {
    // With SIGPIPE ignored, writing to a socket whose peer has hung up returns an error instead of
    // ending the process.
    ignoreSIGPIPE();
}

// A client gets no listener limits and no socket yet: only its path is resolved now, and the
// connect waits for a call queued after resume().
std::shared_ptr<Connection> Connection::connectToService(const std::string& serviceName,
                                                         ConnectionOptions options) {
    auto path = serviceSocketPath(serviceName);
    return std::make_shared<Connection>(Key{}, End::client, serviceName, std::move(path), options,
                                        ListenerEndLimits{});
}

// The peer was pinned by whoever accepted the socket. On an exception the descriptor is closed
// here only while no Socket holds it, so it is neither left open nor closed twice.
std::shared_ptr<Connection> Connection::acceptedConnection(const std::string& serviceName,
                                                           int socketDescriptor, PeerProcess peer,
                                                           ListenerEndLimits limits) {
    std::shared_ptr<Connection> connection;
    try {
        connection =
            std::make_shared<Connection>(Key{}, End::listener, serviceName, std::filesystem::path{},
                                         ConnectionOptions{}, limits);
        connection->peer_ = peer.credentials();
        connection->pinnedPeer_ = std::move(peer);
        // Not started yet: nothing else can touch the socket before the decision.
        connection->adoptSocket(socketDescriptor);
    } catch (...) {
        if (!connection || !connection->socket_) {
            ::close(socketDescriptor);
        }
        throw;
    }
    return connection;
}

Connection::~Connection() {
    // Clearing open_ first makes every ReplyBlock still held elsewhere see the connection as
    // closed.
    open_->store(false);
    // Only reached when no work of this connection is running: every piece of
    // queued work holds a reference. Messages still in flight fail here so that
    // each gets its one answer.
    failPendingCalls(XPCError(XPCError::Code::connectionInvalid));
    if (socket_) {
        // The socket belongs to the queue's loop; close it there. The queue's
        // destruction runs this before it stops.
        queue_.async([socket = std::shared_ptr<Socket>(std::move(socket_))] {
            std::error_code ignored;
            socket->close(ignored);
        });
    }
}

// Both read peer_ under the lock and give 0 until a peer is known; peer_ is never cleared here, so
// after an interruption or invalidation they still name the last peer.
pid_t Connection::processIdentifier() const {
    std::lock_guard lock(mutex_);
    return peer_ ? peer_->processIdentifier : 0;
}

uid_t Connection::effectiveUserIdentifier() const {
    std::lock_guard lock(mutex_);
    return peer_ ? peer_->effectiveUserIdentifier : 0;
}

// Each setter only stores under mutex_; the queue copies the value under the same lock when it
// needs it, so a change from another thread applies from the next request, reply or close on.
void Connection::setExportedInterface(Interface interface) {
    std::lock_guard lock(mutex_);
    exportedInterface_ = std::move(interface);
}

void Connection::setExportedObject(std::shared_ptr<ExportedObject> object) {
    std::lock_guard lock(mutex_);
    exportedObject_ = std::move(object);
}

void Connection::setRemoteObjectInterface(Interface interface) {
    std::lock_guard lock(mutex_);
    remoteInterface_ = std::move(interface);
}

void Connection::setPeerRequirement(std::function<bool()> requirement) {
    std::lock_guard lock(mutex_);
    peerRequirement_ = std::move(requirement);
}

void Connection::setInvalidationHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    invalidationHandler_ = std::move(handler);
}

void Connection::setInterruptionHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    interruptionHandler_ = std::move(handler);
}

void Connection::setClosedObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    closedObserver_ = std::move(observer);
}

// Both only post work: the state changes on the queue, and the captured shared_ptr keeps the
// connection alive until then.
void Connection::resume() {
    queue_.async([self = shared_from_this()] { self->resumeOnQueue(); });
}

void Connection::invalidate() {
    queue_.async([self = shared_from_this()] { self->invalidateOnQueue(); });
}

RemoteObjectProxy Connection::remoteObjectProxyWithErrorHandler(ErrorHandler errorHandler) {
    return RemoteObjectProxy(shared_from_this(), std::move(errorHandler));
}

void RemoteObjectProxy::send(std::string selector, std::vector<std::int64_t> arguments,
                             ReplyHandler replyHandler) const {
    connection_->send(std::move(selector), std::move(arguments), std::move(replyHandler),
                      errorHandler_);
}

// Checks made on the caller's thread throw at once; past them the call is queued, and later
// failures reach errorHandler instead of an exception.
void Connection::send(std::string selector, std::vector<std::int64_t> arguments,
                      ReplyHandler replyHandler, ErrorHandler errorHandler) {
    if (!isValidSelector(selector) || arguments.size() > kMaximumArgumentCount) {
        throw std::invalid_argument("The message cannot be sent: " + selector);
    }
    {
        std::lock_guard lock(mutex_);
        if (remoteInterface_ && !remoteInterface_->accepts(selector, arguments.size())) {
            throw std::invalid_argument("The remote interface has no method " + selector);
        }
    }
    // The call ID 0 is replaced in enqueueCall on the queue, so IDs follow the order in which
    // calls reach the queue.
    RequestMessage request{0, std::move(selector), std::move(arguments)};
    PendingCall call{std::move(replyHandler), std::move(errorHandler)};
    queue_.async([self = shared_from_this(), request = std::move(request),
                  call = std::move(call)]() mutable {
        self->enqueueCall(std::move(request), std::move(call));
    });
}

// The delegate runs on the queue. A connection closed or refused before this turn counts as
// refused without asking it, and `decided` runs in every case, after finishDecision.
void Connection::decide(std::shared_ptr<ListenerDelegate> delegate, std::function<void()> decided) {
    queue_.async(
        [self = shared_from_this(), delegate = std::move(delegate), decided = std::move(decided)] {
            bool accepted = false;
            if (self->state_ == State::suspended && !self->decisionExpired()) {
                try {
                    accepted = delegate && delegate->shouldAcceptNewConnection(*self);
                } catch (...) {
                    accepted = false;  // a delegate that fails refuses
                }
            }
            self->finishDecision(accepted);
            decided();
        });
}

// Callable from any thread, as it touches only locked fields: shutting the socket down makes a
// pending or later read see the end, and finishDecision refuses once decisionExpired_ is set.
void Connection::refuseDecision() {
    std::lock_guard lock(mutex_);
    decisionExpired_ = true;
    if (openDescriptor_ >= 0) {
        ::shutdown(openDescriptor_, SHUT_RDWR);
    }
}

bool Connection::decisionExpired() const {
    std::lock_guard lock(mutex_);
    return decisionExpired_;
}

// lastRecordAt_ holds steady_clock ticks in an atomic so other threads read it without the mutex.
std::chrono::steady_clock::time_point Connection::lastRecordTime() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastRecordAt_.load()));
}

// Each call is numbered and kept until its reply or a failure. An idle client connects now; a
// suspended one waits for resume(), which connects when calls are pending.
void Connection::enqueueCall(RequestMessage request, PendingCall call) {
    if (state_ == State::invalid) {
        if (call.errorHandler) {
            call.errorHandler(XPCError(XPCError::Code::connectionInvalid));
        }
        return;
    }
    request.callID = nextCallID_++;
    pendingCalls_.emplace(request.callID, std::move(call));
    enqueueFrame(encodeFrame(request));
    if (state_ == State::idle) {
        startConnect();
    }
}

// A listener needs both resume() and an accepted decision, and whichever comes second calls
// activate(). A client turns idle and connects only if calls already wait, else on the next send.
void Connection::resumeOnQueue() {
    if (state_ != State::suspended) {
        return;
    }
    if (end_ == End::listener) {
        resumeRequested_ = true;
        if (decided_) {
            activate();
        }
        return;
    }
    state_ = State::idle;
    if (!pendingCalls_.empty()) {
        startConnect();
    }
}

void Connection::finishDecision(bool accepted) {
    if (state_ != State::suspended) {
        return;  // closed meanwhile
    }
    // Checked again here: refuseDecision may have run on another thread after the delegate
    // answered.
    if (!accepted || decisionExpired()) {
        invalidateOnQueue();
        return;
    }
    decided_ = true;
    if (resumeRequested_) {
        activate();
    }
}

void Connection::activate() {
    // The peer must still be the process that was examined, and it must not have
    // spoken yet: bytes written before an exec would otherwise pass as the new image's.
    if (!socket_ || !pinnedPeer_ || !pinnedPeer_->isAlive() ||
        hasPendingInput(socket_->native_handle())) {
        invalidateOnQueue();
        return;
    }
    // The acceptance is queued before reading starts, and startWrite sends it at once now that the
    // state is connected.
    state_ = State::connected;
    enqueueFrame(encodeFrame(AcceptanceMessage{}));
    restartIdleTimer();
    startRead();
}

// Bumping the generation makes waits begun on an earlier socket ignore their completions;
// openDescriptor_ is kept under the lock for refuseDecision on other threads.
void Connection::adoptSocket(int descriptor) {
    socket_ = std::make_unique<Socket>(queue_.context(), descriptor);
    ++socketGeneration_;
    std::lock_guard lock(mutex_);
    openDescriptor_ = descriptor;
}

void Connection::startConnect() {
    // Sealed before it connects, so that nothing can reach into the process once the
    // listener has examined it.
    (void)security::adoptHardenedRuntime();
    const int descriptor = openMessageSocket();
    if (descriptor < 0) {
        interruptOnQueue();
        return;
    }
    // The address is zero-initialized and one byte of sun_path is held back, so the copied path
    // always ends in a zero byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof(address.sun_path) - 1);
    int result = 0;
    do {
        result =
            ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    // EAGAIN from a Unix-domain connect means a full backlog, after which the client is
    // interrupted and may retry; any other error invalidates it.
    if (result != 0) {
        const bool busy = errno == EAGAIN;
        ::close(descriptor);
        if (busy) {
            interruptOnQueue();  // the listener's backlog is full; try again later
        } else {
            invalidateOnQueue();  // no listener under the name: the service does not exist
        }
        return;
    }
    // A privileged connection requires the listener to run as requiredListenerUserIdentifier; a
    // mismatch, or a peer that cannot be pinned, invalidates the connection since a retry would
    // not change it.
    auto peer = PeerProcess::pin(descriptor, PeerPinning::automatic, foundation::bootTimeTicks());
    if (!peer || (options_.privileged && peer->credentials().effectiveUserIdentifier !=
                                             options_.requiredListenerUserIdentifier)) {
        ::close(descriptor);
        invalidateOnQueue();
        return;
    }
    try {
        adoptSocket(descriptor);
    } catch (...) {
        if (!socket_) {
            ::close(descriptor);
        }
        interruptOnQueue();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        peer_ = peer->credentials();
    }
    pinnedPeer_ = std::move(peer);
    // Calls may not go out yet: startWrite waits for the connected state, which only the
    // listener's acceptance sets.
    state_ = State::awaitingAcceptance;
    startRead();
}

// At most one read wait is pending; reading_ clears when it completes. The weak pointer keeps the
// wait from extending the connection's life, and the generation drops completions meant for an
// earlier socket.
void Connection::startRead() {
    if (!socket_ || reading_) {
        return;
    }
    reading_ = true;
    socket_->async_wait(
        Socket::wait_read,
        [weak = weak_from_this(), generation = socketGeneration_](const std::error_code& error) {
            auto self = weak.lock();
            if (!self || self->socketGeneration_ != generation) {
                return;
            }
            self->reading_ = false;
            if (error) {
                return;  // the socket was closed
            }
            self->readRecords(generation);
        });
}

// Reads up to kRecordsPerTurn records, then posts another wait. Each turn rechecks generation and
// state, because handling the last message may have closed or replaced the socket.
void Connection::readRecords(std::uint64_t generation) {
    std::array<std::uint8_t, kMaximumRecordSize> buffer;
    for (int turn = 0; turn < kRecordsPerTurn; ++turn) {
        if (socketGeneration_ != generation || !socket_ ||
            (state_ != State::connected && state_ != State::awaitingAcceptance)) {
            return;
        }
        if (holdsAllUnansweredRequests()) {
            // Read again once a reply has gone out; a client that hangs up meanwhile is seen at
            // once, so that its requests still queued are dropped.
            watchForHangUp();
            return;
        }
        const ReceivedRecord record = receiveRecord(socket_->native_handle(), buffer);
        switch (record.outcome) {
            case ReceivedRecord::Outcome::wouldBlock:
                startRead();
                return;
            case ReceivedRecord::Outcome::closed:
            case ReceivedRecord::Outcome::failed:
                peerWentAway();
                return;
            // A protocol violation invalidates either end, unlike a closed socket, which only
            // interrupts a client.
            case ReceivedRecord::Outcome::violation:
                invalidateOnQueue();
                return;
            case ReceivedRecord::Outcome::record:
                break;
        }
        // Only the process the connection was made with may speak on it.
        if (!pinnedPeer_ || !pinnedPeer_->sent(record.sender)) {
            invalidateOnQueue();
            return;
        }
        // Stamped only after the sender matched, so records of any other process never count as
        // activity.
        lastRecordAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        std::vector<Message> messages;
        try {
            messages = assembler_.append(std::span(buffer).first(record.size));
        } catch (const XPCError&) {
            invalidateOnQueue();
            return;
        }
        // A record holds part of one frame only: more would let one record carry requests
        // past the bound of unanswered ones.
        if (messages.size() > 1 || (messages.size() == 1 && assembler_.holdsPartialFrame())) {
            invalidateOnQueue();
            return;
        }
        // Both timers move only after a record has been accepted whole, so a rejected record
        // cannot extend the connection's time.
        updateFrameTimer();
        restartIdleTimer();
        for (auto& message : messages) {
            // A handled message may invalidate or replace the socket; the messages after it are
            // then dropped.
            if (socketGeneration_ != generation || state_ == State::invalid) {
                return;
            }
            handleMessage(std::move(message));
        }
    }
    // More may be waiting; let other work of the queue run first.
    startRead();
}

void Connection::watchForHangUp() {
    // watchingHangUp_ keeps a single hang-up watch per socket; closeSocket clears it with the
    // socket.
    if (!socket_ || watchingHangUp_) {
        return;
    }
    watchingHangUp_ = true;
    // Completes on an error or a hang-up only, never on data.
    socket_->async_wait(
        Socket::wait_error,
        [weak = weak_from_this(), generation = socketGeneration_](const std::error_code& error) {
            auto self = weak.lock();
            if (!self || self->socketGeneration_ != generation) {
                return;
            }
            self->watchingHangUp_ = false;
            if (!error) {
                self->peerWentAway();
            }
        });
}

void Connection::restartIdleTimer() {
    if (end_ != End::listener) {
        return;
    }
    // A silent client holds a place of its user; it connects again when it has something to say.
    idleTimer_.schedule(limits_.idleTimeLimitSeconds, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->invalidateOnQueue();
        }
    });
}

// The frame timer starts with a frame's first record and is not restarted by its later parts, so
// the whole frame must arrive within frameTimeLimitSeconds; a completed frame cancels it.
void Connection::updateFrameTimer() {
    if (end_ != End::listener) {
        return;
    }
    if (assembler_.holdsPartialFrame()) {
        if (!frameTimer_.isScheduled()) {
            frameTimer_.schedule(limits_.frameTimeLimitSeconds, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->invalidateOnQueue();  // a frame that does not arrive whole in time
                }
            });
        }
    } else if (frameTimer_.isScheduled()) {
        frameTimer_.cancel();
    }
}

void Connection::handleMessage(Message message) {
    if (state_ == State::awaitingAcceptance) {
        // The listener's first word must be its acceptance.
        if (std::holds_alternative<AcceptanceMessage>(message)) {
            handleAcceptance();
        } else {
            invalidateOnQueue();
        }
        return;
    }
    if (auto* request = std::get_if<RequestMessage>(&message)) {
        handleRequest(std::move(*request));
    } else if (auto* reply = std::get_if<ReplyMessage>(&message)) {
        handleReply(std::move(*reply));
    } else {
        invalidateOnQueue();  // a second acceptance, or one sent to the listener
    }
}

// Only a client can be accepted; startWrite then sends the calls queued while it waited.
void Connection::handleAcceptance() {
    if (end_ != End::client) {
        invalidateOnQueue();
        return;
    }
    state_ = State::connected;
    startWrite();
}

// The object, requirement and interface are copied under the lock and used outside it. A request
// needs the listener end, an exported object and an interface that accepts its selector and
// argument count; any failure invalidates.
void Connection::handleRequest(RequestMessage request) {
    std::shared_ptr<ExportedObject> object;
    std::function<bool()> requirement;
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        object = exportedObject_;
        requirement = peerRequirement_;
        accepted = exportedInterface_.accepts(request.selector, request.arguments.size());
    }
    if (end_ != End::listener || !object || !accepted) {
        invalidateOnQueue();
        return;
    }
    // Asked after the sender was matched; still alive afterwards, the pinned process is the one
    // any lookup by its id during the check has found.
    if ((requirement && !requirement()) || !pinnedPeer_ || !pinnedPeer_->isAlive()) {
        invalidateOnQueue();
        return;
    }
    // The reply block may be called on any thread: it posts the reply back to the queue, and its
    // second callable lets the object ask whether the connection is still open.
    ReplyBlock reply(
        [weak = weak_from_this(), callID = request.callID](ReplyData data) {
            auto self = weak.lock();
            if (!self) {
                return;  // the connection is gone; nobody waits for this reply
            }
            self->queue_.async([self, callID, data = std::move(data)]() mutable {
                self->sendReplyOnQueue(callID, std::move(data));
            });
        },
        [open = open_] { return open->load(); });
    // Counted until frameSent sees the reply written; at the limit readRecords stops reading.
    ++unansweredRequests_;
    object->invoke(request.selector, request.arguments, std::move(reply));
}

// A reply the listener receives, or one to an unknown call, invalidates. The call is erased before
// its handler runs, so a handler that sends again or closes does not find it.
void Connection::handleReply(ReplyMessage reply) {
    const auto found = pendingCalls_.find(reply.callID);
    if (end_ != End::client || found == pendingCalls_.end()) {
        invalidateOnQueue();
        return;
    }
    PendingCall call = std::move(found->second);
    pendingCalls_.erase(found);
    if (call.replyHandler) {
        call.replyHandler(std::move(reply.data));
    }
}

void Connection::sendReplyOnQueue(std::uint64_t callID, ReplyData data) {
    // After invalidation closeSocket has reset the count of unanswered requests, so a late reply
    // is simply dropped.
    if (state_ == State::invalid) {
        return;
    }
    if (data.size() > kMaximumReplyDataSize) {
        // The frame could not carry it; close rather than leave the caller waiting.
        invalidateOnQueue();
        return;
    }
    enqueueFrame(encodeFrame(ReplyMessage{callID, std::move(data)}), true);
}

// Frames are queued in any state; startWrite sends only when connected, so calls made while
// connecting wait here.
void Connection::enqueueFrame(std::vector<std::uint8_t> frame, bool answersRequest) {
    outgoing_.push_back(OutgoingFrame{std::make_shared<std::vector<std::uint8_t>>(std::move(frame)),
                                      answersRequest});
    startWrite();
}

// A limit of 0 counts as 1: reading pauses after one request until its reply goes out.
bool Connection::holdsAllUnansweredRequests() const {
    return end_ == End::listener &&
           unansweredRequests_ >= std::max<std::size_t>(1, limits_.maximumUnansweredRequests);
}

// Only replies to requests lower the count; with room again, reading resumes.
void Connection::frameSent(const OutgoingFrame& frame) {
    if (!frame.answersRequest) {
        return;
    }
    --unansweredRequests_;
    // Being answered is not being idle: a client waits for its replies before it speaks again.
    restartIdleTimer();
    startRead();
}

// Sends the front frame in records of at most kMaximumRecordSize, with writeOffset_ marking
// progress; were that 4096, a 10000-byte frame would go out as 4096, 4096 and 1808 bytes.
void Connection::startWrite() {
    while (!writing_ && state_ == State::connected && socket_ && !outgoing_.empty()) {
        const auto& frame = *outgoing_.front().bytes;
        const std::size_t length = std::min(kMaximumRecordSize, frame.size() - writeOffset_);
        switch (
            sendRecord(socket_->native_handle(), std::span(frame).subspan(writeOffset_, length))) {
            case SendOutcome::sent:
                writeOffset_ += length;
                if (writeOffset_ == frame.size()) {
                    const OutgoingFrame sent = std::move(outgoing_.front());
                    outgoing_.pop_front();
                    writeOffset_ = 0;
                    frameSent(sent);
                }
                break;
            // writing_ holds further writes back until the socket is writable again; the
            // completion then resumes this loop.
            case SendOutcome::wouldBlock:
                writing_ = true;
                socket_->async_wait(Socket::wait_write,
                                    [weak = weak_from_this(),
                                     generation = socketGeneration_](const std::error_code& error) {
                                        auto self = weak.lock();
                                        if (!self || self->socketGeneration_ != generation) {
                                            return;
                                        }
                                        self->writing_ = false;
                                        if (!error) {
                                            self->startWrite();
                                        }
                                    });
                return;
            case SendOutcome::failed:
                peerWentAway();
                return;
        }
    }
}

// A client whose peer left is interrupted and may reconnect; a listener's connection is
// invalidated, since its client connects anew.
void Connection::peerWentAway() {
    if (end_ == End::client) {
        interruptOnQueue();
    } else {
        invalidateOnQueue();
    }
}

// The guard keeps this object alive while the handler runs. Unlike invalidation, the handlers are
// kept and the state goes back to idle, so the next call connects again.
void Connection::interruptOnQueue() {
    auto guard = shared_from_this();
    closeSocket();
    state_ = State::idle;
    pinnedPeer_.reset();
    failPendingCalls(XPCError(XPCError::Code::connectionInterrupted));
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = interruptionHandler_;
    }
    callSafely(handler);
}

// Runs at most once. Handlers are moved out under the lock and cleared, then called outside it, so
// they may call back into the connection.
void Connection::invalidateOnQueue() {
    if (state_ == State::invalid) {
        return;
    }
    // Handlers below may drop the last outside reference.
    auto guard = shared_from_this();
    open_->store(false);
    closeSocket();
    state_ = State::invalid;
    pinnedPeer_.reset();
    failPendingCalls(XPCError(XPCError::Code::connectionInvalid));
    std::function<void()> invalidation;
    std::function<void()> observer;
    std::shared_ptr<ExportedObject> object;
    std::function<bool()> requirement;
    {
        std::lock_guard lock(mutex_);
        invalidation = std::move(invalidationHandler_);
        observer = std::move(closedObserver_);
        object = std::move(exportedObject_);
        requirement = std::move(peerRequirement_);
        invalidationHandler_ = nullptr;
        interruptionHandler_ = nullptr;
        closedObserver_ = nullptr;
        peerRequirement_ = nullptr;
    }
    // Released before the listener learns that the connection closed: once a listener no
    // longer lists a connection, nothing it exported is held on its behalf.
    object.reset();
    requirement = nullptr;
    callSafely(invalidation);
    callSafely(observer);
}

// Bumping the generation first makes every wait still pending on the old socket return early; the
// per-socket state is reset so that a new connect starts with an empty queue and a fresh
// assembler.
void Connection::closeSocket() {
    ++socketGeneration_;
    outgoing_.clear();
    unansweredRequests_ = 0;
    writeOffset_ = 0;
    writing_ = false;
    reading_ = false;
    watchingHangUp_ = false;
    assembler_ = FrameAssembler();
    if (frameTimer_.isScheduled()) {
        frameTimer_.cancel();
    }
    if (idleTimer_.isScheduled()) {
        idleTimer_.cancel();
    }
    {
        std::lock_guard lock(mutex_);
        openDescriptor_ = -1;
    }
    if (socket_) {
        std::error_code ignored;
        socket_->close(ignored);
        socket_.reset();
    }
}

// The map is moved out first so an error handler that sends, adding a pending call, does not
// change the map being walked; the moved-from map is cleared, as its state is otherwise
// unspecified.
void Connection::failPendingCalls(const XPCError& error) {
    auto calls = std::move(pendingCalls_);
    pendingCalls_.clear();
    for (auto& [id, call] : calls) {
        if (call.errorHandler) {
            call.errorHandler(error);
        }
    }
}

}  // namespace platform::xpc
