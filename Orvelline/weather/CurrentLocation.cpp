#include "Orvelline/weather/CurrentLocation.hpp"

#include <cmath>
#include <cstdio>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/weather/TimeZonePlaces.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv {
namespace {
namespace loc = platform::location;

platform::Defaults* gFixStore = nullptr; // null: the standard defaults; main thread only
CurrentLocation* gShared = nullptr;
CurrentLocation::Gatekeeper gGatekeeper = CurrentLocation::Gatekeeper::unknown;

constexpr double kMovedDegrees = 0.15;   // a fix farther than this is a new place
constexpr double kSameFixDegrees = 0.0001; // a geocoded name belongs to this fix only
constexpr double kRungSpacing = 2.5;
constexpr double kLadderEnd = 20;

std::string zoneNow() { return platform::intl::defaultTimeZone(); }
} // namespace

bool CurrentLocation::readOnly = false;

const char* CurrentLocation::rawValue(Gatekeeper g) {
    switch (g) {
    case Gatekeeper::accepted: return "accepted";
    case Gatekeeper::rejected: return "rejected";
    case Gatekeeper::unknown: break;
    }
    return "unknown";
}

std::optional<CurrentLocation::Gatekeeper> CurrentLocation::gatekeeperNamed(const std::string& raw) {
    for (auto g : {Gatekeeper::unknown, Gatekeeper::accepted, Gatekeeper::rejected})
        if (raw == rawValue(g)) return g;
    return std::nullopt;
}

CurrentLocation::Gatekeeper CurrentLocation::gatekeeper() { return gGatekeeper; }

CurrentLocation& CurrentLocation::shared() {
    platform::assertMain("CurrentLocation::shared");
    if (!gShared) gShared = new CurrentLocation();
    return *gShared;
}

void CurrentLocation::resetForTests() {
    delete gShared;
    gShared = nullptr;
    gGatekeeper = Gatekeeper::unknown;
    readOnly = false;
}

CurrentLocation::CurrentLocation() {
    manager_.setDelegate({[this] { didChangeAuthorization(); },
                          [this](const std::vector<loc::Fix>& fixes) { didUpdateLocations(fixes); },
                          [this](int code, const std::string& description) { didFail(code, description); }});
    manager_.setDesiredAccuracy(loc::kilometerAccuracy);
    manager_.setDistanceFilter(1000);
    place_ = loadCachedFix();
    if (!readOnly) watchTheClock();
}

std::string CurrentLocation::regionSuffix(const std::optional<platform::location::Placemark>& placemark) {
    if (!placemark) return {};
    std::string mine = platform::intl::localeRegion(platform::intl::defaultLocale());
    if (mine.empty()) mine = "US";
    if (placemark->isoCountryCode && *placemark->isoCountryCode != mine)
        return placemark->country.value_or(*placemark->isoCountryCode);
    return placemark->administrativeArea.value_or("");
}

platform::Defaults& CurrentLocation::fixStore() { return gFixStore ? *gFixStore : platform::Defaults::standard(); }

std::optional<WeatherPlace> CurrentLocation::loadCachedFix() {
    const auto data = fixStore().getData(fixKey);
    return data ? WeatherPlace::decode(*data) : std::nullopt;
}

CurrentLocation::FixStoreOverride::FixStoreOverride(platform::Defaults& store) : previous_(gFixStore) {
    platform::assertMain("CurrentLocation::FixStoreOverride");
    gFixStore = &store;
}

CurrentLocation::FixStoreOverride::~FixStoreOverride() { gFixStore = previous_; }

std::string CurrentLocation::statusName(int status) {
    switch (status) {
    case 0: return "not asked";
    case 1: return "restricted";
    case 2: return "denied";
    case 3: return "allowed";
    case 4: return "allowed while in use";
    default: return "unknown (" + std::to_string(status) + ")";
    }
}

std::optional<std::string> CurrentLocation::permissionLine(const std::string& now,
                                                           const std::optional<std::string>& was,
                                                           const std::string& why) {
    if (was && *was == now) return std::nullopt;
    return why + ": " + now + (was ? " (was " + *was + ")" : std::string(" (first reading)"));
}

