#include "Platform/XPC/ReplyBlock.h"

#include <atomic>

namespace platform::xpc {

struct ReplyBlock::State {
    std::atomic<bool> called{false};
    std::function<void(ReplyData)> deliver;
    // Never changed after construction, so any thread may ask it.
    std::function<bool()> awaited;
};

ReplyBlock::ReplyBlock(std::function<void(ReplyData)> deliver, std::function<bool()> awaited)
    : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
    state_->awaited = std::move(awaited);
}

void ReplyBlock::operator()(ReplyData data) const {
    if (state_->called.exchange(true)) {
        return;
    }
    if (state_->deliver) {
        // Nobody else can reach the function after the exchange; release what it holds.
        auto deliver = std::move(state_->deliver);
        state_->deliver = nullptr;
        deliver(std::move(data));
    }
}

bool ReplyBlock::wasCalled() const {
    return state_->called.load();
}

bool ReplyBlock::isAwaited() const {
    return !wasCalled() && (!state_->awaited || state_->awaited());
}

}  // namespace platform::xpc
