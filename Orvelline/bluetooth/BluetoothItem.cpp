#include "Orvelline/bluetooth/BluetoothItem.hpp"

#include <algorithm>
#include <regex>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/bluetooth/BluetoothPanelView.hpp"
#include "Orvelline/bluetooth/BrevantoBluetooth.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/intl/Scalars.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

using platform::Clock;
using platform::MainLoop;
using platform::ui::StatusBar;

namespace {

std::weak_ptr<BluetoothItem>& btCurrent() {
    static std::weak_ptr<BluetoothItem> current;
    return current;
}

bool btListed(const std::vector<BTPeer>& peers, const std::string& address) {
    return std::any_of(peers.begin(), peers.end(), [&](const BTPeer& p) { return p.address == address; });
}

// "AA:BB" and "aa-bb" alike.
std::string btAddressKey(std::string a) {
    for (char& c : a) c = c == ':' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return a;
}

} // namespace

std::shared_ptr<BluetoothItem> BluetoothItem::make() {
    std::shared_ptr<BluetoothItem> item(new BluetoothItem());
    btCurrent() = item;
    return item;
}

std::shared_ptr<BluetoothItem> BluetoothItem::current() { return btCurrent().lock(); }

BluetoothItem::BluetoothItem()
    : readers{&BatteryService::lastBluetoothPayload, &BatteryService::readBluetooth,
              &BatteryService::readAccessoryPowerSources, &BatteryService::reportCurrent} {}

BluetoothItem::~BluetoothItem() {
    if (timer_) MainLoop::cancel(timer_);
    for (auto id : followUps_) MainLoop::cancel(id);
    if (observer_) platform::DistributedNotificationCenter::defaultCenter().removeObserver(observer_);
    if (styleObserver_) platform::Defaults::standard().removeKeyObserver(styleObserver_);
    if (item_) StatusBar::system().removeStatusItem(item_);
}

bool BluetoothItem::isEnabled() {
    if (const auto rule = RuleOverlay::value(enabledKey)) return *rule;
    const auto stored = platform::Defaults::standard().get(enabledKey);
    return stored && stored->isBool() && stored->asBool().value_or(false);
}

void BluetoothItem::sync() {
    platform::assertMain("BluetoothItem::sync");
    if (!isEnabled()) {
        stop();
        return;
    }
    std::weak_ptr<BluetoothItem> weak = weak_from_this();
    // The system report is probed again only after a change notice.
    if (!changeWatch_) changeWatch_ = BatteryService::watchBluetoothChanges();
    if (!landings_)
        landings_ = BatteryService::observeLandings([weak] {
            MainLoop::post([weak] {
                if (auto self = weak.lock()) self->refresh(false);
            });
        });
    if (!item_) {
        item_ = OwnStatusItem::make(autosaveName, weak);
        auto first = BluetoothLook::appleGlyph(false);
        if (!first) {
            first = BluetoothLook::drawnRune(false);
            first->setTemplate(true);
        }
        item_->button()->setImage(first);
    }
    style_ = BluetoothLook::style();
    if (!styleObserver_) {
        // Stored on any thread; drawn on the main one.
        styleObserver_ = platform::Defaults::standard().observeKey(
            BluetoothLook::styleKey, [weak](const std::optional<platform::Value>&) {
                MainLoop::post([weak] {
                    auto self = weak.lock();
                    if (!self || !self->item_) return;
                    self->style_ = BluetoothLook::style();
                    self->apply(self->snapshot_);
                });
            });
    }
    refresh(false);
    if (timer_) MainLoop::cancel(timer_);
    timer_ = MainLoop::repeating(
        refreshInterval,
        [weak] {
            if (auto self = weak.lock()) self->refresh(false);
        },
        platform::TimerModes::Common);
    if (!observer_) {
        observer_ = platform::DistributedNotificationCenter::defaultCenter().addObserver(
            BrevantoBluetooth::changed, [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->followChange(n.boolValue("ok"), n.stringValue("address"));
            });
    }
}