bool CurrentLocation::wasAllowed(const std::optional<std::string>& line) {
    static const std::string tail = "Location Services on";
    return line && line->rfind("allowed", 0) == 0 && line->size() >= tail.size() &&
           line->compare(line->size() - tail.size(), tail.size(), tail) == 0;
}

bool CurrentLocation::mayRequest(double last, double now) { return now - last >= minRequestSpacing; }

void CurrentLocation::locationMemoryChecks(CheckList& checks) {
    checks.check("location memory: a stored grant with Location Services on counts",
                 wasAllowed("allowed, Location Services on"));
    checks.check("location memory: allowed while in use counts", wasAllowed("allowed while in use, Location Services on"));
    checks.check("location memory decoy: no stored reading does not count", !wasAllowed(std::nullopt));
    checks.check("location memory decoy: a stored \"not asked\" does not count",
                 !wasAllowed("not asked, Location Services on"));
    checks.check("location memory decoy: a grant with Location Services off does not count",
                 !wasAllowed("allowed, Location Services off"));
    const double t = platform::Clock::wall();
    checks.check("location: the first request goes through", mayRequest(-1e300, t));
    checks.check("location decoy: a second request 6ms later is refused", !mayRequest(t, t + 0.006));
    checks.check("location control: a request a minute later goes through", mayRequest(t, t + 61));
}

void CurrentLocation::assessGatekeeper() {
    if (gGatekeeper != Gatekeeper::unknown) return;
    const auto value = platform::host::entitlement(entitlementKey);
    const bool present = value && *value == "true";
    gGatekeeper = present ? Gatekeeper::accepted : Gatekeeper::rejected;
    EventLog::record("weather.location.entitlement", present ? "present" : "MISSING");
    shared().notify();
}

void CurrentLocation::observe(const std::string& name, std::function<void()> callback) {
    observers_[name] = std::move(callback);
}

void CurrentLocation::stopObserving(const std::string& name) { observers_.erase(name); }

void CurrentLocation::notify() {
    // A callback may observe or stop observing: call a copy.
    const auto callbacks = observers_;
    for (const auto& [name, callback] : callbacks)
        if (callback) callback();
}

int CurrentLocation::status() const { return int(manager_.authorizationStatus()); }

CurrentLocation::Access CurrentLocation::access() const {
    const bool on = loc::servicesEnabled();
    switch (status()) {
    case 0: return Access::notAsked;
    case 1: return Access::systemOff;
    case 2: return on ? Access::denied : Access::systemOff;
    case 3: return on ? Access::allowed : Access::systemOff;
    default: return Access::denied;
    }
}

std::string CurrentLocation::explanation() const {
    switch (access()) {
    case Access::denied:
        return "Location is off for Orvelline, so Current Location cannot update. Turn Orvelline on in Privacy & "
               "Security → Location Services, or pick a city below instead.";
    case Access::systemOff:
        return "Location Services is off for this Mac, so no app can read your position. Turn it on at the top of "
               "Privacy & Security → Location Services, or pick a city below.";
    case Access::allowed: return hasLiveFix_ ? "Following this Mac." : "Allowed. Waiting for the first fix.";
    case Access::notAsked: break;
    }
    if (gGatekeeper == Gatekeeper::rejected)
        return "This copy of Orvelline was signed without the Location entitlement, so macOS will not ask. Install "
               "the released build (Check for Updates), or pick a city below.";
    return "Orvelline needs Location Services to read the weather where you actually are. It asks the system for a "
           "coarse position, about a kilometer, and sends only that.";
}

bool CurrentLocation::authorizationKnown() const { return authorizationDelivered_ || status() != 0; }

bool CurrentLocation::lastDeliveredAllowed() const {
    return wasAllowed(platform::Defaults::standard().getString(lastPermissionKey));
}

void CurrentLocation::openSettings() { (void)platform::ui::feedback::openURL(settingsURL); }

void CurrentLocation::start() {
    if (started_ || status() != 3 || !loc::servicesEnabled()) return;
    started_ = true;
    manager_.startMonitoringSignificantLocationChanges();
    manager_.requestLocation();
}

