// The Wi-Fi item's actions that change what the Mac is joined to: a
// network from the dropdown, a phone's hotspot, Wi-Fi power, the Location
// request that lets names show, and the move to a stronger band with its
// remote verb. The slow steps (associations, scans, the system join tool,
// power cycles and the waits between them) run on global queues and get
// copies of what they need; every field of the item changes on the main
// thread. Passwords travel only into the association and the keychain:
// never into a text, a log line or a reply.
#include <cmath>
#include <future>
#include <set>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiPasswords.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/Task.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/ui/Application.hpp"

namespace orv {

using platform::Clock;
using platform::MainLoop;
using platform::Value;
using platform::ValueDict;
namespace wifi = platform::wifi;

namespace {

constexpr int wokenAttempts = 8;
constexpr double wokenPause = 2;
constexpr size_t longestHotspotText = 28;
constexpr double hotspotRereads[] = {0.5, 2, 6};
constexpr double settleAfterAssociation = 3;
constexpr double offBeforeOn = 1.5;
constexpr int powerTries = 4;
constexpr int associationChecks = 30;
constexpr double associationCheckPause = 0.5;
constexpr double scanFreshFor = 60;
constexpr int scanChecks = 40;
constexpr double scanCheckPause = 0.5;

constexpr const char* busySwitch = "a band switch is already under way; nothing changed";

bool wrongPassword(int code) { return code == -3924 || code == -3925; }

int bandOf(const std::optional<wifi::Interface>& w) { return w && w->channel ? w->channel->band : 0; }

long long millisSince(double start) { return std::llround((Clock::uptime() - start) * 1000); }

void activateApp() { platform::ui::Application::shared().activate(true); }

// The link as the app sees it now: on, and joined to a band.
bool associated(const std::optional<wifi::Interface>& w) { return w && w->rssi < 0 && bandOf(w) > 0; }

} // namespace

std::string WiFiItem::bandName(int band) {
    switch (band) {
    case 1: return "2.4 GHz";
    case 2: return "5 GHz";
    case 3: return "6 GHz";
    default: return "?";
    }
}

std::string WiFiItem::nowBand(int band) { return band >= 1 && band <= 3 ? bandName(band) : "none"; }
std::string WiFiItem::sawNoBand(int band) { return band >= 1 && band <= 3 ? bandName(band) : "such"; }

// ---- a network -----------------------------------------------------------------

void WiFiItem::join(const WiFiNetwork& network, const std::optional<std::string>& password) {
    platform::assertMain("WiFiItem::join");
    if (!joining.empty() || joinRunning) return;
    if (network.enterprise) {
        openSettings();
        return;
    }
    const std::string name = network.ssid;
    if (network.secure && !network.known && !password) {
        askingPassword = name;
        rebuildPanel(true);
        activateApp();
        return;
    }
    askingPassword.reset();
    failed.erase(name);
    joining[name] = Clock::wall();
    joinRunning = true;
    rebuildPanel(true);
    Stats::record("wifi.join");
    const auto object = WiFiScanner::shared().object(name);
    const auto iface = wifi::defaultInterface();
    platform::dispatchGlobal(platform::QoS::UserInitiated, [network, password, object, iface] {
        bool ok = false;
        std::string reason = "Couldn't join";
        if (iface && object) {
            if (const auto error = wifi::associate(*object, password)) {
                reason = WiFiItem::reason(error->code);
            } else {
                ok = true;
                if (password && network.secure) (void)WiFiPasswords::save(network.ssid, *password);
            }
        }
        if (iface && !ok && network.known && !password) ok = networksetupJoin(iface->name, network.ssid);
        // The Mac saved the network it joined; the list says so before its next scan.
        std::optional<std::set<std::string>> known;
        if (ok) known = WiFiScanner::knownSSIDs();
        MainLoop::post([network, typed = password.has_value(), ok, reason, known = std::move(known)] {
            const auto self = WiFiItem::current();
            if (!self) return;
            self->joining.erase(network.ssid);
            self->joinRunning = false;
            if (known) WiFiScanner::shared().takeKnown(*known);
            if (!ok) {
                // A typed password reads as wrong only when the network said
                // so; the row opens again either way.
                std::string text = reason;
                if (network.secure && !typed && network.known) text = "Needs its password";
                if (network.secure && (typed || network.known)) self->askingPassword = network.ssid;
                self->failed[network.ssid] = {Clock::wall(), text};
                EventLog::record("wifi.join", "did not join (" + reason + ")");
            }
            self->refresh();
            self->rebuildPanel(true);
        });
    });
}

bool WiFiItem::networksetupJoin(const std::string& interface, const std::string& ssid) {
    // An argument list, never a shell: the name is whatever the access point chose.
    platform::SpawnOptions options;
    options.executable = networksetupPath;
    options.arguments = {"-setairportnetwork", interface, ssid};
    options.out = platform::Stream::Pipe;
    options.err = platform::Stream::Merged;
    const auto child = std::make_shared<platform::ChildProcess>(options);
    if (!child->started()) return false;
    auto ended = std::make_shared<std::promise<platform::ExitStatus>>();
    auto status = ended->get_future();
    // The watchdog alone waits on the child; this thread reads its output.
    platform::dispatchGlobal(platform::QoS::Default, [child, ended] {
        const auto exited = child->wait(networksetupWatchdog);
        ended->set_value(exited ? *exited : child->terminate({}));
    });
    child->waitForOutput();
    if (!status.get().succeeded()) return false;
    return !networksetupFailed(child->stdoutText());
}

// ---- a phone's hotspot -----------------------------------------------------------

void WiFiItem::joinHotspot(const InstantHotspot::Device& device) {
    platform::assertMain("WiFiItem::joinHotspot");
    const std::string key = "hs:" + device.id;
    if (!joining.empty() || !joinsInFlight.empty() || joinRunning) return;
    const double mark = Clock::wall();
    joining[key] = mark;
    joinsInFlight.insert(key);
    rebuildPanel(false);
    Stats::record("wifi.hotspot");
    const double started = Clock::uptime();
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    const std::string phone = device.name;
    InstantHotspot::shared().enable(device.id, [weak, key, mark, phone, started](std::optional<std::string> ssid,
                                                                                  std::optional<std::string> password) {
        const auto self = weak.lock();
        if (!self) return;
        const std::string ms = std::to_string(millisSince(started));
        if (!self->item_) {
            self->joinsInFlight.erase(key);
            EventLog::record("wifi.hotspot", phone + " answered after the Wi-Fi item stopped (" + ms + " ms); not joining");
            return;
        }
        const auto own = self->joining.find(key);
        if (own == self->joining.end() || own->second != mark) {
            if (own == self->joining.end()) self->joinsInFlight.erase(key);
            EventLog::record("wifi.hotspot", phone + " answered after the 90 s backstop (" + ms + " ms); not joining");
            return;
        }
        if (!ssid || ssid->empty()) {
            EventLog::record("wifi.hotspot", phone + " gave no network details (" + ms + " ms)");
            self->hotspotFailed(key, "Couldn't connect");
            return;
        }
        EventLog::record("wifi.hotspot", phone + " turned its hotspot on (" + ms + " ms); joining");
        platform::dispatchGlobal(platform::QoS::UserInitiated, [weak, key, phone, started, ssid = *ssid, password,
                                                                iface = wifi::defaultInterface()] {
            const Joined joined = joinWoken(iface, ssid, password);
            MainLoop::post([weak, key, phone, started, joined] {
                const auto self = weak.lock();
                if (!self) return;
                EventLog::record("wifi.hotspot", phone + ": " + (joined.ok ? "joined" : "join FAILED") + " in " +
                                                     std::to_string(millisSince(started)) + " ms (" + joined.how + ")");
                self->joinsInFlight.erase(key);
                if (!joined.ok) {
                    self->hotspotFailed(key, joined.how);
                    return;
                }
                self->joining.erase(key);
                for (const double after : hotspotRereads)
                    MainLoop::postAfter(after, [weak] {
                        if (const auto item = weak.lock()) item->refresh(); // skipped while a read runs
                    });
                self->rebuildPanel(false);
            });
        });
    });
}

void WiFiItem::hotspotFailed(const std::string& key, const std::string& text) {
    joining.erase(key);
    joinsInFlight.erase(key);
    failed[key] = {Clock::wall(), text.size() <= longestHotspotText ? text : "Couldn't connect"};
    refresh();
    rebuildPanel(false);
}

WiFiItem::Joined WiFiItem::joinWoken(const std::optional<wifi::Interface>& iface, const std::string& ssid,
                                     const std::optional<std::string>& password) {
    if (!iface) return {false, "No Wi-Fi interface"};
    std::string how = "not seen";
    for (int attempt = 1; attempt <= wokenAttempts; ++attempt) {
        if (const auto found = wifi::scanForNetworks(ssid); found && !found->empty()) {
            const wifi::ScannedNetwork* best = &found->front();
            for (const auto& n : *found)
                if (n.rssi > best->rssi) best = &n;
            const auto error = wifi::associate(*best, password);
            if (!error) return {true, "attempt " + std::to_string(attempt)};
            how = reason(error->code);
        }
        if (attempt < wokenAttempts) platform::sleepThread(wokenPause);
    }
    return {false, how == "not seen" ? "Hotspot not found" : how};
}

// ---- the name and the power ---------------------------------------------------------

void WiFiItem::showName() {
    platform::assertMain("WiFiItem::showName");
    CurrentLocation::assessGatekeeper();
    auto& location = CurrentLocation::shared();
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    location.observe("wifi", [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->rebuildPanel(false); // the waiting note comes and goes with no new reading
        self->refresh();
        WiFiScanner::shared().scan();
    });
    // One request: the system's prompt is up until the person answers it
    // (the dropdown says so meanwhile). A refusal can only be undone in the
    // settings.
    if (location.access() == CurrentLocation::Access::notAsked) location.requestOnce();
    else location.openSettings();
    Stats::record("wifi.showName");
}

ValueDict WiFiItem::remoteShowName() {
    ValueDict reading = heroReading();
    const bool ask = CurrentLocation::shared().access() == CurrentLocation::Access::notAsked && !snapshot_.ssid;
    if (ask) showName();
    reading["asked"] = Value(ask);
    return reading;
}

void WiFiItem::togglePower() {
    platform::assertMain("WiFiItem::togglePower");
    if (!wifi::defaultInterface()) return;
    if (const auto error = wifi::switchPower(!snapshot_.powerOn))
        EventLog::record("wifi.power", "refused: " + error->description);
    Stats::record("wifi.power");
    refresh();
}

// ---- band switches --------------------------------------------------------------------

void WiFiItem::switchBand(BandAdvice advice, bool cycle, const std::optional<std::string>& password,
                          SwitchDone done) {
    platform::assertMain("WiFiItem::switchBand");
    if (switchingBand) return;
    switchingBand = true;
    bandAsking.reset();
    failed.erase("band:" + advice.ssid);
    rebuildPanel(true);
    const auto object = WiFiScanner::shared().object(advice.ssid, advice.band);
    EventLog::record("wifi.band", "switch from " + std::to_string(advice.fromBand) + " at " +
                                      std::to_string(advice.fromRSSI) + " dBm toward " + std::to_string(advice.band) +
                                      " at " + std::to_string(advice.rssi) + " dBm");
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::UserInitiated, [weak, advice, cycle, password, object, read = reader,
                                                            done = std::move(done)] {
        const auto iface = wifi::defaultInterface();
        const bool typed = password.has_value();
        const std::optional<std::string> used = typed ? password : WiFiPasswords::read(advice.ssid);
        std::string how = typed ? "join with the typed password" : used ? "join with the kept password" : "join";
        bool wrong = false;
        if (object && iface) {
            if (const auto error = wifi::associate(*object, used)) {
                how += " refused (" + error->description + ")";
                wrong = used && wrongPassword(error->code);
                if (wrong && !typed) (void)WiFiPasswords::remove(advice.ssid);
            } else if (typed) {
                (void)WiFiPasswords::save(advice.ssid, *password);
            }
            platform::sleepThread(settleAfterAssociation);
        }
        if (cycle && !wrong && iface && bandOf(wifi::defaultInterface()) != advice.band) {
            how += ", then Wi-Fi off and on";
            (void)wifi::switchPower(false);
            platform::sleepThread(offBeforeOn);
            for (int k = 0; k < powerTries; ++k) {
                const auto now = wifi::defaultInterface();
                if (now && now->powerOn) break;
                (void)wifi::switchPower(true);
                platform::sleepThread(k == 0 ? 0.5 : 2);
            }
            const auto after = wifi::defaultInterface();
            if (!after || !after->powerOn) how += ", and Wi-Fi did NOT come back on";
            for (int k = 0; k < associationChecks && !associated(wifi::defaultInterface()); ++k)
                platform::sleepThread(associationCheckPause);
        }
        const int band = bandOf(wifi::defaultInterface());
        const WiFiSnapshot reading = read();
        MainLoop::post([weak, advice, how, wrong, band, reading, done] {
            const auto self = weak.lock();
            if (!self) return;
            EventLog::record("wifi.band", how + ": now on band " + std::to_string(band));
            self->switchingBand = false;
            self->adviceShowing = false;
            if (wrong) {
                self->failed["band:" + advice.ssid] = {Clock::wall(), "Wrong password?"};
                self->bandAsking = advice;
            }
            self->land(reading);
            if (wrong) self->rebuildPanel(true); // the password row opens even on an unchanged reading
            if (done) done(how, band);
            WiFiScanner::shared().scan();
        });
    });
}

