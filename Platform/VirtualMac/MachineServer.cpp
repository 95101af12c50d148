/*
 * Runs one machine's sockets and thermal timer on a single asio io_context. The control acceptor
 * hands each connection to serveControl, which admits it against a per-user share and starts a
 * ControlSession. The session reads one newline-ended line, passes it to respond, and writes the
 * reply before reading the next line. respond parses the line, checks the peer through
 * admitControlRequest, then offers the request to the workspace, the deferred extensions in order,
 * and finally MachineControl. A timer steps the machine every tickSeconds, and shutdown, reached
 * from stop, a signal, requestStop or destruction, closes everything once.
 */
#include "Platform/VirtualMac/MachineServer.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <iostream>
#include <istream>
#include <stdexcept>
#include <system_error>

#include "Platform/VirtualMac/MachineAccess.h"
#include "Platform/VirtualMac/MachineFiles.h"
#include "Platform/VirtualMac/UnixSocketAcceptor.h"
#include "Platform/Workspace/WorkspaceProtocol.h"

namespace virtualmac {

namespace {

// Longest control request line.
constexpr std::size_t kMaximumControlLine = 64 * 1024;
// A longer pause of the timer (a stopped process, a busy machine) is not simulated in one go.
constexpr double kLongestTickSeconds = 1.0;

// An error text may quote bytes that are not UTF-8: they are replaced rather than ending the
// session.
std::string replyLine(const nlohmann::ordered_json& reply) {
    // An indent of -1 gives a single line, and the replace handler substitutes invalid UTF-8
    // instead of throwing.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The machine steps by the real time passed times the speed: both must be positive numbers.
MachineServerOptions checkedOptions(MachineServerOptions options) {
    // isfinite is needed because a NaN speed compares false with "<= 0" and would otherwise pass.
    if (!std::isfinite(options.speed) || options.speed <= 0) {
        throw std::invalid_argument("the speed must be a positive number");
    }
    if (!std::isfinite(options.tickSeconds) || options.tickSeconds <= 0) {
        throw std::invalid_argument("the time between steps must be a positive number");
    }
    if (!options.clock) {
        throw std::invalid_argument("the machine needs a clock to step by");
    }
    return options;
}

}  // namespace

// Each pending handler holds a shared_ptr to the session, keeping it alive. When a handler returns
// without starting another operation, the last reference goes and the socket closes.
class MachineServer::ControlSession : public std::enable_shared_from_this<ControlSession> {
  public:
    ControlSession(MachineServer& server, asio::local::stream_protocol::socket socket,
                   ConnectionShares::Share share)
        : server_(server),
          share_(std::move(share)),
          socket_(std::move(socket)),
          peer_(ControlPeer::of(socket_.native_handle())),
          buffer_(kMaximumControlLine) {}

    void start() { readLine(); }

  private:
    void readLine() {
        asio::async_read_until(socket_, buffer_, '\n',
                               [self = shared_from_this()](std::error_code error, std::size_t) {
                                   if (error) {
                                       return;  // closed, or a line over the cap: the session ends
                                   }
                                   // getline drops the newline. Bytes read past it stay in buffer_
                                   // and are used by the next async_read_until.
                                   std::istream stream(&self->buffer_);
                                   std::string line;
                                   std::getline(stream, line);
                                   self->server_.respond(
                                       line, self->peer_,
                                       [self](const nlohmann::ordered_json& reply) {
                                           // The reply text is kept in a member because
                                           // asio::buffer does not copy it and the write runs
                                           // after this lambda returns.
                                           self->reply_ = replyLine(reply);
                                           self->writeReply();
                                       });
                               });
    }

    void writeReply() {
        asio::async_write(socket_, asio::buffer(reply_),
                          [self = shared_from_this()](std::error_code error, std::size_t) {
                              // Checked after the write completes, so a "stop" reply reaches the
                              // client before everything closes.
                              if (self->server_.stopAfterReply_) {
                                  self->server_.shutdown();
                                  return;
                              }
                              // A failed write ends the session by starting nothing further.
                              if (!error) {
                                  self->readLine();
                              }
                          });
    }

