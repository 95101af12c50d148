#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VentrellaHelper/WatchdogTimer.h"
#include "VentrellaShared/FanControlWatchdog.h"

namespace ventrella::helper {

// Restores Apple Automatic unless armed again or cancelled within the timeout. Used only from
// the controller's queue, where its timer fires too. It also knows its deadline on the
// controller's clock, so that the controller can fire it the moment it is overdue, before any
// other work queued meanwhile.
class HelperWatchdog final : public shared::FanControlWatchdog,
                             public std::enable_shared_from_this<HelperWatchdog> {
  public:
    HelperWatchdog(std::unique_ptr<WatchdogTimer> timer, double timeoutSeconds,
                   std::function<double()> now);

    // Run when the timer fires.
    void setOnFire(std::function<void()> onFire) { onFire_ = std::move(onFire); }

    void arm() override;
    void cancel() override;

    // Fires now when armed and its deadline has passed; the timer then does not fire for the
    // same arming.
    void fireIfOverdue();

    double timeoutSeconds() const { return timeoutSeconds_; }

  private:
    void fire();

    std::unique_ptr<WatchdogTimer> timer_;
    double timeoutSeconds_;
    std::function<double()> now_;
    std::function<void()> onFire_;
    // Set while armed.
    std::optional<double> deadline_;
};

}  // namespace ventrella::helper