namespace {

ValueDict refusal(ValueDict reply, const std::string& reason, bool landed) {
    reply["attempted"] = Value(false);
    reply["landed"] = Value(landed);
    reply["reason"] = Value(reason);
    return reply;
}

// The switch's reply so far: the hero reading and whether a password is kept.
ValueDict startReply(WiFiItem& item) {
    ValueDict reply = item.heroReading();
    const auto& ssid = item.snapshot().ssid;
    reply["passwordKept"] = Value(ssid.has_value() && WiFiPasswords::has(*ssid));
    return reply;
}

platform::Task remoteSwitch(std::weak_ptr<WiFiItem> weak, std::optional<int64_t> target, WiFiItem::RemoteReply reply) {
    const auto gone = [&reply] {
        reply(ValueDict{{"error", Value("the Wi-Fi item is not on the bar on this Mac")}});
    };
    if (const auto self = weak.lock(); self && self->switchingBand) {
        reply(refusal(startReply(*self), busySwitch, false));
        co_return;
    }
    auto& scanner = WiFiScanner::shared();
    if (!scanner.lastScan || Clock::wall() - *scanner.lastScan > scanFreshFor) {
        scanner.scan();
        for (int k = 0; k < scanChecks && scanner.scanning; ++k) co_await platform::sleep(scanCheckPause);
    }
    const auto self = weak.lock();
    if (!self) {
        gone();
        co_return;
    }
    self->land(self->reader());
    ValueDict start = startReply(*self);
    if (self->switchingBand) {
        reply(refusal(std::move(start), busySwitch, false));
        co_return;
    }
    const WiFiSnapshot s = self->snapshot();
    std::optional<BandAdvice> advice;
    bool cycle = true;
    if (!target) {
        advice = self->currentAdvice();
        if (!advice) {
            reply(refusal(std::move(start), "no stronger band or access point of this network in the last scan", false));
            co_return;
        }
    } else {
        const int t = int(*target);
        if (!s.ssid || !s.powerOn || s.rssi >= 0) {
            reply(refusal(std::move(start), "not on a named Wi-Fi network", false));
            co_return;
        }
        if (t == s.bandRaw) {
            reply(refusal(std::move(start), "already on that band", true));
            co_return;
        }
        const WiFiNetwork* best = nullptr;
        for (const auto& n : scanner.networks)
            if (n.ssid == *s.ssid && n.bandRaw == t && (!best || n.rssi > best->rssi)) best = &n;
        if (!best) {
            reply(refusal(std::move(start),
                          "the last scan saw no " + WiFiItem::sawNoBand(t) + " band of " + *s.ssid, false));
            co_return;
        }
        advice = BandAdvice{*s.ssid, t, best->rssi, s.bandRaw, s.rssi};
        cycle = false;
    }
    start["from"] = Value(WiFiItem::bandName(advice->fromBand) + " at " + std::to_string(advice->fromRSSI) + " dBm");
    start["toward"] = Value(WiFiItem::bandName(advice->band) + " at " + std::to_string(advice->rssi) + " dBm");
    const int aim = advice->band;
    self->switchBand(*advice, cycle, std::nullopt, [weak, start, aim, reply](const std::string& how, int band) {
        ValueDict out = start;
        if (const auto item = weak.lock())
            for (auto& [key, value] : item->heroReading()) out[key] = value;
        out["attempted"] = Value(true);
        out["how"] = Value(how);
        out["nowBand"] = Value(WiFiItem::nowBand(band));
        out["landed"] = Value(band == aim);
        reply(std::move(out));
    });
}

} // namespace