void CurrentLocation::stop() {
    if (!started_) return;
    started_ = false;
    manager_.stopMonitoringSignificantLocationChanges();
}

void CurrentLocation::request() {
    EventLog::record("weather.location.request", "rung1 whenInUse; status " + std::to_string(status()) +
                                                     "; entitlement " + rawValue(gGatekeeper));
    manager_.requestWhenInUseAuthorization();
    start();
    ladderStep(2);
}

void CurrentLocation::requestOnce() {
    if (awaitingAnswer()) return;
    EventLog::record("weather.location.request", "once whenInUse; status " + std::to_string(status()) +
                                                     "; entitlement " + rawValue(gGatekeeper));
    askedAt_ = platform::Clock::uptime();
    manager_.requestWhenInUseAuthorization();
    start();
    notify();
    // The waiting note goes once the wait is over, answered or not.
    std::weak_ptr<bool> alive = alive_;
    platform::MainLoop::postAfter(answerWait, [this, alive] {
        if (alive.lock()) notify();
    });
}

bool CurrentLocation::awaitingAnswer() const {
    return askedAt_ && status() == 0 && platform::Clock::uptime() - *askedAt_ < answerWait;
}

// Schedules the rung; it runs only while nothing is decided. The updates
// the third rung starts end at the last step whatever the status.
void CurrentLocation::ladderStep(int rung) {
    const double delay = rung == 4 ? kLadderEnd : kRungSpacing;
    std::weak_ptr<bool> alive = alive_;
    platform::MainLoop::postAfter(delay, [this, alive, rung] {
        if (!alive.lock()) return;
        const bool undecided = status() == 0;
        if (rung == 4) {
            if (ladderUpdating_) {
                ladderUpdating_ = false;
                manager_.stopUpdatingLocation();
            }
            if (undecided) EventLog::record("weather.location.request", "no rung produced a prompt in 25s");
            return;
        }
        if (!undecided) return;
        if (rung == 2) {
            EventLog::record("weather.location.request", "rung2 always (rung1 changed nothing)");
            manager_.requestAlwaysAuthorization();
        } else {
            EventLog::record("weather.location.request", "rung3 startUpdatingLocation (rung2 changed nothing)");
            ladderUpdating_ = true;
            manager_.startUpdatingLocation();
        }
        ladderStep(rung + 1);
    });
}

void CurrentLocation::refresh() {
    notePermission("30-minute check");
    if (access() != Access::allowed) return;
    const double now = platform::Clock::wall();
    if (mayRequest(lastRequestAt_, now)) {
        lastRequestAt_ = now;
        refusalLogged_ = false;
        start();
        manager_.requestLocation();
        return;
    }
    if (refusalLogged_) return;
    refusalLogged_ = true;
    EventLog::record("weather.location.throttled",
                     "a fix was asked for again within " + std::to_string(int(minRequestSpacing)) + "s; refused");
}

void CurrentLocation::notePermission(const std::string& why) {
    if (platform::host::bundleIdentifier() != "com.zentrova.orvelline" || !authorizationDelivered_) return;
    const std::string state =
        statusName(status()) + ", Location Services " + (loc::servicesEnabled() ? "on" : "off");
    auto& standard = platform::Defaults::standard();
    const auto line = permissionLine(state, standard.getString(lastPermissionKey), why);
    if (!line) return;
    // Heard on the main thread: the preferences' writer stores it.
    standard.setSoon(lastPermissionKey, platform::Value(state));
    EventLog::record("weather.location.permission", *line);
}

void CurrentLocation::didChangeAuthorization() {
    authorizationDelivered_ = true;
    if (ladderUpdating_) { // an answer ends the ladder's continuous updates
        ladderUpdating_ = false;
        manager_.stopUpdatingLocation();
    }
    notePermission("macOS reported a change");
    if (access() == Access::allowed) {
        started_ = false;
        start();
    } else {
        stop();
    }
    lastError_.reset();
    notify();
}

void CurrentLocation::didUpdateLocations(const std::vector<loc::Fix>& fixes) {
    if (!fixes.empty()) accept(fixes.back());
}

