#include "platform/ui/WindowServerStatusBarHost.hpp"

#include <algorithm>
#include <functional>

#include "platform/graphics/Appearance.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Application.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {

namespace {

ws::WindowServer& server() { return ws::WindowServer::shared(); }

std::optional<std::string> nonEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

// A refusal of the window server is never dropped: the item keeps its
// place in this process, and the log says what the shared bar did not take.
void logFailure(const std::string& what, const ws::Outcome& out) {
    if (!out) host::systemLog("status bar: the window server refused to " + what + ": " + out.error);
}

bool storedVisible(uint64_t serial) {
    auto s = server().state();
    for (auto& it : s->items)
        if (it.serial == serial) return it.visible;
    return true;
}

// The primary display's top in window coordinates (the flip between global
// and window coordinates).
double primaryTop() {
    for (auto& s : server().screens())
        if (s.primary) return s.frame.maxY();
    return 0;
}

} // namespace

WindowServerStatusBarHost::WindowServerStatusBarHost(int pid) : pid_(pid) {}

WindowServerStatusBarHost::~WindowServerStatusBarHost() {
    *alive_ = false;
    if (appearanceToken_) NotificationCenter::defaultCenter().removeObserver(appearanceToken_);
}

std::shared_ptr<WindowServerStatusBarHost> WindowServerStatusBarHost::install(const std::string& bundleId,
                                                                              const std::string& name,
                                                                              std::string* error) {
    ws::WindowServer::ProcessInfo info;
    info.pid = host::pid();
    info.bundleId = bundleId;
    info.name = name;
    info.bundlePath = host::bundlePath();
    info.executablePath = host::executablePath();
    info.policy = ws::Policy(int(Application::shared().activationPolicy()));
    auto out = server().registerProcess(info);
    if (!out) {
        if (error) *error = out.error;
        return nullptr;
    }
    auto h = std::make_shared<WindowServerStatusBarHost>(info.pid);
    std::weak_ptr<WindowServerStatusBarHost> weak = h;
    server().setOwnPressHandler([weak](const ws::PressRecord& p) {
        if (auto self = weak.lock()) self->deliver(p);
    });
    // The pictures follow the machine's appearance when it changes.
    h->appearanceToken_ = NotificationCenter::defaultCenter().addObserver(
        notices::appearanceDidChange, Delivery::MainQueue, [weak](const Notification&) {
            if (auto self = weak.lock()) self->refreshArt();
        });
    server().startNotices();
    StatusBar::system().setHost(h);
    return h;
}

StatusItemAdded WindowServerStatusBarHost::create(StatusItemHandle handle, const StatusItemRecord& record) {
    ws::ItemRequest req;
    req.autosave = record.autosaveName;
    req.length = record.length;
    req.content = record.contentWidth;
    req.title = nonEmpty(record.title);
    req.description = nonEmpty(record.description);
    std::string error;
    std::optional<uint64_t> serial;
    inTurn([&] { serial = server().createItem(pid_, req, &error); });
    if (!serial) {
        host::systemLog("status bar: the window server refused to make the item \"" + record.autosaveName + "\": " + error);
        return {};
    }
    auto info = server().item(*serial);
    Entry e;
    e.serial = *serial;
    e.record = record;
    e.record.autosaveName = info ? info->autosave : record.autosaveName;
    e.record.identifier = e.record.autosaveName;
    e.record.visible = storedVisible(*serial);
    // The identifier is the name the item goes by, which the server may have given.
    ws::ItemChanges c;
    c.identifier = std::optional<std::string>(e.record.autosaveName);
    if (record.alpha != 1) c.alpha = record.alpha;
    if (record.appearsDisabled) c.disabledLook = true;
    if (!record.toolTip.empty()) c.toolTip = nonEmpty(record.toolTip);
    inTurn([&] { logFailure("name the item " + e.record.autosaveName, server().updateItem(*serial, c)); });
    entries_[handle] = e;
    markArt(handle);
    return {handle, e.record.autosaveName, e.record.visible};
}

StatusItemAdded WindowServerStatusBarHost::addItem(const StatusItemRecord& record) {
    const StatusItemHandle handle = next_++;
    auto added = create(handle, record);
    if (!added.handle) {
        // The window server would not take it (this process is not
        // registered): the item lives on without a place on the bar.
        Entry e;
        e.record = record;
        e.record.visible = false;
        entries_[handle] = e;
        return {handle, record.autosaveName, false};
    }
    return added;
}

