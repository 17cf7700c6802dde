#include "platform/location/Location.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::location {
namespace {

using jsonio::json;
using In = jsonio::JsonIn;

constexpr size_t kKeptCalls = 100;
constexpr double kReverseReachKm = 25;
constexpr double kGeocodeDelay = 0.3; // the geocoding service takes a moment

struct Store {
    bool servicesEnabled = true;
    bool promptSilent = false;
    std::optional<Coordinate> position;
    std::map<std::string, std::string> overrides; // client -> "restricted" | "when-in-use"
    std::vector<Call> calls;
    int64_t fixSeq = 0;  // bumped by each new position
    int64_t failSeq = 0; // bumped by each scripted failure
    int failCode = 0;
    std::vector<Placemark> table;
};

Placemark city(const char* name, double lat, double lon, const char* area, const char* code, const char* country,
               const char* zone) {
    Placemark p;
    p.coordinate = Coordinate{lat, lon};
    p.name = name;
    p.locality = name;
    p.administrativeArea = area;
    p.isoCountryCode = code;
    p.country = country;
    p.timeZone = zone;
    return p;
}

// Location Services on, no grant, the Mac in Atlanta, and the cities the
// product's fixtures name.
Store locationFixture() {
    Store s;
    s.position = Coordinate{33.749, -84.388};
    s.table = {
        city("New York", 40.7128, -74.0060, "NY", "US", "United States", "America/New_York"),
        city("Atlanta", 33.7490, -84.3880, "GA", "US", "United States", "America/New_York"),
        city("Denver", 39.7392, -104.9903, "CO", "US", "United States", "America/Denver"),
        city("Paris", 48.8566, 2.3522, "Île-de-France", "FR", "France", "Europe/Paris"),
        city("Lyon", 45.7640, 4.8357, "Auvergne-Rhône-Alpes", "FR", "France", "Europe/Paris"),
        city("London", 51.5074, -0.1278, "England", "GB", "United Kingdom", "Europe/London"),
        city("Athens", 37.9838, 23.7275, "Attica", "GR", "Greece", "Europe/Athens"),
        city("Kavala", 40.9396, 24.4069, "Eastern Macedonia and Thrace", "GR", "Greece", "Europe/Athens"),
        city("Istanbul", 41.0082, 28.9784, "Istanbul", "TR", "Türkiye", "Europe/Istanbul"),
        city("Tokyo", 35.6762, 139.6503, "Tokyo", "JP", "Japan", "Asia/Tokyo"),
        city("Buenos Aires", -34.6037, -58.3816, "Buenos Aires", "AR", "Argentina", "America/Argentina/Buenos_Aires"),
    };
    return s;
}

Coordinate coordinateIn(const In& in) {
    const double lat = in.range("latitude", 0, -90, 90), lon = in.range("longitude", 0, -180, 180);
    return {lat, lon};
}

simstate::Parsed<Store> parseLocation(const std::string& text) {
    return jsonio::readJson<Store>(text, [](const json& root) {
        const In in(root, "");
        Store s;
        s.servicesEnabled = in.boolean("servicesEnabled", true);
        s.promptSilent = in.boolean("promptSilent", false);
        if (in.has("position")) s.position = coordinateIn(in.obj("position"));
        if (in.has("overrides")) {
            const In o = in.obj("overrides");
            for (const auto& [client, v] : o.self().items()) {
                const std::string status = o.str(client.c_str(), "");
                if (status != "restricted" && status != "when-in-use")
                    In::failAt(o.path(client.c_str()), "expected restricted or when-in-use");
                s.overrides[client] = status;
            }
        }
        in.each("calls", [&](const In& c) {
            s.calls.push_back({c.num("time", 0), int(c.integer("pid", 0, 0, 1 << 30)), c.str("client", ""),
                               c.reqStr("call")});
        });
        s.fixSeq = in.integer("fixSeq", 0, 0, int64_t(1) << 50);
        s.failSeq = in.integer("failSeq", 0, 0, int64_t(1) << 50);
        s.failCode = int(in.integer("failCode", 0, -100000, 100000));
        in.each("geocoder", [&](const In& p) {
            Placemark m;
            m.coordinate = coordinateIn(p);
            m.name = p.optStr("name");
            m.locality = p.optStr("locality");
            m.subAdministrativeArea = p.optStr("subAdministrativeArea");
            m.administrativeArea = p.optStr("administrativeArea");
            m.isoCountryCode = p.optStr("isoCountryCode");
            m.country = p.optStr("country");
            m.timeZone = p.optStr("timeZone");
            s.table.push_back(std::move(m));
        });
        return s;
    });
}

std::string serializeLocation(const Store& s) {
    json j = json::object();
    j["servicesEnabled"] = s.servicesEnabled;
    j["promptSilent"] = s.promptSilent;
    if (s.position) j["position"] = {{"latitude", s.position->latitude}, {"longitude", s.position->longitude}};
    j["overrides"] = json(s.overrides);
    json calls = json::array();
    for (const auto& c : s.calls)
        calls.push_back({{"time", c.time}, {"pid", c.pid}, {"client", c.client}, {"call", c.call}});
    j["calls"] = calls;
    j["fixSeq"] = s.fixSeq;
    j["failSeq"] = s.failSeq;
    j["failCode"] = s.failCode;
    json table = json::array();
    for (const auto& m : s.table) {
        json x = {{"latitude", m.coordinate ? m.coordinate->latitude : 0},
                  {"longitude", m.coordinate ? m.coordinate->longitude : 0}};
        auto put = [&](const char* k, const std::optional<std::string>& v) {
            if (v) x[k] = *v;
        };
        put("name", m.name);
        put("locality", m.locality);
        put("subAdministrativeArea", m.subAdministrativeArea);
        put("administrativeArea", m.administrativeArea);
        put("isoCountryCode", m.isoCountryCode);
        put("country", m.country);
        put("timeZone", m.timeZone);
        table.push_back(std::move(x));
    }
    j["geocoder"] = table;
    return j.dump(1, ' ', false, json::error_handler_t::replace);
}

simstate::StateFile<Store>& locationFile() {
    static auto* f = new simstate::StateFile<Store>("location.json", parseLocation, serializeLocation, locationFixture);
    return *f;
}

std::atomic<int> geocodes{0};

std::optional<AuthorizationStatus> overrideFor(const Store& s, const std::string& client) {
    const auto it = s.overrides.find(client);
    if (it == s.overrides.end()) return std::nullopt;
    return it->second == "restricted" ? AuthorizationStatus::restricted : AuthorizationStatus::whenInUse;
}

AuthorizationStatus statusIn(const Store& s, const std::string& client) {
    if (auto o = overrideFor(s, client)) return *o;
    switch (privacy::access(privacy::Service::Location)) {
    case privacy::Access::Granted: return AuthorizationStatus::authorized;
    case privacy::Access::Denied: return AuthorizationStatus::denied;
    case privacy::Access::Unknown: break;
    }
    // As on a Mac: with Location Services off an app never asked reads denied.
    return s.servicesEnabled ? AuthorizationStatus::notDetermined : AuthorizationStatus::denied;
}

void recordCall(const std::string& call) {
    const std::string client = privacy::effectiveClient();
    (void)locationFile().mutate([&](Store& s) {
        s.calls.push_back({Clock::wall(), host::pid(), client, call});
        if (s.calls.size() > kKeptCalls) s.calls.erase(s.calls.begin(), s.calls.end() - long(kKeptCalls));
        return true;
    });
}

bool changeAndAnnounce(const std::function<bool(Store&)>& change) {
    if (!locationFile().mutate(change)) return false;
    announceChange();
    return true;
}

double distanceKm(Coordinate a, Coordinate b) {
    constexpr double r = 6371.0, rad = M_PI / 180;
    const double dLat = (b.latitude - a.latitude) * rad, dLon = (b.longitude - a.longitude) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * r * std::asin(std::min(1.0, std::sqrt(h)));
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

} // namespace

struct Manager::State {
    Delegate delegate;
    bool updating = false;
    bool monitoring = false;
    bool asked = false; // a one-location request waits for its answer
    AuthorizationStatus lastStatus = AuthorizationStatus::notDetermined;
    int64_t seenFixSeq = 0;
    int64_t seenFailSeq = 0;
    ObserverToken wire, grantsWire;

