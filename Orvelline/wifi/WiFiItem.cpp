#include "Orvelline/wifi/WiFiItem.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/verbs/PictureFile.hpp"
#include "Orvelline/wifi/AppleWiFiIcon.hpp"
#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "Orvelline/wifi/WiFiLook.hpp"
#include "Orvelline/wifi/WiFiPanelShot.hpp"
#include "Orvelline/wifi/WiFiPanelView.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiSections.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {

using platform::Clock;
using platform::MainLoop;
using platform::ui::StatusBar;

namespace {

std::weak_ptr<WiFiItem>& wifiCurrent() {
    static std::weak_ptr<WiFiItem> current;
    return current;
}

bool wiredKind(const std::optional<InternetRoute>& route) { return route && route->isCable(); }

bool storedBool(const char* key) {
    const auto v = platform::Defaults::standard().get(key);
    return v && v->isBool() && v->asBool().value_or(false);
}

const char* accessName(CurrentLocation::Access a) {
    switch (a) {
    case CurrentLocation::Access::notAsked: return "notAsked";
    case CurrentLocation::Access::allowed: return "allowed";
    case CurrentLocation::Access::denied: return "denied";
    case CurrentLocation::Access::systemOff: return "systemOff";
    }
    return "notAsked";
}

} // namespace

bool WiFiItem::isHotspotAddress(std::string_view ipv4) {
    return ipv4.starts_with("172.20.10.") || ipv4.starts_with("192.0.0.");
}

bool WiFiItem::networksetupFailed(std::string_view output) {
    const std::string lower = platform::intl::asciiLower(output);
    return lower.find("failed") != std::string::npos || lower.find("error") != std::string::npos ||
           lower.find("could not") != std::string::npos;
}

std::string WiFiItem::reason(int code) {
    switch (code) {
    case -3924:
    case -3925: return "Wrong password?";
    case -3931: return "Timed out";
    case -3905: return "Out of range";
    default: return "Couldn't join";
    }
}

bool WiFiItem::onIPhoneHotspot() {
    const auto wifi = platform::wifi::defaultInterface();
    const std::string name = wifi && !wifi->name.empty() ? wifi->name : "en0";
    const auto list = platform::network::addressList();
    if (!list) return false;
    for (const auto& entry : *list)
        if (entry.name == name && entry.family == "inet" && isHotspotAddress(entry.address)) return true;
    return false;
}

std::shared_ptr<WiFiItem> WiFiItem::make() {
    std::shared_ptr<WiFiItem> item(new WiFiItem());
    wifiCurrent() = item;
    return item;
}

std::shared_ptr<WiFiItem> WiFiItem::current() { return wifiCurrent().lock(); }

WiFiItem::WiFiItem() = default;

WiFiItem::~WiFiItem() {
    if (timer_) MainLoop::cancel(timer_);
    if (speedTimer_) MainLoop::cancel(speedTimer_);
    if (peerObserver_) platform::NotificationCenter::defaultCenter().removeObserver(peerObserver_);
    if (item_) StatusBar::system().removeStatusItem(item_);
}

bool WiFiItem::isEnabled() { return storedBool(enabledKey); }

void WiFiItem::sync() {
    platform::assertMain("WiFiItem::sync");
    if (!isEnabled()) {
        const bool had = item_ != nullptr;
        stopItem();
        if (had || !isEnabled()) AppleWiFiIcon::restoreIfOurs();
        return;
    }
    if (!item_) {
        item_ = OwnStatusItem::make(autosaveName, weak_from_this());
        // The fan's square holds the seat until the first reading is drawn.
        OwnStatusItem::holdPlace(*item_, platform::ui::StatusItem::squareContent);
        AppleWiFiIcon::yieldToOurs();
    }
    drawnCable_.reset(); // a settings change may have come with an unchanged reading
    start();
}

