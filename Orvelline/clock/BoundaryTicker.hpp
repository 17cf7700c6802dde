#pragma once
// The one timer every clock of the app redraws by: a one-shot wall-clock
// timer aimed 50 ms past the next boundary of a unit (a minute or a
// second), armed again after every fire and at once after the clock is set,
// the zone or the day changes, the Mac wakes or the login becomes active
// again. Each fire measures how late it came and gives the launch-priority
// guard its chance to lift the process out of the background band.
//
// Main thread only. The timer and the observers hold the ticker weakly: a
// ticker that is gone does nothing when they fire.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

class BoundaryTicker : public std::enable_shared_from_this<BoundaryTicker> {
public:
    using Unit = std::function<double()>; // seconds; asked afresh at every arm
    using Fire = std::function<void()>;

    static constexpr double lateThreshold = 5.0;    // seconds; later fires are logged
    static constexpr double aimPastBoundary = 0.05; // seconds
    static constexpr double leeway = 0.05;          // seconds the system may coalesce by
    static constexpr size_t latenessKept = 30;

    static std::shared_ptr<BoundaryTicker> make(std::string name, Unit unit, Fire fire);
    ~BoundaryTicker(); // cancels its timer and removes its observers
    BoundaryTicker(const BoundaryTicker&) = delete;
    BoundaryTicker& operator=(const BoundaryTicker&) = delete;

    // The aim point after `after` (seconds since 1970) for a unit of `unit`
    // seconds: 50 ms past the next boundary; a time exactly on a boundary
    // aims at the following one.
    static double nextBoundary(double after, double unit);

    void start(); // observe() when no observers are installed, then arm()
    void stop();  // cancels the timer, removes the observers; lateness stays
    void poke();  // fire now, then arm
    void observe();
    void arm();
    void tick(); // the timer's handler

    const std::string& name() const { return name_; }
    std::optional<double> due() const { return due_; }
    const std::deque<double>& recentLateness() const { return recentLateness_; }
    // The armed wall-clock timer, none when stopped.
    std::optional<platform::TimerId> source() const { return source_; }
    size_t observerCount() const { return observers_.size(); }

private:
    BoundaryTicker(std::string name, Unit unit, Fire fire);
    void cancelSource();

    const std::string name_;
    const Unit unit_;
    const Fire fire_;
    std::optional<platform::TimerId> source_;
    std::vector<std::pair<platform::NotificationCenter*, platform::ObserverToken>> observers_;
    std::optional<double> due_;
    std::deque<double> recentLateness_;
};

// Whether a rendered clock has fallen behind the time it should show.
namespace ClockLag {
inline constexpr double limit = 90.0; // seconds
// Now minus the start of the minute the bar shows.
inline double seconds(double renderedMinuteStart, double now) { return now - renderedMinuteStart; }
inline bool isFrozen(double renderedMinuteStart, double now) { return seconds(renderedMinuteStart, now) > limit; }
} // namespace ClockLag

} // namespace orv
