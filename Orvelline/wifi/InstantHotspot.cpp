#include "Orvelline/wifi/InstantHotspot.hpp"

#include <algorithm>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "platform/intl/Regex.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {
namespace {

namespace hs = platform::wifi::hotspot;

constexpr const char* kEnableSelector = "enableHotspotForDevice:withCompletionHandler:";

std::optional<std::string> textOf(const std::optional<hs::Value>& v) {
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::nullopt;
}

std::optional<int> numberOf(const hs::Object& o, const char* key) {
    if (!o->respondsTo(key)) return std::nullopt;
    const auto v = o->valueForKey(key);
    if (!v || !std::holds_alternative<double>(*v)) return std::nullopt;
    return int(std::get<double>(*v));
}

} // namespace

void HotspotReceiver::session(const hs::Session*, const hs::Report& found) {
    Devices devices;
    if (const auto* byId = std::get_if<std::map<std::string, hs::Object>>(&found)) {
        devices = *byId;
    } else if (const auto* list = std::get_if<std::vector<hs::Object>>(&found)) {
        for (const auto& o : *list) {
            if (!o || !o->respondsTo("deviceIdentifier")) continue;
            if (auto id = textOf(o->valueForKey("deviceIdentifier"))) devices[*id] = o;
        }
    } else {
        return; // another shape: not trusted for anything
    }
    // The receiver may be gone by the time the main queue runs.
    platform::MainLoop::post([weak = weak_from_this(), devices = std::move(devices)] {
        if (const auto self = weak.lock(); self && self->onDevices) self->onDevices(devices);
    });
}

InstantHotspot& InstantHotspot::shared() {
    static const std::shared_ptr<InstantHotspot> instance = std::make_shared<InstantHotspot>();
    return *instance;
}

bool InstantHotspot::available() { return hs::classExists(); }

double InstantHotspot::recheckDelay(std::optional<double> sinceStart) {
    if (!sinceStart) return emptyHold;
    return std::max(emptyHold - *sinceStart, 0.05);
}

bool InstantHotspot::holdsEmpty(size_t newCount, size_t shownCount, std::optional<double> sinceStart) {
    return newCount == 0 && shownCount > 0 && sinceStart && *sinceStart < emptyHold;
}

std::optional<std::string> InstantHotspot::networkType(const std::string& description) {
    const auto m = platform::intl::regexFirst(description, "network type: ([^,>]+)");
    if (!m) return std::nullopt;
    std::string type = m->group(description, 0);
    for (size_t at; (at = type.find("network type: ")) != std::string::npos;) type.erase(at, 14);
    return type;
}

std::optional<InstantHotspot::Device> InstantHotspot::device(const std::string& id, const Object& object) {
    if (!object || !object->respondsTo("deviceName")) return std::nullopt;
    const auto name = textOf(object->valueForKey("deviceName"));
    if (!name) return std::nullopt;
    return Device{id, *name, numberOf(object, "batteryLife"), networkType(object->description()),
                  numberOf(object, "signalStrength")};
}

void InstantHotspot::start() {
    if (session || !available()) return;
    auto made = hs::makeSession();
    if (!made) return;
    ++sessionGen;
    recheckQueued = false;
    searchStarted = platform::Clock::wall();
    std::weak_ptr<InstantHotspot> weak = weak_from_this();
    receiver->onDevices = [weak](const HotspotReceiver::Devices& report) {
        if (auto self = weak.lock()) self->take(report);
    };
    if (!made->respondsTo("setDelegate:") || !made->respondsTo("startBrowsing")) return;
    std::weak_ptr<HotspotReceiver> receiverRef = receiver;
    const hs::Session* raw = made.get();
    made->setDelegate([receiverRef, raw](const hs::Report& report) {
        if (auto r = receiverRef.lock()) r->session(raw, report);
    });
    made->startBrowsing();
    session = std::move(made);
}

void InstantHotspot::stop() {
    if (!session) return;
    if (session->respondsTo("stopBrowsing")) session->stopBrowsing();
    session.reset();
    ++sessionGen;
    recheckQueued = false;
}

void InstantHotspot::take(const std::map<std::string, Object>& report) {
    if (latestList != report) latestList = report;
    std::optional<double> since;
    if (searchStarted) since = platform::Clock::wall() - *searchStarted;
    if (holdsEmpty(report.size(), devices.size(), since)) {
        if (!recheckQueued) {
            recheckQueued = true;
            const int gen = sessionGen;
            std::weak_ptr<InstantHotspot> weak = weak_from_this();
            platform::MainLoop::postAfter(recheckDelay(since), [weak, gen] {
                const auto self = weak.lock();
                if (!self || self->sessionGen != gen) return;
                self->recheckQueued = false;
                if (self->session) self->take(self->latestList);
            });
        }
        return;
    }
    // Device objects never change once made: the same objects under the
    // same ids make the same sorted list, so it is not read and collated again.
    if (report != listedFrom_) {
        std::vector<Device> list;
        for (const auto& [id, object] : report)
            if (auto d = device(id, object)) list.push_back(std::move(*d));
        std::stable_sort(list.begin(), list.end(), [](const Device& a, const Device& b) {
            return platform::intl::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        listedFrom_ = report;
        listed_ = std::move(list);
    }
    if (objects != report) objects = report;
    if (listed_ == devices) return;
    std::vector<Device> list = listed_;
    EventLog::record("wifi.hotspots",
                     std::to_string(devices.size()) + " -> " + std::to_string(list.size()) + " phones",
                     PanelPresenter::timingLogPath());
    devices = std::move(list);
    if (onChange) onChange();
}

void InstantHotspot::enable(const std::string& id,
                            std::function<void(std::optional<std::string>, std::optional<std::string>)> done) {
    const auto object = objects.find(id);
    if (!session || object == objects.end() || !session->respondsTo(kEnableSelector)) {
        done(std::nullopt, std::nullopt);
        return;
    }
    session->enableHotspot(object->second, [done = std::move(done)](std::optional<hs::Value> name,
                                                                    std::optional<hs::Value> password) {
        platform::MainLoop::post([done, name = textOf(name), password = textOf(password)] { done(name, password); });
    });
}

} // namespace orv