void WiFiItem::start() {
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    const auto update = [weak] {
        if (auto self = weak.lock()) self->rebuildPanel(false);
    };
    WiFiScanner::shared().onChange = update;
    InstantHotspot::shared().onChange = update;
    if (!peerObserver_) {
        peerObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            RoutePeer::changed, platform::Delivery::MainQueue, [weak](const platform::Notification&) {
                auto self = weak.lock();
                if (!self) return;
                self->refresh();
                self->rebuildPanel(true);
            });
    }
    refresh();
    if (timer_) MainLoop::cancel(timer_);
    timer_ = MainLoop::repeating(
        refreshInterval,
        [weak] {
            if (auto self = weak.lock()) self->tick();
        },
        platform::TimerModes::Common);
}

void WiFiItem::stopItem() {
    if (timer_) MainLoop::cancel(timer_);
    timer_ = 0;
    stopSpeed();
    InstantHotspot::shared().stop();
    if (item_) StatusBar::system().removeStatusItem(item_);
    item_.reset();
    snapshot_ = {};
}

void WiFiItem::refresh() {
    if (reading_) return;
    reading_ = true;
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::UserInitiated, [weak, read = reader] {
        const WiFiSnapshot reading = read();
        MainLoop::post([weak, reading] {
            auto self = weak.lock();
            if (!self) return;
            self->reading_ = false;
            self->land(reading);
        });
    });
}

void WiFiItem::tick() {
    refresh();
    if (++ticks_ % iconCheckEvery == 0) AppleWiFiIcon::keepHiddenIfOurs();
    auto shown = panel_.lock();
    const bool onScreen = shown && shown->window() && shown->window()->isVisible();
    auto& hotspot = InstantHotspot::shared();
    if (!onScreen && joinsInFlight.empty() && hotspot.session) hotspot.stop();

    const size_t before = joining.size() + failed.size();
    const double now = Clock::wall();
    std::erase_if(joining, [&](const auto& entry) {
        const double life = joinsInFlight.contains(entry.first) ? joinInFlightShownFor : joinShownFor;
        return now - entry.second >= life;
    });
    std::erase_if(joinsInFlight, [&](const std::string& key) { return !joining.contains(key); });
    std::erase_if(failed, [&](const auto& entry) { return now - entry.second.at >= failedShownFor; });
    if (joining.size() + failed.size() != before) rebuildPanel(false);
}

void WiFiItem::land(const WiFiSnapshot& r) {
    if (r.ssid) {
        joining.erase(*r.ssid);
        const std::string name = WiFiSections::norm(*r.ssid);
        for (const auto& d : InstantHotspot::shared().devices)
            if (WiFiSections::norm(d.name) == name) joining.erase("hs:" + d.id);
    }
    const bool speedBefore = speedTimer_ != 0;
    syncSpeed(r);
    const auto cableBefore = cableRate_;
    measureCable(r.route);
    if (r.route && r.route->kind == InternetRoute::Kind::thunderbolt)
        RoutePeer::shared().askIfDue(r.route->gateway, false, true);
    const bool unchanged = r == snapshot_ && item_ && item_->button()->image() && (speedTimer_ != 0) == speedBefore &&
                           drawnCable_ == CableIcons::current();
    if (unchanged && cableRate_ == cableBefore) return;
    if (!unchanged) {
        snapshot_ = r;
        draw();
        if (item_) item_->button()->setToolTip(WiFiLook::accessibilityText(r));
    }
    rebuildPanel(false);
}