void CurrentLocation::didFail(int code, const std::string& description) {
    if (code == 0) {
        lastError_.reset();
        return;
    }
    lastError_ = description;
    notify();
}

void CurrentLocation::storeFix(const WeatherPlace& place) {
    if (!std::isfinite(place.lat) || !std::isfinite(place.lon)) return;
    fixStore().set(fixKey, platform::ValueData{place.encode()});
}

void CurrentLocation::accept(const loc::Fix& fix) {
    const bool moved = !place_ || std::fabs(fix.latitude - place_->lat) > kMovedDegrees ||
                       std::fabs(fix.longitude - place_->lon) > kMovedDegrees;
    WeatherPlace next{"current", place_ ? place_->label : "", place_ ? place_->region : "", fix.latitude,
                      fix.longitude, zoneNow()};
    if (moved || next.label.empty()) next.label.clear(), next.region.clear();
    place_ = next;
    hasLiveFix_ = true;
    lastError_.reset();
    storeFix(next);
    notify();
    if (!next.label.empty()) return;
    std::weak_ptr<bool> alive = alive_;
    reverseGeocode(fix, [this, alive, fix](std::string label, std::string region) {
        if (!alive.lock() || !place_) return;
        if (std::fabs(place_->lat - fix.latitude) >= kSameFixDegrees ||
            std::fabs(place_->lon - fix.longitude) >= kSameFixDegrees)
            return; // the answer of a superseded fix
        place_->label = std::move(label);
        place_->region = std::move(region);
        storeFix(*place_);
        notify();
    });
}

void CurrentLocation::reverseGeocode(const loc::Fix& fix, std::function<void(std::string, std::string)> done) {
    loc::reverseGeocode({fix.latitude, fix.longitude},
                        [fix, done = std::move(done)](std::vector<loc::Placemark> found, std::optional<std::string>) {
                            std::optional<loc::Placemark> first;
                            if (!found.empty()) first = found.front();
                            std::optional<std::string> label;
                            if (first) label = first->locality ? first->locality
                                               : first->subAdministrativeArea ? first->subAdministrativeArea
                                                                              : first->administrativeArea;
                            if (!label) {
                                char text[64];
                                std::snprintf(text, sizeof text, "%.1f, %.1f", fix.latitude, fix.longitude);
                                label = text;
                            }
                            done(*label, regionSuffix(first));
                        });
}

void CurrentLocation::watchTheClock() {
    std::weak_ptr<bool> alive = alive_;
    auto watch = [&](platform::NotificationCenter& center, const char* name, std::string why) {
        const auto token = center.addObserver(name, platform::Delivery::MainQueue,
                                              [this, alive, why](const platform::Notification&) {
                                                  if (alive.lock()) clockMoved(why);
                                              });
        clockObservers_.emplace_back(&center, token);
    };
    // The platform re-reads the system zone before it posts the change.
    watch(platform::NotificationCenter::defaultCenter(), platform::notices::systemTimeZoneDidChange,
          platform::notices::systemTimeZoneDidChange);
    watch(platform::NotificationCenter::defaultCenter(), platform::notices::systemClockDidChange,
          platform::notices::systemClockDidChange);
    watch(platform::NotificationCenter::workspace(), platform::notices::didWake, "wake");
    TimeZonePlace::resolve(zoneNow(), [this, alive](bool stored) {
        if (stored && alive.lock()) notify();
    });
}

void CurrentLocation::clockMoved(const std::string& why) {
    const std::string zone = zoneNow();
    const bool stale = WeatherLocations::currentFixIsStale(zone, platform::Clock::wall());
    EventLog::record("weather.location.clock", why + "; zone " + zone + "; fix " + (stale ? "stale" : "fits"));
    refresh();
    std::weak_ptr<bool> alive = alive_;
    TimeZonePlace::resolve(zone, [this, alive](bool stored) {
        if (stored && alive.lock()) notify();
    });
    notify();
}

CurrentLocation::~CurrentLocation() {
    for (auto& [center, token] : clockObservers_) center->removeObserver(token);
}

} // namespace orv
