#include "Orvelline/clock/BoundaryTicker.hpp"

#include <cmath>

#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

using platform::NotificationCenter;

std::shared_ptr<BoundaryTicker> BoundaryTicker::make(std::string name, Unit unit, Fire fire) {
    return std::shared_ptr<BoundaryTicker>(new BoundaryTicker(std::move(name), std::move(unit), std::move(fire)));
}

BoundaryTicker::BoundaryTicker(std::string name, Unit unit, Fire fire)
    : name_(std::move(name)), unit_(std::move(unit)), fire_(std::move(fire)) {}

BoundaryTicker::~BoundaryTicker() {
    cancelSource();
    for (auto& [center, token] : observers_) center->removeObserver(token);
}

double BoundaryTicker::nextBoundary(double after, double unit) {
    if (!(unit > 0) || !std::isfinite(unit)) unit = 60;
    return unit * (std::floor(after / unit) + 1) + aimPastBoundary;
}

void BoundaryTicker::cancelSource() {
    if (source_) platform::MainLoop::cancel(*source_);
    source_.reset();
}

void BoundaryTicker::start() {
    if (observers_.empty()) observe();
    arm();
}

void BoundaryTicker::stop() {
    platform::assertMain("BoundaryTicker::stop");
    cancelSource();
    due_.reset();
    for (auto& [center, token] : observers_) center->removeObserver(token);
    observers_.clear();
}

void BoundaryTicker::poke() {
    if (fire_) fire_();
    arm();
}

void BoundaryTicker::arm() {
    platform::assertMain("BoundaryTicker::arm");
    cancelSource();
    const double aim = nextBoundary(platform::Clock::wall(), unit_ ? unit_() : 60);
    due_ = aim;
    std::weak_ptr<BoundaryTicker> weak = weak_from_this();
    // Common modes: a clock on the bar keeps ticking under a menu or a modal dialog.
    source_ = platform::MainLoop::scheduleAtWall(aim, leeway, [weak] {
        if (auto self = weak.lock()) {
            self->source_.reset(); // a one-shot timer is spent once it fired
            self->tick();
        }
    }, platform::TimerModes::Common);
}

void BoundaryTicker::tick() {
    platform::assertMain("BoundaryTicker::tick");
    LaunchPriority::reassert(name_, true, platform::Clock::wall());
    if (due_) {
        const double lateness = platform::Clock::wall() - *due_;
        recentLateness_.push_back(lateness);
        while (recentLateness_.size() > latenessKept) recentLateness_.pop_front();
        if (lateness > lateThreshold) {
            // Whole seconds, halves away from zero, of the lateness read to
            // the microsecond (the clock's own noise stays out of the half).
            const long long whole = std::llround(std::round(lateness * 1e6) / 1e6);
            EventLog::record("clock.late", name_ + " tick fired " + std::to_string(whole) + "s after its boundary");
        }
    }
    if (fire_) fire_();
    arm();
}

void BoundaryTicker::observe() {
    platform::assertMain("BoundaryTicker::observe");
    namespace n = platform::notices;
    const std::pair<NotificationCenter*, const char*> events[] = {
        {&NotificationCenter::defaultCenter(), n::systemClockDidChange},
        {&NotificationCenter::defaultCenter(), n::systemTimeZoneDidChange},
        {&NotificationCenter::defaultCenter(), n::calendarDayChanged},
        {&NotificationCenter::workspace(), n::didWake},
        {&NotificationCenter::workspace(), n::screensDidWake},
        {&NotificationCenter::workspace(), n::sessionDidBecomeActive},
    };
    std::weak_ptr<BoundaryTicker> weak = weak_from_this();
    for (auto& [center, name] : events) {
        auto token = center->addObserver(name, platform::Delivery::MainQueue, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) {
                if (self->fire_) self->fire_();
                self->arm();
            }
        });
        observers_.emplace_back(center, token);
    }
}

} // namespace orv