void WiFiItem::syncSpeed(const WiFiSnapshot& r) {
    // Off, or not joined, shows nothing whatever the rest says: the address
    // list and the other switches are read only when they can decide.
    const WiFiSpeedMode mode = r.associated() ? WiFiSpeed::mode() : WiFiSpeedMode::off;
    bool shows = false;
    if (mode != WiFiSpeedMode::off) {
        bool onHotspot = false;
        if (r.ssid) {
            const std::string name = WiFiSections::norm(*r.ssid);
            for (const auto& d : InstantHotspot::shared().devices)
                onHotspot = onHotspot || WiFiSections::norm(d.name) == name;
        }
        if (!onHotspot) onHotspot = onIPhoneHotspot();
        shows = WiFiSpeed::shows(mode, r.ssid, true, WiFiSpeed::networks(), onHotspot,
                                 storedBool(WiFiSpeed::onHotspotKey));
    }
    if (shows && r.interfaceName) {
        if (speedTimer_) return;
        speedPrev_.reset();
        rates_.reset();
        if (const auto counters = WiFiSpeed::counters(*r.interfaceName))
            speedPrev_ = Sample{*r.interfaceName, counters->first, counters->second, Clock::wall()};
        std::weak_ptr<WiFiItem> weak = weak_from_this();
        speedTimer_ = MainLoop::repeating(
            speedInterval,
            [weak] {
                if (auto self = weak.lock()) self->speedTick();
            },
            platform::TimerModes::Common);
    } else if (speedTimer_) {
        stopSpeed();
    }
}

void WiFiItem::stopSpeed() {
    if (speedTimer_) MainLoop::cancel(speedTimer_);
    speedTimer_ = 0;
    speedPrev_.reset();
    rates_.reset();
}

void WiFiItem::speedTick() {
    std::string interface;
    if (wiredKind(snapshot_.route)) interface = snapshot_.route->bsd;
    else if (snapshot_.interfaceName) interface = *snapshot_.interfaceName;
    else if (speedPrev_) interface = speedPrev_->interface;
    if (interface.empty()) return;
    const auto counters = WiFiSpeed::counters(interface);
    if (!counters) return;
    const double now = Clock::wall();
    if (speedPrev_ && speedPrev_->interface == interface) {
        const double dt = now - speedPrev_->at;
        if (dt > 0.2 && dt < 5) {
            const auto limit = uint64_t(dt * double(WiFiSpeed::maxPlausibleBytesPerSecond));
            rates_ = {double(WiFiSpeed::delta(counters->first, speedPrev_->rx, limit)) / dt,
                      double(WiFiSpeed::delta(counters->second, speedPrev_->tx, limit)) / dt};
        }
    }
    speedPrev_ = Sample{interface, counters->first, counters->second, now};
    draw();
}

void WiFiItem::measureCable(const std::optional<InternetRoute>& route) {
    const auto stats = wiredKind(route) ? InternetRoute::linkStats(route->bsd) : std::nullopt;
    if (!stats) {
        cablePrev_.reset();
        cableRate_.reset();
        return;
    }
    const double now = Clock::wall();
    if (cablePrev_ && cablePrev_->interface == route->bsd) {
        const double dt = now - cablePrev_->at;
        if (dt > 0.5 && dt < 30 && stats->rx >= cablePrev_->rx && stats->tx >= cablePrev_->tx)
            cableRate_ = CableRate{double(stats->rx - cablePrev_->rx) / dt, double(stats->tx - cablePrev_->tx) / dt};
    } else {
        cableRate_.reset();
    }
    cablePrev_ = Sample{route->bsd, stats->rx, stats->tx, now};
}

void WiFiItem::draw() {
    if (!item_) return;
    ++draws;
    std::optional<std::pair<double, double>> shown;
    if (speedTimer_) shown = rates_.value_or(std::pair{0.0, 0.0});
    drawnCable_ = CableIcons::current();
    const auto image = WiFiLook::image(snapshot_, shown);
    item_->button()->setImage(image);
    item_->setVisible(image.has_value());
}

std::optional<BandAdvice> WiFiItem::currentAdvice() {
    if (!snapshot_.associated()) {
        adviceShowing = false;
        return std::nullopt;
    }
    auto advice = BandAdvice::pick(snapshot_.ssid, snapshot_.bandRaw, snapshot_.rssi, WiFiScanner::shared().networks,
                                   adviceShowing);
    adviceShowing = advice.has_value();
    return advice;
}