    MachineServer& server_;
    ConnectionShares::Share share_;
    asio::local::stream_protocol::socket socket_;
    // Who connected: the kernel's word, taken once.
    const ControlPeer peer_;
    asio::streambuf buffer_;
    std::string reply_;
};

std::filesystem::path MachineServer::controlSocketPath(const std::filesystem::path& runDirectory) {
    return runDirectory / "control.sock";
}

// Members are built in declaration order. The comma expression lays out the run directory before
// the IOKit socket is created in it, and the control acceptor comes last so that no connection
// arrives before control_ and the shares exist.
MachineServer::MachineServer(VirtualMachine& machine, MachineServerOptions options)
    : machine_(machine),
      options_(checkedOptions(std::move(options))),
      iokit_(context_,
             // Root's alone, whatever the umask: nobody else may swap what lies in it.
             (layOutFolder(options_.runDirectory), options_.runDirectory / "iokit.sock"),
             machine_.services(), machine_.hid(), logLine()),
      workspace_(context_, options_.runDirectory / platform::workspace::kWorkspaceSocketName,
                 SimulatedWorkspace::kSleepWaitSeconds, logLine()),
      tickTimer_(context_),
      signals_(context_, SIGINT, SIGTERM),
      lastTick_(options_.clock()),
      control_(machine_, options_.speed, [this] { stopAfterReply_ = true; }),
      controlAcceptor_(
          context_, controlSocketPath(options_.runDirectory),
          [this](asio::local::stream_protocol::socket socket) { serveControl(std::move(socket)); },
          logLine()) {
    scheduleTick();
    signals_.async_wait([this](std::error_code error, int) {
        if (!error) {
            shutdown();
        }
    });
}

MachineServer::~MachineServer() {
    // shutdown returns early after its first call, so destruction after a stop does nothing more.
    shutdown();
}

void MachineServer::respond(const std::string& line, const ControlPeer& peer, const Reply& reply) {
    nlohmann::json request;
    try {
        request = nlohmann::json::parse(line);
    } catch (const nlohmann::json::parse_error&) {
        reply({{"ok", false}, {"error", "the request is not JSON"}});
        return;
    } catch (const nlohmann::json::exception& error) {
        // Well-formed, but beyond what a request can hold (a number past a double's range).
        reply(
            {{"ok", false}, {"error", std::string("the request cannot be read: ") + error.what()}});
        return;
    }
    // Admission may rewrite the request's bundle, so every handler below sees the resolved path.
    if (auto refusal = admitControlRequest(request, peer)) {
        reply(*refusal);
        return;
    }
    // The workspace answers some requests only later (sleep waits for its observers).
    if (SimulatedWorkspace::handles(request)) {
        workspace_.handle(request, reply);
        return;
    }
    const auto command = request.is_object() ? request.find("command") : request.end();
    if (command != request.end() && command->is_string()) {
        // Extensions are tried in the order added, and the first that returns true owns the reply.
        for (const auto& extension : deferredExtensions_) {
            if (extension(command->get<std::string>(), request, peer, reply)) {
                return;
            }
        }
    }
    nlohmann::ordered_json answer = control_.handle(request);
    // Only a successful "status" answer gets the workspace's status added.
    if (answer.is_object() && answer.contains("ok") && answer["ok"] == true &&
        request.is_object() && request.contains("command") && request["command"] == "status") {
        answer["status"]["workspace"] = workspace_.statusJSON();
    }
    reply(answer);
}

void MachineServer::serveControl(asio::local::stream_protocol::socket socket) {
    // Over its user's share, the connection closes here.
    if (auto share = controlShares_.take(socket.native_handle())) {
        std::make_shared<ControlSession>(*this, std::move(socket), std::move(share))->start();
    }
}

void MachineServer::scheduleTick() {
    // Converts the double period into a steady_clock duration: 0.1 becomes 100 ms.
    tickTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options_.tickSeconds)));
    tickTimer_.async_wait([this](std::error_code error) {
        if (error) {
            return;
        }
        step();
        // Rescheduled only after the step, so a slow step delays the next one. Cancelling the
        // timer makes the callback see an error, ending the chain.
        scheduleTick();
    });
}

void MachineServer::step() {
    try {
        const auto now = options_.clock();
        const double real = std::chrono::duration<double>(now - lastTick_).count();
        // Updated even when the interval is clamped, so time beyond the cap is dropped rather than
        // made up later.
        lastTick_ = now;
        // A clock that went back steps by nothing.
        const double seconds =
            std::isfinite(real) ? std::clamp(real, 0.0, kLongestTickSeconds) : 0.0;
        machine_.tick(seconds * options_.speed);
    } catch (const std::exception& error) {
        // One failed step must not end the machine: it steps on at the next tick.
        log(std::string("a step of the machine failed: ") + error.what());
    } catch (...) {
        log("a step of the machine failed");
    }
}

UnixSocketAcceptor::Log MachineServer::logLine() {
    // Captures this, so the log function must not outlive the server.
    return [this](const std::string& line) { log(line); };
}

void MachineServer::log(const std::string& line) const {
    if (options_.log) {
        options_.log(line);
    } else {
        std::cerr << "virtual-mac: " << line << "\n";
    }
}

void MachineServer::run() {
    context_.run();
}

void MachineServer::requestStop() {
    // Posting makes shutdown run on the thread running the context rather than the caller's.
    asio::post(context_, [this] { shutdown(); });
}

void MachineServer::shutdown() {
    // Makes repeated calls, from stop, signal, requestStop and the destructor, harmless.
    if (stopped_) {
        return;
    }
    stopped_ = true;
    std::error_code ignored;
    tickTimer_.cancel();
    signals_.cancel(ignored);
    controlAcceptor_.close();
    iokit_.close();
    workspace_.close();
    // Sessions still open end with the context.
    context_.stop();
}

}  // namespace virtualmac