void BluetoothItem::stop() {
    if (timer_) MainLoop::cancel(timer_);
    timer_ = 0;
    if (observer_) platform::DistributedNotificationCenter::defaultCenter().removeObserver(observer_);
    observer_ = {};
    if (styleObserver_) platform::Defaults::standard().removeKeyObserver(styleObserver_);
    styleObserver_ = 0;
    changeWatch_.reset();
    landings_.reset();
    if (item_) StatusBar::system().removeStatusItem(item_);
    item_.reset();
    snapshot_ = std::make_shared<const BluetoothSnapshot>();
    pending_.clear();
    failed_.clear();
}

void BluetoothItem::refresh(bool fresh, std::function<void(bool)> then) {
    const double start = Clock::wall();
    std::weak_ptr<BluetoothItem> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::Utility,
                             [weak, fresh, start, then = std::move(then), r = readers, shown = snapshot_] {
        const auto last = r.lastPayload();
        std::vector<BTDevice> levels;
        const bool stale = !last || (Clock::wall() - last->at > staleReport && !(r.reportCurrent && r.reportCurrent()));
        if (fresh || stale) levels = r.readFull(0);
        else levels = r.readPowerSources();
        const auto payload = r.lastPayload();
        if (!payload) {
            if (then) MainLoop::post([then] { then(false); });
            return;
        }
        auto s = std::make_shared<const BluetoothSnapshot>(BluetoothSnapshot::parse(payload->payload, levels));
        if (*s == *shown) s = shown; // compared here, off the main thread
        const bool ok = !fresh || payload->launched >= start;
        MainLoop::post([weak, then, ok, s = std::move(s)] {
            if (auto self = weak.lock()) self->apply(s);
            if (then) then(ok && s->powerOn.has_value());
        });
    });
}

void BluetoothItem::apply(std::shared_ptr<const BluetoothSnapshot> s) {
    const double now = Clock::wall();
    const size_t before = pending_.size();
    std::erase_if(pending_, [&](const auto& entry) {
        const bool connected = btListed(s->connected, entry.first);
        const bool settled = entry.second.verb == "connect" ? connected : !connected;
        return settled || now - entry.second.at >= pendingWindow;
    });
    auto button = item_ ? item_->button() : nullptr;
    if (s == snapshot_ && button && button->image() && pending_.size() == before && drawnStyle_ == style_) return;
    snapshot_ = std::move(s);
    drawnStyle_ = style_;
    if (item_ && button) {
        const auto image = BluetoothLook::image(*snapshot_, style_);
        button->setImage(image);
        item_->setVisible(image.has_value());
        button->setToolTip(BluetoothLook::accessibilityText(*snapshot_));
    }
    updatePanel();
}

void BluetoothItem::updatePanel() {
    auto panel = panel_.lock();
    if (!panel || !panel->window()) return;
    panel->update(*snapshot_, pendingVerbs(), BrevantoBluetooth::isInstalled());
    PanelPresenter::shared().resizeToFit(*panel);
}

BluetoothItem::Pending BluetoothItem::pendingVerbs() const {
    Pending out;
    const double now = Clock::wall();
    for (const auto& [address, at] : failed_)
        if (now - at < failedShownFor) out[address] = "failed";
    for (const auto& [address, f] : pending_) out[address] = f.verb;
    return out;
}

void BluetoothItem::clicked() {
    platform::assertMain("BluetoothItem::clicked");
    const bool detailed = platform::ui::Application::shared().modifierFlags() & platform::ui::modifier::option;
    std::weak_ptr<BluetoothItem> weak = weak_from_this();
    auto powerAction = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<BluetoothItem*>(target.get())->togglePower();
    };
    auto settingsAction = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<BluetoothItem*>(target.get())->openSettings();
    };
    auto panel = std::make_shared<BluetoothPanelView>(
        *snapshot_, pendingVerbs(), BrevantoBluetooth::isInstalled(), Panel::width, weak_from_this(), powerAction,
        settingsAction,
        [weak](const BTPeer& peer) {
            if (auto self = weak.lock()) self->rowClicked(peer);
        },
        detailed);
    panel_ = panel;
    PanelPresenter::shared().present(panel, item_ ? item_->button() : nullptr);
    refresh(true);
}