std::set<std::string> WiFiItem::appleDeviceNames(const std::optional<platform::ValueDict>& payload) {
    std::set<std::string> names;
    if (!payload) return names;
    for (const char* key : {"device_connected", "device_not_connected"}) {
        const auto found = payload->find(key);
        const platform::ValueArray* list = found != payload->end() ? found->second.asArray() : nullptr;
        if (!list) continue;
        for (const platform::Value& entry : *list) {
            const platform::ValueDict* devices = entry.asDictionary();
            if (!devices) continue;
            for (const auto& [name, details] : *devices) {
                const platform::ValueDict* d = details.asDictionary();
                if (!d || !d->contains("device_minorType")) names.insert(name);
            }
        }
    }
    return names;
}

std::set<std::string> WiFiItem::appleDeviceNames() const {
    const auto last = BatteryService::lastBluetoothPayload();
    return appleDeviceNames(last ? std::optional(last->payload) : std::nullopt);
}

WiFiPanelModel WiFiItem::model() {
    WiFiPanelModel m;
    m.snapshot = snapshot_;
    m.location = CurrentLocation::shared().access();
    m.locationAsked = m.location == CurrentLocation::Access::notAsked && CurrentLocation::shared().awaitingAnswer();
    const auto& hotspot = InstantHotspot::shared();
    m.instant = hotspot.devices;
    std::set<std::string> phones;
    for (const auto& d : hotspot.devices) phones.insert(d.name);
    const auto& scanner = WiFiScanner::shared();
    auto groups = WiFiSections::group(scanner.networks, snapshot_.ssid, appleDeviceNames(), phones);
    m.hotspots = std::move(groups.hotspots);
    m.known = std::move(groups.known);
    m.other = std::move(groups.other);
    m.scanning = scanner.scanning;
    m.namesWithheld = scanner.namesWithheld;
    for (const auto& [key, at] : joining) m.joining.insert(key);
    for (const auto& [key, f] : failed) m.failed[key] = f.text;
    m.askingPassword = askingPassword;
    m.showAllOther = showAllOther;
    m.switchingBand = switchingBand;
    m.cableRate = cableRate_;
    m.advice = bandAsking ? bandAsking : currentAdvice();
    if (bandAsking) m.bandPassword = bandAsking->ssid;
    m.peerDenied = snapshot_.route && snapshot_.route->kind == InternetRoute::Kind::thunderbolt &&
                   RoutePeer::shared().localNetworkDenied();
    return m;
}

void WiFiItem::rebuildPanel(bool force) {
    auto shown = panel_.lock();
    if (!shown || !shown->window()) return;
    if ((askingPassword || bandAsking) && !force && shown->isTyping()) return;
    if (shown->update(model())) PanelPresenter::shared().resizeToFit(*shown);
}

void WiFiItem::clicked() {
    platform::assertMain("WiFiItem::clicked");
    if (snapshot_.route && snapshot_.route->kind == InternetRoute::Kind::thunderbolt)
        RoutePeer::shared().askIfDue(snapshot_.route->gateway, true, true);
    askingPassword.reset();
    bandAsking.reset();
    showAllOther = false;
    auto& scanner = WiFiScanner::shared();
    scanner.loadCached();
    scanner.scan();
    auto view = std::make_shared<WiFiPanelView>(model(), Panel::width, actions());
    panel_ = view;
    PanelPresenter::shared().present(view, item_ ? item_->button() : nullptr);
    InstantHotspot::shared().start();
    Stats::record("wifi.panel");
}

WiFiPanelActions WiFiItem::actions() {
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    WiFiPanelActions a;
    a.target = weak;
    addJoinActions(a);
    a.settingsAction = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<WiFiItem*>(target.get())->openSettings();
    };
    a.onCancelPassword = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->askingPassword.reset();
        self->bandAsking.reset();
        self->rebuildPanel(true);
    };
    a.onMore = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->showAllOther = !self->showAllOther;
        self->rebuildPanel(false);
    };
    a.onOther = [weak] {
        if (auto self = weak.lock()) self->openSettings();
    };
    a.onOpenOstrivane = [weak] {
        if (auto self = weak.lock()) self->openOstrivane();
    };
    a.onOpenLocalNetwork = [weak] {
        if (weak.lock()) openLocalNetworkSettings();
    };
    return a;
}

