/*
 * A one-shot reply callback. Its state lives on the heap, so a move carries the atomic flag along.
 * The first call wins the exchange and moves the handler out; later calls and moved-from blocks do
 * nothing.
 */
#include "VentrellaShared/ReplyBlock.h"

#include <utility>

namespace ventrella::shared {

ReplyBlock::ReplyBlock(Handler handler, std::function<bool()> awaited)
    : state_(std::make_unique<State>()) {
    state_->handler = std::move(handler);
    state_->awaited = std::move(awaited);
}

void ReplyBlock::operator()(std::vector<std::uint8_t> reply) const {
    if (!state_ || state_->delivered.exchange(true)) {
        return;
    }
    // Only the caller that won the exchange touches the handler.
    Handler handler = std::move(state_->handler);
    if (handler) {
        handler(std::move(reply));
    }
}

bool ReplyBlock::hasReplied() const {
    return !state_ || state_->delivered.load();
}

bool ReplyBlock::isAwaited() const {
    // The right side is reached only when hasReplied() is false, which means state_ is non-null.
    return !hasReplied() && (!state_->awaited || state_->awaited());
}

}  // namespace ventrella::shared