void BluetoothItem::rowClicked(const BTPeer& peer) {
    if (pending_.contains(peer.address)) return; // one verb per device at a time
    failed_.erase(peer.address);
    const std::string verb = peer.connected ? "disconnect" : "connect";
    // One look-up decides both the mark and where the link goes.
    const bool installed = BrevantoBluetooth::isInstalled();
    if (installed) {
        pending_[peer.address] = {verb, Clock::wall()};
        updatePanel();
        std::weak_ptr<BluetoothItem> weak = weak_from_this();
        MainLoop::postAfter(pendingWindow + 1, [weak] {
            if (auto self = weak.lock()) self->refresh(true);
        });
    }
    send(BrevantoBluetooth::url(verb, peer.address, peer.name), installed);
    Stats::record("bluetooth." + verb);
}

void BluetoothItem::send(const std::optional<std::string>& link, bool installed) {
    if (!link || !installed) return openSettings();
    platform::ui::feedback::openURL(*link);
}

void BluetoothItem::openSettings() { platform::ui::feedback::openURL(settingsURL); }

void BluetoothItem::togglePower() {
    const bool wanted = snapshot_->powerOn == false;
    send(BrevantoBluetooth::url("power", std::nullopt, std::nullopt, wanted), BrevantoBluetooth::isInstalled());
    Stats::record("bluetooth.power");
}

void BluetoothItem::followChange(std::optional<bool> ok, const std::optional<std::string>& address) {
    EventLog::record("bluetooth", std::string("brevanto reported a change (ok: ") +
                                      (ok ? (*ok ? "true" : "false") : "?") + ")");
    std::weak_ptr<BluetoothItem> weak = weak_from_this();
    if (ok == false && address) {
        const std::string key = btAddressKey(*address);
        const BTPeer* match = nullptr;
        for (const auto* list : {&snapshot_->connected, &snapshot_->paired})
            for (const BTPeer& p : *list)
                if (!match && btAddressKey(p.address) == key) match = &p;
        if (match) {
            const std::string spelled = match->address;
            pending_.erase(spelled);
            failed_[spelled] = Clock::wall();
            Stats::record("bluetooth.failed");
            updatePanel();
            MainLoop::postAfter(failedShownFor + 0.2, [weak] {
                auto self = weak.lock();
                if (!self) return;
                const double now = Clock::wall();
                std::erase_if(self->failed_, [&](const auto& f) { return now - f.second >= failedShownFor; });
                self->updatePanel();
            });
        }
    }
    // Anyone of this user may post the notice: one chain of follow-up reads
    // at a time, restarted by each notice, never one per notice.
    for (auto id : followUps_) MainLoop::cancel(id);
    followUps_.clear();
    for (double delay : {0.3, 3.0, 8.0})
        followUps_.push_back(MainLoop::postAfter(delay, [weak] {
            if (auto self = weak.lock()) self->refresh(true);
        }));
}

// ---- Remote verbs ------------------------------------------------------------

void BluetoothItem::freshRead(int tries, std::function<void(bool)> then) {
    std::weak_ptr<BluetoothItem> weak = weak_from_this();
    refresh(true, [weak, tries, then = std::move(then)](bool good) {
        auto self = weak.lock();
        if (!self || good || tries < 2) return then(good);
        MainLoop::postAfter(1.5, [weak, tries, then] {
            if (auto self = weak.lock()) self->freshRead(tries - 1, then);
            else then(false);
        });
    });
}

nlohmann::json BluetoothItem::reading() const {
    return reading(*snapshot_, pendingVerbs(), item_ && item_->isVisible(), BrevantoBluetooth::isInstalled());
}

nlohmann::json BluetoothItem::reading(const BluetoothSnapshot& snapshot, const Pending& pending, bool onBar,
                                      bool sallowmere) {
    auto device = [&](const BTPeer& p) {
        nlohmann::json d = {{"name", BluetoothPanelView::displayName(p.name)},
                            {"full_name", p.name},
                            {"address", p.address},
                            {"connected", p.connected}};
        if (p.minorType) d["type"] = *p.minorType;
        // A device away from the Mac shows what it last reported, named as such.
        if (p.level) d[p.connected ? "level" : "last_level"] = *p.level;
        if (const auto buds = p.budsText()) d[p.connected ? "buds" : "last_buds"] = *buds;
        if (const auto it = pending.find(p.address); it != pending.end()) d["pending"] = it->second;
        return d;
    };
    const auto [title, sub] = BluetoothPanelView::hero(snapshot);
    nlohmann::json out = {{"title", title},       {"sub", sub},
                          {"on_bar", onBar},      {"connected", nlohmann::json::array()},
                          {"paired", nlohmann::json::array()}, {"sallowmere", sallowmere}};
    for (const auto& p : snapshot.connected) out["connected"].push_back(device(p));
    for (const auto& p : snapshot.paired) out["paired"].push_back(device(p));
    if (snapshot.powerOn) out["power_on"] = *snapshot.powerOn;
    return out;
}