void WiFiItem::remoteSwitchBand(std::optional<int64_t> target, RemoteReply reply) {
    platform::assertMain("WiFiItem::remoteSwitchBand");
    (void)remoteSwitch(weak_from_this(), target, std::move(reply));
}

// ---- the dropdown's controls ----------------------------------------------------------

void WiFiItem::addJoinActions(WiFiPanelActions& a) {
    std::weak_ptr<WiFiItem> weak = weak_from_this();
    a.powerAction = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<WiFiItem*>(target.get())->togglePower();
    };
    a.onJoin = [weak](const WiFiNetwork& network) {
        if (const auto self = weak.lock()) self->join(network);
    };
    a.onPassword = [weak](const WiFiNetwork& network, const std::string& password) {
        const auto self = weak.lock();
        if (!self) return;
        if (self->bandAsking && self->bandAsking->ssid == network.ssid)
            self->switchBand(*self->bandAsking, true, password);
        else
            self->join(network, password);
    };
    a.onHotspot = [weak](const InstantHotspot::Device& device) {
        if (const auto self = weak.lock()) self->joinHotspot(device);
    };
    a.onShowName = [weak] {
        if (const auto self = weak.lock()) self->showName();
    };
    a.onSwitchBand = [weak](const BandAdvice& advice) {
        const auto self = weak.lock();
        if (!self || self->switchingBand) return;
        // The first sighting of the name decides; without one, the reading.
        std::optional<bool> secure;
        for (const auto& n : WiFiScanner::shared().networks)
            if (n.ssid == advice.ssid) {
                secure = n.secure;
                break;
            }
        if (!secure) secure = self->snapshot_.securityRaw && *self->snapshot_.securityRaw != 0;
        if (!*secure || WiFiPasswords::has(advice.ssid)) {
            self->switchBand(advice, true, std::nullopt);
            return;
        }
        self->bandAsking = advice;
        self->askingPassword.reset();
        self->rebuildPanel(true);
        activateApp();
    };
}

} // namespace orv
