#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ventrella::shared {

// The reply callback of one helper request. It delivers at most once: the peer waits for
// exactly one reply, so a second call, even from another thread, is ignored.
class ReplyBlock {
  public:
    using Handler = std::function<void(std::vector<std::uint8_t>)>;

    // awaited, when given, tells from any thread whether the peer still waits for the reply.
    explicit ReplyBlock(Handler handler, std::function<bool()> awaited = {});

    ReplyBlock(ReplyBlock&&) noexcept = default;
    ReplyBlock& operator=(ReplyBlock&&) noexcept = default;
    ReplyBlock(const ReplyBlock&) = delete;
    ReplyBlock& operator=(const ReplyBlock&) = delete;

    void operator()(std::vector<std::uint8_t> reply) const;

    // True once a reply was handed over (or this block was moved from).
    bool hasReplied() const;

    // False once a reply was handed over or the peer no longer waits (it went away): the
    // request's work can then be skipped.
    bool isAwaited() const;

  private:
    struct State {
        std::atomic<bool> delivered{false};
        Handler handler;
        std::function<bool()> awaited;
    };
    std::unique_ptr<State> state_;
};

}  // namespace ventrella::shared