namespace {

// White space (no-break spaces included) as one plain space, trimmed,
// lower case, typographic single quotes as the apostrophe.
std::string btNormalName(const std::string& s) {
    using platform::intl::isWhitespaceOrNewline;
    std::u32string u = platform::intl::scalars(s);
    for (char32_t& c : u)
        if (c == U'\t' || platform::intl::isSpaceSeparator(c)) c = U' ';
    size_t first = 0, last = u.size();
    while (first < last && isWhitespaceOrNewline(u[first])) ++first;
    while (last > first && isWhitespaceOrNewline(u[last - 1])) --last;
    std::string out = platform::intl::lower(platform::intl::utf8(std::u32string_view(u).substr(first, last - first)));
    for (const std::string q : {"\u2019", "\u2018"})
        for (size_t at; (at = out.find(q)) != std::string::npos;) out.replace(at, q.size(), "'");
    return out;
}

std::string btDashed(std::string s) {
    std::replace(s.begin(), s.end(), ':', '-');
    return s;
}

// The battery panel's short name, its trailing serial dropped.
std::string btShortName(const std::string& name) {
    std::string s = BatteryPanelView::shortName(name);
    static const std::regex serial("-[0-9A-Fa-f]{4,8}$");
    std::smatch m;
    if (std::regex_search(s, m, serial) && m.position(0) > 0) s = s.substr(0, size_t(m.position(0)));
    return s;
}

} // namespace

std::vector<BTPeer> BluetoothItem::rows(const std::string& key, const std::vector<BTPeer>& peers) {
    const std::string k = btNormalName(key);
    if (k.empty()) return {};
    std::vector<BTPeer> out;
    for (const BTPeer& p : peers)
        if (btDashed(btNormalName(p.address)) == btDashed(k) || btNormalName(p.name) == k ||
            btNormalName(BluetoothPanelView::displayName(p.name)) == k)
            out.push_back(p);
    return out;
}

BluetoothItem::RemotePlan BluetoothItem::plan(bool connect, const std::string& key, const BluetoothSnapshot& snapshot,
                                              const Pending& pending, bool sallowmere) {
    if (snapshot.powerOn != true) return RemotePlan::refuse("Bluetooth is off on this Mac; nothing changed");
    std::vector<BTPeer> all = snapshot.connected;
    all.insert(all.end(), snapshot.paired.begin(), snapshot.paired.end());
    const auto found = rows(key, all);
    if (found.empty()) {
        std::string names;
        for (const auto& p : all) names += (names.empty() ? "" : ", ") + btShortName(p.name);
        return RemotePlan::refuse("no paired device named '" + key + "'; paired here: " + names);
    }
    if (found.size() > 1) {
        std::string list;
        for (const auto& p : found) list += (list.empty() ? "" : ", ") + p.name + " (" + p.address + ")";
        return RemotePlan::refuse("'" + key + "' names " + std::to_string(found.size()) + " devices: " + list +
                                  "; give the address");
    }
    const BTPeer& row = found.front();
    const std::string name = BluetoothPanelView::displayName(row.name);
    if (const auto it = pending.find(row.address);
        it != pending.end() && (it->second == "connect" || it->second == "disconnect"))
        return RemotePlan::refuse("a " + it->second + " for " + name + " is already in flight; nothing changed");
    const bool inState = btListed(snapshot.connected, row.address) == connect;
    if (!row.minorType) {
        if (inState) return RemotePlan::already(row);
        return RemotePlan::refuse("macOS keeps the Continuity link to " + name + " itself, so it cannot be " +
                                  (connect ? "connected" : "disconnected") + " from here; nothing changed");
    }
    if (inState) return RemotePlan::already(row);
    if (sallowmere) return RemotePlan::act(row);
    return RemotePlan::refuse("Sallowmere is not installed here, so a row click opens Bluetooth Settings; nothing changed");
}