    bool wantsFixes() const { return updating || monitoring || asked; }

    // What changed since this manager last looked, told to its delegate.
    void catchUp() {
        const auto s = locationFile().read();
        const AuthorizationStatus now = statusIn(*s, privacy::effectiveClient());
        if (now != lastStatus) {
            lastStatus = now;
            if (delegate.authorizationChanged) delegate.authorizationChanged();
            // Updates asked for before the grant start with it.
            if (updating || monitoring) deliverPosition(*s, now, false);
        }
        if (s->fixSeq != seenFixSeq) {
            seenFixSeq = s->fixSeq;
            if (wantsFixes()) deliverPosition(*s, now, false);
        }
        if (s->failSeq != seenFailSeq) {
            seenFailSeq = s->failSeq;
            if (wantsFixes()) {
                asked = false;
                if (delegate.failed) delegate.failed(s->failCode, "The operation couldn’t be completed. (error " +
                                                                      std::to_string(s->failCode) + ".)");
            }
        }
    }

    // The Mac's position when this process may read it; a one-location
    // request that cannot be answered fails.
    void deliverPosition(const Store& s, AuthorizationStatus status, bool failIfNot) {
        const bool allowed = status == AuthorizationStatus::authorized && s.servicesEnabled;
        if (allowed && s.position) {
            asked = false;
            if (delegate.locationsUpdated)
                delegate.locationsUpdated({Fix{s.position->latitude, s.position->longitude, Clock::wall()}});
            return;
        }
        if (!failIfNot) return;
        asked = false;
        if (!delegate.failed) return;
        if (!allowed) delegate.failed(1, "The operation couldn’t be completed. (kCLErrorDomain error 1.)");
        else delegate.failed(0, "The operation couldn’t be completed. (kCLErrorDomain error 0.)");
    }
};

namespace {
// The live managers of this process, for changes made in it.
std::set<std::weak_ptr<Manager::State>, std::owner_less<std::weak_ptr<Manager::State>>>& liveManagers() {
    static auto* set = new std::set<std::weak_ptr<Manager::State>, std::owner_less<std::weak_ptr<Manager::State>>>;
    return *set;
}

void catchUpLater(const std::weak_ptr<Manager::State>& weak) {
    MainLoop::post([weak] {
        if (auto st = weak.lock()) st->catchUp();
    });
}

// A request that may raise the prompt: only at "not determined", and not
// while prompts are silent; with the rule "none" it stays open.
void maybePrompt() {
    const auto s = locationFile().read();
    if (statusIn(*s, privacy::effectiveClient()) != AuthorizationStatus::notDetermined || s->promptSilent) return;
    (void)privacy::raisePrompt(privacy::Service::Location);
    ws::WindowServer::shared().showPermissionPrompts();
}
} // namespace

bool servicesEnabled() { return locationFile().read()->servicesEnabled; }

AuthorizationStatus authorizationStatus() { return statusIn(*locationFile().read(), privacy::effectiveClient()); }

AuthorizationStatus authorizationStatusOf(const std::string& client) {
    const auto s = locationFile().read();
    if (auto o = overrideFor(*s, client)) return *o;
    const auto r = privacy::record(privacy::Service::Location, client);
    if (!r) return s->servicesEnabled ? AuthorizationStatus::notDetermined : AuthorizationStatus::denied;
    return r->allowed ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
}

Manager::Manager() : state_(std::make_shared<State>()) {
    assertMain("location::Manager");
    const auto s = locationFile().read();
    state_->seenFixSeq = s->fixSeq;
    state_->seenFailSeq = s->failSeq;
    state_->lastStatus = statusIn(*s, privacy::effectiveClient());
    liveManagers().insert(state_);
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (center.isOpen()) {
        std::weak_ptr<State> weak = state_;
        state_->wire = center.addObserver(changedWire, [weak](const Notification&) {
            if (auto st = weak.lock()) st->catchUp();
        });
        // A person's answer to the prompt, or a switch in System Settings.
        state_->grantsWire = center.addObserver(notices::privacyWire, [weak](const Notification&) {
            if (auto st = weak.lock()) st->catchUp();
        });
    }
}

Manager::~Manager() {
    if (state_->wire) DistributedNotificationCenter::defaultCenter().removeObserver(state_->wire);
    if (state_->grantsWire) DistributedNotificationCenter::defaultCenter().removeObserver(state_->grantsWire);
    liveManagers().erase(state_);
}

void Manager::setDelegate(Delegate delegate) {
    state_->delegate = std::move(delegate);
    // The system tells a new delegate the authorization soon after.
    std::weak_ptr<State> weak = state_;
    MainLoop::post([weak] {
        auto st = weak.lock();
        if (!st) return;
        st->lastStatus = location::authorizationStatus();
        if (st->delegate.authorizationChanged) st->delegate.authorizationChanged();
    });
}

AuthorizationStatus Manager::authorizationStatus() const { return location::authorizationStatus(); }

void Manager::setDesiredAccuracy(double meters) { recordCall("desiredAccuracy " + std::to_string(int(meters))); }
void Manager::setDistanceFilter(double meters) { recordCall("distanceFilter " + std::to_string(int(meters))); }

void Manager::requestWhenInUseAuthorization() {
    recordCall("requestWhenInUseAuthorization");
    maybePrompt();
    catchUpLater(state_);
}

void Manager::requestAlwaysAuthorization() {
    recordCall("requestAlwaysAuthorization");
    maybePrompt();
    catchUpLater(state_);
}

void Manager::startUpdatingLocation() {
    recordCall("startUpdatingLocation");
    state_->updating = true;
    maybePrompt();
    std::weak_ptr<State> weak = state_;
    MainLoop::post([weak] {
        if (auto st = weak.lock()) {
            st->catchUp();
            if (st->updating) st->deliverPosition(*locationFile().read(), st->lastStatus, false);
        }
    });
}

void Manager::stopUpdatingLocation() {
    recordCall("stopUpdatingLocation");
    state_->updating = false;
}

void Manager::startMonitoringSignificantLocationChanges() {
    recordCall("startMonitoringSignificantLocationChanges");
    state_->monitoring = true;
    std::weak_ptr<State> weak = state_;
    MainLoop::post([weak] {
        if (auto st = weak.lock(); st && st->monitoring)
            st->deliverPosition(*locationFile().read(), location::authorizationStatus(), false);
    });
}

void Manager::stopMonitoringSignificantLocationChanges() {
    recordCall("stopMonitoringSignificantLocationChanges");
    state_->monitoring = false;
}

void Manager::requestLocation() {
    recordCall("requestLocation");
    state_->asked = true;
    std::weak_ptr<State> weak = state_;
    MainLoop::post([weak] {
        if (auto st = weak.lock(); st && st->asked)
            st->deliverPosition(*locationFile().read(), location::authorizationStatus(), true);
    });
}

bool Manager::updating() const { return state_->updating; }
bool Manager::monitoring() const { return state_->monitoring; }

std::vector<Placemark> forwardAnswer(const std::string& text) {
    const std::string wanted = lowered(text);
    const std::string head = lowered(wanted.substr(0, wanted.find(',')));
    std::vector<Placemark> out;
    if (head.empty()) return out;
    const auto places = locationFile().read();
    for (const auto& m : places->table) {
        const std::string name = lowered(m.name.value_or("")), town = lowered(m.locality.value_or(""));
        if (head == name || head == town) out.push_back(m);
    }
    return out;
}

std::optional<Placemark> reverseAnswer(Coordinate at) {
    std::optional<Placemark> best;
    double bestKm = kReverseReachKm;
    const auto places = locationFile().read();
    for (const auto& m : places->table) {
        if (!m.coordinate) continue;
        const double km = distanceKm(at, *m.coordinate);
        if (km <= bestKm) {
            bestKm = km;
            best = m;
        }
    }
    return best;
}

void geocodeAddress(const std::string& text, GeocodeAnswer done) {
    ++geocodes;
    auto found = forwardAnswer(text);
    MainLoop::postAfter(kGeocodeDelay, [done = std::move(done), found = std::move(found)]() mutable {
        if (found.empty()) done({}, std::string("No location was found for the address."));
        else done(std::move(found), std::nullopt);
    });
}

void reverseGeocode(Coordinate at, GeocodeAnswer done) {
    ++geocodes;
    auto found = reverseAnswer(at);
    MainLoop::postAfter(kGeocodeDelay, [done = std::move(done), found = std::move(found)]() mutable {
        if (!found) done({}, std::string("No place is known at that position."));
        else done({std::move(*found)}, std::nullopt);
    });
}

int geocodeCount() { return geocodes.load(); }

Overview overview() {
    const auto s = locationFile().read();
    Overview o;
    o.servicesEnabled = s->servicesEnabled;
    o.promptSilent = s->promptSilent;
    o.position = s->position;
    for (const auto& [client, status] : s->overrides) o.statusOverrides.emplace_back(client, status);
    o.calls = s->calls;
    return o;
}

bool setServicesEnabled(bool on) {
    return changeAndAnnounce([&](Store& s) {
        s.servicesEnabled = on;
        return true;
    });
}

bool setPosition(Coordinate at) {
    if (!(std::fabs(at.latitude) <= 90) || !(std::fabs(at.longitude) <= 180)) return false;
    return changeAndAnnounce([&](Store& s) {
        s.position = at;
        ++s.fixSeq;
        return true;
    });
}

bool failWith(int code) {
    return changeAndAnnounce([&](Store& s) {
        s.failCode = code;
        ++s.failSeq;
        return true;
    });
}

bool setPromptSilent(bool silent) {
    return locationFile().mutate([&](Store& s) {
        s.promptSilent = silent;
        return true;
    });
}

bool setStatusOverride(const std::string& client, const std::string& status) {
    if (status != "normal" && status != "restricted" && status != "when-in-use") return false;
    return changeAndAnnounce([&](Store& s) {
        if (status == "normal") s.overrides.erase(client);
        else s.overrides[client] = status;
        return true;
    });
}

void announceChange() {
    for (const auto& weak : liveManagers()) catchUpLater(weak);
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (center.isOpen()) (void)center.post(changedWire);
}

std::string statusName(int raw) {
    switch (raw) {
    case 0: return "notDetermined";
    case 1: return "restricted";
    case 2: return "denied";
    case 3: return "authorizedAlways";
    case 4: return "authorizedWhenInUse";
    default: return "unknown(" + std::to_string(raw) + ")";
    }
}

std::string lastProblem() { return locationFile().lastProblem(); }
void forgetCache() { locationFile().forget(); }

} // namespace platform::location
