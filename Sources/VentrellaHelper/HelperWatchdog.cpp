#include "VentrellaHelper/HelperWatchdog.h"

namespace ventrella::helper {

HelperWatchdog::HelperWatchdog(std::unique_ptr<WatchdogTimer> timer, double timeoutSeconds,
                               std::function<double()> now)
    : timer_(std::move(timer)), timeoutSeconds_(timeoutSeconds), now_(std::move(now)) {}

void HelperWatchdog::arm() {
    timer_->cancel();
    deadline_ = now_() + timeoutSeconds_;
    // Held weakly: a firing that outlives the watchdog does nothing.
    timer_->schedule(timeoutSeconds_, [weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->deadline_) {
            self->fire();
        }
    });
}

void HelperWatchdog::cancel() {
    timer_->cancel();
    deadline_.reset();
}

void HelperWatchdog::fireIfOverdue() {
    if (deadline_ && now_() >= *deadline_) {
        timer_->cancel();
        fire();
    }
}

void HelperWatchdog::fire() {
    // Disarmed before the restore, which arms again when it fails.
    deadline_.reset();
    if (onFire_) {
        onFire_();
    }
}

}  // namespace ventrella::helper