bool BluetoothItem::shows(bool connected, const std::string& address, const BluetoothSnapshot& snapshot) {
    if (connected) return btListed(snapshot.connected, address);
    return !btListed(snapshot.connected, address) && btListed(snapshot.paired, address);
}

BluetoothItem::PollVerdict BluetoothItem::pollVerdict(bool readOK, bool shows, bool sallowmereFailed, double elapsed) {
    if (readOK && shows) return PollVerdict::landed;
    if (sallowmereFailed || elapsed > remoteWindow) return PollVerdict::failed;
    return PollVerdict::wait;
}

void BluetoothItem::remoteSet(bool connect, const std::string& key, Reply reply) {
    std::weak_ptr<BluetoothItem> weak = weak_from_this();
    freshRead(3, [weak, connect, key, reply = std::move(reply)](bool good) {
        auto self = weak.lock();
        if (!self) return reply("the Bluetooth item stopped while reading; nothing changed", false, false);
        if (!good) return reply("Bluetooth could not be read fresh on this Mac; nothing changed", false, false);
        const RemotePlan p =
            plan(connect, key, *self->snapshot_, self->pendingVerbs(), BrevantoBluetooth::isInstalled());
        const std::string asked = connect ? "connected" : "disconnected";
        switch (p.kind) {
        case RemotePlan::Kind::refuse: return reply(p.text, false, false);
        case RemotePlan::Kind::already:
            return reply(BluetoothPanelView::displayName(p.peer.name) + " is already " + asked + "; nothing changed",
                         true, false);
        case RemotePlan::Kind::act: break;
        }
        Stats::record("remote.bluetooth");
        self->rowClicked(p.peer);
        const double start = Clock::wall();
        MainLoop::postAfter(1.5, [self, connect, row = p.peer, start, reply] { self->check(connect, row, start, reply); });
    });
}

// Holds the item until it replies.
void BluetoothItem::check(bool connect, const BTPeer& row, double start, Reply reply) {
    auto self = shared_from_this();
    refresh(true, [self, connect, row, start, reply](bool good) {
        const double elapsed = Clock::wall() - start;
        const std::string secs = std::to_string(int64_t(elapsed));
        const std::string asked = connect ? "connected" : "disconnected";
        const std::string name = BluetoothPanelView::displayName(row.name);
        const bool failedMark = self->failed_.contains(row.address);
        switch (pollVerdict(good, shows(connect, row.address, *self->snapshot_), failedMark, elapsed)) {
        case PollVerdict::landed: return reply(asked + " " + name + " in " + secs + "s", true, true);
        case PollVerdict::failed:
            return reply("asked to " + std::string(connect ? "connect" : "disconnect") + " " + name +
                             "; a fresh read did not show it " + asked + " within " + secs + "s",
                         false, true);
        case PollVerdict::wait:
            MainLoop::postAfter(2, [self, connect, row, start, reply] { self->check(connect, row, start, reply); });
        }
    });
}

void BluetoothItem::answerReading(Reply reply) {
    auto write = [reply](const nlohmann::json& object) {
        try {
            const std::string text = object.dump();
            reply(text, !object.contains("error"), true);
        } catch (const nlohmann::json::exception&) {
            reply(R"({"error":"the reading could not be written as JSON"})", false, true);
        }
    };
    auto self = current();
    if (!self) return write({{"error", "the Bluetooth item is not running on this Mac"}});
    std::weak_ptr<BluetoothItem> weak = self;
    self->freshRead(3, [weak, write](bool good) {
        auto item = weak.lock();
        if (!item) return write({{"error", "the Bluetooth item is not running on this Mac"}});
        auto object = item->reading();
        if (!good) object["fresh"] = false;
        write(object);
    });
}

void BluetoothItem::answerRow(const std::optional<std::string>& device, std::optional<bool> connect, Reply reply) {
    if (!connect || !device || device->empty())
        return reply("the request needs a device and connect or disconnect; nothing changed", false, false);
    auto self = current();
    if (!self) return reply("the Bluetooth item is not running on this Mac", false, false);
    self->remoteSet(*connect, *device, std::move(reply));
}

} // namespace orv