void WiFiItem::openSettings() { platform::ui::feedback::openURL(settingsURL); }

void WiFiItem::openOstrivane() {
    const auto path = platform::ui::Workspace::urlForApplication(Ostrivane::bundleID);
    if (!path) return;
    EventLog::record("wifi.ostrivane", "opened from the Wi-Fi panel (hotspot without Ostrivane)");
    if (!platform::ui::Workspace::openApplication(*path))
        EventLog::record("wifi.ostrivane", "open failed: the application could not be started");
}

void WiFiItem::openLocalNetworkSettings() {
    if (!platform::ui::feedback::openURL(localNetworkURL)) return;
    EventLog::record("wifi.peer", "opened Local Network settings from the Cable section");
}

platform::ValueDict WiFiItem::heroReading() {
    using platform::Value;
    const WiFiSnapshot& s = snapshot_;
    const auto location = CurrentLocation::shared().access();
    const auto hero = WiFiPanelView::hero(s);
    const auto& route = s.route;
    const bool wired = wiredKind(route);
    const CableIcon cable = CableIcons::current();
    platform::ValueDict r;
    r["title"] = Value(hero.title);
    r["sub"] = Value(hero.sub);
    r["door"] = Value(WiFiPanelView::nameDoor(s, location).value_or(""));
    r["named"] = Value(s.ssid.has_value());
    r["location"] = Value(std::string(accessName(location)));
    r["speedMode"] = Value(WiFiSpeedModes::rawValue(WiFiSpeed::mode()));
    r["speedShown"] = Value(speedTimer_ != 0);
    r["standard"] = Value(s.generation().value_or(""));
    r["band"] = Value(s.bandDetail().value_or(""));
    r["width"] = Value(s.width().value_or(""));
    r["internet"] = Value(s.internetLabel().value_or(""));
    r["routeInterface"] = Value(route ? route->bsd : std::string());
    r["icon"] = Value(WiFiLook::symbolName(s, cable));
    r["cableIcon"] = Value(CableIcons::rawValue(cable));
    r["cable"] = Value(wired ? (route->display.empty() ? route->bsd : route->display) : std::string());
    r["reaches"] = Value(route ? route->reaches().value_or("") : std::string());
    const auto path = CablePaths::of(route);
    r["path"] = Value(path ? CablePaths::rawValue(*path) : std::string());
    r["peerDenied"] = Value(RoutePeer::shared().localNetworkDenied());
    r["linkSpeed"] = Value(route && route->linkMbps > 0 ? WiFiSnapshot::linkRate(route->linkMbps) : "");
    r["liveSpeed"] = Value(wired ? InternetRoute::rateText(cableRate_) : std::string());
    r["ostrivane"] = Value(std::string(s.ostrivaneUp          ? "up"
                                       : s.ostrivaneMissing() ? "missing"
                                       : s.ostrivaneInstalled ? "idle"
                                                              : "not installed"));
    const auto advice = currentAdvice();
    r["advice"] = Value(advice ? advice->title() + ": " + advice->detail() : std::string());
    if (speedTimer_) {
        const auto [down, up] = rates_.value_or(std::pair{0.0, 0.0});
        const auto texts = WiFiSpeed::ratePair(down, up);
        r["down"] = Value(texts.first);
        r["up"] = Value(texts.second);
    }
    if (item_ && item_->button()->image())
        r["itemWidth"] = Value(int64_t(item_->button()->image()->size().width));
    return r;
}

bool WiFiItem::writeItemImage(const std::string& path) {
    if (!item_ || !item_->button()->image()) return false;
    const auto png = WiFiPanelShot::png(*item_->button()->image(), imageScale);
    return png && !PictureFile::write(path, *png);
}

} // namespace orv