void WindowServerStatusBarHost::updateItem(StatusItemHandle handle, const StatusItemRecord& record) {
    auto it = entries_.find(handle);
    if (it == entries_.end() || !it->second.serial) return;
    Entry& e = it->second;
    ws::ItemChanges c;
    if (record.length != e.record.length) c.length = record.length;
    if (record.contentWidth != e.record.contentWidth) c.content = record.contentWidth;
    if (record.title != e.record.title) c.title = nonEmpty(record.title);
    if (record.description != e.record.description) c.description = nonEmpty(record.description);
    if (record.alpha != e.record.alpha) c.alpha = record.alpha;
    if (record.appearsDisabled != e.record.appearsDisabled) c.disabledLook = record.appearsDisabled;
    if (record.toolTip != e.record.toolTip) c.toolTip = nonEmpty(record.toolTip);
    const bool anyChange =
        c.length || c.content || c.title || c.description || c.alpha || c.disabledLook || c.toolTip;
    if (anyChange) send(e.serial, c);
    if (record.visible != e.record.visible)
        inTurn([&] {
            logFailure(std::string(record.visible ? "show" : "hide") + " the item " + e.record.autosaveName,
                       server().setItemVisible(e.serial, record.visible));
        });
    const std::string name = e.record.autosaveName;
    const bool artChanged = record.artVersion != e.record.artVersion;
    e.record = record;
    e.record.autosaveName = name;
    if (artChanged) markArt(handle);
}

StatusItemAdded WindowServerStatusBarHost::renameItem(StatusItemHandle handle, const StatusItemRecord& record) {
    auto it = entries_.find(handle);
    if (it == entries_.end()) return {};
    if (it->second.serial) {
        dropPending(it->second.serial);
        inTurn([&] {
            logFailure("remove the item " + it->second.record.autosaveName, server().removeItem(it->second.serial));
        });
    }
    entries_.erase(it);
    auto added = create(handle, record);
    if (!added.handle) return {};
    return added;
}

void WindowServerStatusBarHost::removeItem(StatusItemHandle handle) {
    auto it = entries_.find(handle);
    if (it == entries_.end()) return;
    if (it->second.serial) {
        dropPending(it->second.serial);
        inTurn([&] {
            logFailure("remove the item " + it->second.record.autosaveName, server().removeItem(it->second.serial));
        });
    }
    entries_.erase(it);
    dirtyArt_.erase(handle);
}

// A change that moves items (a length, a content width) goes out at once:
// this process reads its frames right after, and other processes read the
// bar. The rest (titles, labels, alpha, pictures) waits for the end of the
// turn and goes out with the pictures in one write of the shared state.
void WindowServerStatusBarHost::send(uint64_t serial, const ws::ItemChanges& c) {
    merge(serial, c);
    if (batching_ > 0) return;
    if (c.length || c.content) {
        sendPending("change item " + std::to_string(serial));
        return;
    }
    postFlush();
}

void WindowServerStatusBarHost::merge(uint64_t serial, const ws::ItemChanges& c) {
    for (auto& [s, p] : pending_)
        if (s == serial) {
            // Later changes of the same field win.
            if (c.length) p.length = c.length;
            if (c.content) p.content = c.content;
            if (c.title) p.title = c.title;
            if (c.description) p.description = c.description;
            if (c.identifier) p.identifier = c.identifier;
            if (c.toolTip) p.toolTip = c.toolTip;
            if (c.art) p.art = c.art;
            if (c.alpha) p.alpha = c.alpha;
            if (c.disabledLook) p.disabledLook = c.disabledLook;
            return;
        }
    pending_.emplace_back(serial, c);
}

SerialQueue& WindowServerStatusBarHost::writes() {
    if (!writes_) writes_ = std::make_unique<SerialQueue>("status-items.writes", QoS::UserInitiated);
    return *writes_;
}

void WindowServerStatusBarHost::inTurn(const std::function<void()>& block) { writes().sync(block); }

WindowServerStatusBarHost::Batch WindowServerStatusBarHost::takeBatch() {
    Batch b{std::move(pending_), std::move(pendingPictures_)};
    pending_.clear();
    pendingPictures_.clear();
    return b;
}

void WindowServerStatusBarHost::write(Batch batch, const std::string& what, std::weak_ptr<bool> alive,
                                      WindowServerStatusBarHost* self) {
    std::vector<std::pair<uint64_t, size_t>> drawn;
    for (auto& [serial, png, hash] : batch.pictures) {
        auto art = server().storeItemImage(serial, png);
        if (!art) {
            logFailure("take the picture of item " + std::to_string(serial), ws::Outcome::failure(art.error));
            continue;
        }
        auto at = std::find_if(batch.changes.begin(), batch.changes.end(),
                               [serial = serial](const auto& c) { return c.first == serial; });
        if (at == batch.changes.end()) {
            batch.changes.emplace_back(serial, ws::ItemChanges{});
            at = std::prev(batch.changes.end());
        }
        at->second.art = *art.value;
        drawn.emplace_back(serial, hash);
    }
    if (batch.changes.empty()) return;
    auto sent = server().updateItems(batch.changes);
    logFailure(what, sent);
    // A refused picture is drawn and sent again at the next change.
    if (!sent || drawn.empty()) return;
    MainLoop::post([alive = std::move(alive), self, drawn = std::move(drawn)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        for (auto& [serial, hash] : drawn)
            if (auto h = self->handleOf(serial)) self->entries_[*h].artHash = hash;
    });
}

void WindowServerStatusBarHost::sendPending(const std::string& what) {
    if (pending_.empty() && pendingPictures_.empty()) return;
    auto batch = takeBatch();
    inTurn([&] { write(std::move(batch), what, alive_, this); });
}

void WindowServerStatusBarHost::dropPending(uint64_t serial) {
    std::erase_if(pending_, [serial](const auto& p) { return p.first == serial; });
    std::erase_if(pendingPictures_, [serial](const auto& p) { return std::get<0>(p) == serial; });
}

void WindowServerStatusBarHost::beginChanges() { ++batching_; }

void WindowServerStatusBarHost::endChanges() {
    if (batching_ == 0 || --batching_ > 0) return;
    sendPending("change the items");
}

std::optional<Rect> WindowServerStatusBarHost::itemWindowFrame(StatusItemHandle handle) const {
    auto it = entries_.find(handle);
    if (it == entries_.end() || !it->second.serial) return std::nullopt;
    auto info = server().item(it->second.serial);
    if (!info || !info->laidOut) return std::nullopt;
    // Global (top-left origin) to window coordinates (bottom-left origin).
    const Rect g = info->window;
    return Rect(g.minX(), primaryTop() - g.maxY(), g.width(), g.height());
}

std::optional<uint64_t> WindowServerStatusBarHost::serialOf(StatusItemHandle handle) const {
    auto it = entries_.find(handle);
    if (it == entries_.end() || !it->second.serial) return std::nullopt;
    return it->second.serial;
}

std::optional<StatusItemHandle> WindowServerStatusBarHost::handleOf(uint64_t serial) const {
    for (auto& [h, e] : entries_)
        if (e.serial == serial) return h;
    return std::nullopt;
}

bool WindowServerStatusBarHost::deliver(const ws::PressRecord& press) {
    auto handle = handleOf(press.serial);
    if (!handle) return false;
    auto& bar = StatusBar::system();
    // The press finds the item's window where the server laid it out.
    if (auto item = bar.item(*handle)) item->refreshWindow();
    return bar.press(*handle, press.button, press.flags, press.clickCount);
}

void WindowServerStatusBarHost::markArt(StatusItemHandle handle) {
    dirtyArt_.insert(handle);
    postFlush();
}

void WindowServerStatusBarHost::postFlush() {
    if (flushPosted_) return;
    flushPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    MainLoop::post([this, alive] {
        if (auto a = alive.lock(); a && *a) flushArt();
    });
}

void WindowServerStatusBarHost::refreshArt() {
    for (auto& [h, e] : entries_) dirtyArt_.insert(h);
    flushArt();
}

void WindowServerStatusBarHost::flushArt() {
    flushPosted_ = false;
    // Pictures follow the system's appearance, as the bar tints them.
    const bool dark = server().appearance() == "dark";
    Appearance::setApplicationDefault(dark ? Appearance::darkAqua() : Appearance::aqua());
    auto dirty = std::move(dirtyArt_);
    dirtyArt_.clear();
    auto& bar = StatusBar::system();
    for (StatusItemHandle h : dirty) {
        auto it = entries_.find(h);
        if (it == entries_.end() || !it->second.serial) continue;
        if (auto item = bar.item(h)) item->refreshWindow();
        auto png = bar.artPNG(h);
        if (!png) continue;
        const size_t hash = std::hash<std::string>{}(*png) | 1;
        if (hash == it->second.artHash) continue;
        const uint64_t serial = it->second.serial;
        std::erase_if(pendingPictures_, [serial](const auto& p) { return std::get<0>(p) == serial; });
        pendingPictures_.emplace_back(serial, std::move(*png), hash);
    }
    // A batch still open takes the pictures with its own changes.
    if (batching_ > 0) return;
    if (pending_.empty() && pendingPictures_.empty()) return;
    // The picture files and the shared state are written on the queue: the
    // main thread goes on meanwhile.
    writes().async([batch = takeBatch(), alive = std::weak_ptr<bool>(alive_), this]() mutable {
        write(std::move(batch), "change the items", std::move(alive), this);
    });
}

} // namespace platform::ui
