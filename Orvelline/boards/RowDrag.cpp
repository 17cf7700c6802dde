#include "Orvelline/boards/RowDrag.hpp"

#include <pthread.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/DriftWatch.hpp"
#include "Orvelline/boards/HideZoneGlow.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

namespace events = platform::events;
namespace ui = platform::ui;
using platform::Point;
using platform::Rect;
using platform::ws::EventType;

namespace {

// The port the tap thread re-enables; set before the thread starts and
// cleared after it ended.
std::mutex tapPortMutex;
std::shared_ptr<events::EventTap> tapPort;

void setTapPort(std::shared_ptr<events::EventTap> port) {
    std::lock_guard lock(tapPortMutex);
    tapPort = std::move(port);
}

// Runs on the tap thread: the tap comes back on at once after macOS turned it
// off; every other event goes to the main thread unchanged.
std::optional<events::Event> onTapEvent(EventType type, const events::Event& e) {
    if (type == EventType::TapDisabledByTimeout || type == EventType::TapDisabledByUserInput) {
        std::lock_guard lock(tapPortMutex);
        if (tapPort) tapPort->enable(true);
        return std::nullopt;
    }
    platform::MainLoop::post(
        [type, at = e.location, flags = e.flags] { RowDrag::shared().handle(type, at, flags); });
    return std::nullopt;
}

std::map<int, std::string> bundlesByPid() {
    std::map<int, std::string> out;
    for (const auto& a : RunningApps::list())
        if (a.bundleId && !a.bundleId->empty()) out[a.pid] = *a.bundleId;
    return out;
}

std::set<std::string> runningBundles() {
    std::set<std::string> out;
    for (const auto& a : RunningApps::list())
        if (a.bundleId && !a.bundleId->empty()) out.insert(*a.bundleId);
    return out;
}

RemovalDiff::Entry entryOf(const BarItem& item, const std::map<int, std::string>& bundles) {
    const auto b = bundles.find(item.pid);
    return RemovalDiff::entry(b == bundles.end() ? "" : b->second, item.app, item.label);
}

bool contains(const std::string& text, const std::string& word) {
    return platform::intl::lower(text).find(word) != std::string::npos;
}

// The curtain's main divider, as the bar reading names it.
bool isMainDividerItem(const BarItem& item) {
    const auto bundles = bundlesByPid();
    const auto b = bundles.find(item.pid);
    return b != bundles.end() && b->second == ORVELLINE_BUNDLE() && contains(item.label, "divider") &&
           !contains(item.label, "always");
}

bool panelOpen() { return RowDragServices::panelIsOpen && RowDragServices::panelIsOpen(); }

bool overPanel(Point at) {
    if (!panelOpen() || !RowDragServices::panelFrame) return false;
    const auto frame = RowDragServices::panelFrame();
    return frame && frame->contains(RowDrag::toWindow(at));
}

void dropHover(bool on) {
    if (RowDragServices::setDropHover) RowDragServices::setDropHover(on);
}

void showPanel(const ui::Screen& screen) {
    if (RowDragServices::showPanel) RowDragServices::showPanel(screen);
}

void renderPanel() {
    if (RowDragServices::renderPanel) RowDragServices::renderPanel();
}

} // namespace

RowDrag& RowDrag::shared() {
    static auto* drag = new RowDrag();
    return *drag;
}

bool RowDrag::isEnabled() {
    return platform::Defaults::standard().getBool("dragIntoFirstRow").value_or(true);
}

bool RowDrag::isCommandClick(Point from, Point to, double held) {
    return held < 1 && std::hypot(to.x - from.x, to.y - from.y) < 4;
}

bool RowDrag::inMenuBar(Point p) { return inMenuBar(p, ui::Screen::screens()); }

bool RowDrag::inMenuBar(Point p, const std::vector<ui::Screen>& screens) {
    if (screens.empty()) return false;
    const double primaryTop = screens.front().frame().maxY();
    for (const auto& s : screens) {
        const double top = primaryTop - s.frame().maxY();
        if (p.y < top || p.y > top + barBand) continue;
        const auto left = s.auxiliaryTopLeftArea(), right = s.auxiliaryTopRightArea();
        if (left && right) {
            if ((p.x >= left->minX() && p.x <= left->maxX()) || (p.x >= right->minX() && p.x <= right->maxX()))
                return true;
        } else if (p.x >= s.frame().minX() && p.x <= s.frame().maxX()) {
            return true;
        }
    }
    return false;
}

Point RowDrag::toWindow(Point p) {
    const auto primary = ui::Screen::primary();
    return {p.x, (primary ? primary->frame().maxY() : 0) - p.y};
}

// ---- Arming ---------------------------------------------------------------------

void RowDrag::sync() {
    platform::assertMain("RowDrag::sync");
    launched_ = true;
    if (isEnabled() && Permissions::canListIcons()) {
        if (!tap_) start();
    } else {
        disarm();
    }
}

void RowDrag::resync() {
    if (launched_) sync();
}

void RowDrag::shutDown() {
    disarm();
    launched_ = false;
}

void RowDrag::start() {
    auto tap = events::EventTap::create(events::TapLocation::HID, events::TapPlacement::Head,
                                        events::TapOptions::ListenOnly, eventMask, onTapEvent);
    if (!tap) {
        platform::host::systemLog("Orvelline: the Row 1 drag tap could NOT be created (tapCreate returned nil).");
        return;
    }
    tap_ = tap;
    setTapPort(tap);
    // On before the thread starts: a thread turning it on later could undo a
    // switch-off that happened meanwhile.
    tap->enable(true);
    const bool started = thread_.start(
        "orv.drag-tap",
        [tap] {
            pthread_setname_np(pthread_self(), "orv.drag-tap"); // the system keeps 15 characters
            tap->run();
        },
        [tap] { tap->invalidate(); });
    if (!started) {
        // The app is ending: no tap to run.
        tap->enable(false);
        tap->invalidate();
        tap_.reset();
        setTapPort(nullptr);
        return;
    }
    watchdog_ = platform::MainLoop::repeating(watchdogSeconds, [] {
        auto& self = RowDrag::shared();
        if (!self.tap_ || self.tap_->isEnabled()) return;
        self.tap_->enable(true);
        platform::host::systemLog("Orvelline: the Row 1 drag tap was found dark and re-enabled by the watchdog.");
    });
    platform::host::systemLog("Orvelline: the Row 1 drag tap is ARMED.");
}

void RowDrag::disarm() {
    if (tap_) {
        tap_->enable(false);
        tap_->invalidate(); // the tap thread's run() returns
    }
    if (thread_.joinable()) thread_.join();
    setTapPort(nullptr);
    if (watchdog_) platform::MainLoop::cancel(*watchdog_);
    watchdog_.reset();
    tap_.reset();
    dragging_ = false;
    readingPending_ = false;
    held_.clear();
    ++dragSerial_;
    candidate_.reset();
    HideZoneGlow::shared().hide();
}

// ---- Events ---------------------------------------------------------------------

void RowDrag::handle(EventType type, Point at, uint64_t flags) {
    if (readingPending_) {
        held_.push_back({type, at, flags});
        return;
    }
    const bool command = (flags & events::kFlagCommand) != 0;
    // Most events change nothing whether or not the listener is switched on:
    // they leave before the switch is read from the defaults.
    if (type == EventType::LeftMouseDragged && !command) return;
    if (type == EventType::LeftMouseDown && !command && !commandDown_) return;
    if (type == EventType::LeftMouseUp && !commandDown_ && !dragging_) return;
    if (!isEnabled()) return;
    switch (type) {
    case EventType::LeftMouseDown:
        if (command && inMenuBar(at)) commandDown_ = std::make_pair(at, platform::Clock::uptime());
        else commandDown_.reset();
        break;
    case EventType::LeftMouseDragged:
        if (dragging_) {
            if (panelOpen()) dropHover(overPanel(at));
        } else if (inMenuBar(at)) {
            // What was dragged lies under the press: the first drag event may
            // already be past a narrow item (the open divider is 8 wide).
            beginDrag(commandDown_ ? commandDown_->first : at);
        }
        break;
    case EventType::LeftMouseUp: release(at); break;
    default: break;
    }
}

void RowDrag::beginDrag(Point at) {
    dragging_ = true;
    const auto& cached = BucketModel::cachedSnapshot();
    const bool recent = cached && platform::Clock::uptime() - cached->at < readingAge;
    if (recent || !Census::mayWalk()) return began(at, BucketModel::snapshotFast(readingAge).allItems);
    // An older reading is replaced off the main thread; the drag's later
    // events wait for it and are handled in order once it lands.
    readingPending_ = true;
    const uint64_t serial = ++dragSerial_;
    Census::walkOffMain([serial, at](std::optional<Census::Walk> walk) {
        auto& self = RowDrag::shared();
        if (serial != self.dragSerial_ || !self.readingPending_) return; // disarmed meanwhile
        self.readingPending_ = false;
        std::vector<BarItem> items;
        if (walk) {
            (void)BucketModel::snapshot(walk->items);
            items = std::move(walk->items);
        }
        self.began(at, items);
        self.handleHeld();
    });
}

void RowDrag::began(Point at, const std::vector<BarItem>& items) {
    candidate_.reset();
    for (const auto& i : items)
        if (i.frame.contains(at)) {
            candidate_ = i;
            break;
        }
    removalNote_.clear();
    const auto bundles = bundlesByPid();
    preDrag_.clear();
    for (const auto& i : items) preDrag_.push_back(entryOf(i, bundles));
    candidatePre_.reset();
    if (candidate_) candidatePre_ = RemovalDiff::Positioned{entryOf(*candidate_, bundles), candidate_->x()};

    dragScreen_.reset();
    const Point w = toWindow(at);
    for (const auto& s : ui::Screen::screens()) {
        const Rect& f = s.frame(); // the bar's top row lies on the frame's top edge
        if (w.x >= f.minX() && w.x <= f.maxX() && w.y >= f.minY() && w.y <= f.maxY()) {
            dragScreen_ = s;
            break;
        }
    }
    if (!dragScreen_) dragScreen_ = ui::Screen::main();
    if (!panelOpen()) {
        if (!dragScreen_) return;
        openedByUs_ = true;
        showPanel(*dragScreen_);
    }
    if (!dragScreen_) return;

    std::optional<double> dividerX;
    std::vector<double> visible;
    for (const auto& i : items) {
        const auto b = bundles.find(i.pid);
        const bool onBar = OwnItems::onABar(i.frame);
        if (!dividerX && onBar && b != bundles.end() && b->second == ORVELLINE_BUNDLE() &&
            contains(i.label, "divider") && !contains(i.label, "always"))
            dividerX = i.x();
        if (onBar && i.x() > HideZoneGlow::visibleFloor) visible.push_back(i.x());
    }
    if (const auto b = HideZoneGlow::boundary(dividerX, visible)) HideZoneGlow::shared().show(*dragScreen_, *b);
}

void RowDrag::handleHeld() {
    while (!readingPending_ && !held_.empty()) {
        const HeldEvent e = held_.front();
        held_.pop_front();
        handle(e.type, e.at, e.flags);
    }
}

void RowDrag::endQuietly() {
    dragging_ = false;
    HideZoneGlow::shared().hide();
    if (openedByUs_ && RowDragServices::hidePanel) RowDragServices::hidePanel();
    preDrag_.clear();
    candidatePre_.reset();
    candidate_.reset();
    openedByUs_ = false;
}

void RowDrag::release(Point at) {
    if (commandDown_) {
        const auto [from, when] = *commandDown_;
        commandDown_.reset();
        if (isCommandClick(from, at, platform::Clock::uptime() - when)) {
            if (dragging_) endQuietly();
            // The menu answers the click as its input: while it is up the
            // main queue still runs.
            platform::MainLoop::deliverInput([at] {
                if (BarServices::showBarClickMenu) BarServices::showBarClickMenu(at.x, at.y);
            });
            return;
        }
    }
    if (!dragging_) return;
    dragging_ = false;
    HideZoneGlow::shared().hide();
    if (!inMenuBar(at) && !preDrag_.empty()) scheduleRemovalCheck(preDrag_, candidatePre_);
    preDrag_.clear();
    candidatePre_.reset();
    if (candidate_ && overPanel(at)) assign(*candidate_);
    // A person's drag of the divider is their word on every item it passed.
    if (candidate_ && inMenuBar(at) && isMainDividerItem(*candidate_)) HandMoves::learnDivider();
    candidate_.reset();
    openedByUs_ = false;
    dropHover(false);
}

// ---- A drop over the Row 1 panel ------------------------------------------------

void RowDrag::assign(const BarItem& item) {
    const auto bundles = bundlesByPid();
    const auto found = bundles.find(item.pid);
    const std::string bundle = found == bundles.end() ? "" : found->second;
    const std::string& app = item.app;
    std::string note;
    if (bundle.empty()) {
        note = app + "'s icon does not say which app owns it, so Orvelline " +
               "cannot record a move for it. To hide it, ⌘-drag it into the bar's " + "glowing left end.";
    } else if (bundle == ORVELLINE_BUNDLE()) {
        note = "That one is Orvelline's own icon. Its place is set in Settings.";
    } else {
        const auto positions =
            RowDragServices::readPositions ? RowDragServices::readPositions(bundle)
                                           : std::vector<std::pair<std::string, double>>{};
        const double divider = SeatStore::separatorPosition().value_or(0);
        if (!(divider > 0)) {
            note = "Orvelline does not know where its own divider sits yet, so it cannot " +
                   std::string("work out where to put ") + app + ".";
        } else if (positions.size() == 1) {
            // The keeper must not learn this write as the person's own drag.
            if (BarServices::suppressOwnWrites) BarServices::suppressOwnWrites(ownWriteSeconds);
            const bool written = RowDragServices::writePosition &&
                                 RowDragServices::writePosition(bundle, positions.front().first, divider + behindDivider);
            if (written) {
                Stats::record("icons.hide");
                lastDropItem_ = item;
                note = app + " is recorded: it moves behind the divider the next time " +
                       "it starts (macOS reads a saved position only at icon creation). " +
                       "Want it gone right now? ⌘-drag it into the bar's glowing left end.";
            } else {
                note = "Orvelline will not write " + app + "'s position.";
            }
        } else if (positions.empty()) {
            note = app + " has never saved a position, so there is nothing to move yet. " +
                   "⌘-drag it into the bar's glowing left end once and it will stay there.";
        } else {
            note = app + " owns " + std::to_string(positions.size()) + " icons and they cannot be told apart from " +
                   "outside, so Orvelline will not guess which one you meant. ⌘-drag it into " +
                   "the bar's glowing left end instead.";
        }
    }
    lastDropNote_ = note;
    if (panelOpen()) renderPanel();
}

void RowDrag::clearDropState() {
    lastDropNote_.clear();
    removalNote_.clear();
    lastDropItem_.reset();
}

// ---- The removal check ----------------------------------------------------------

void RowDrag::censusEntries(std::function<void(std::optional<std::vector<RemovalDiff::Positioned>>)> then) {
    // A walk refused, cut short or come back empty would read every
    // application it did not see as removed: such a look proves nothing.
    Census::walkFreshOffMain([then = std::move(then)](std::optional<Census::Walk> walk) {
        if (!walk || walk->items.empty() || walk->truncated || !Census::mayWalk()) return then(std::nullopt);
        (void)BucketModel::snapshot(walk->items);
        std::vector<RemovalDiff::Positioned> out;
        const auto bundles = bundlesByPid();
        for (const auto& i : walk->items) out.push_back({entryOf(i, bundles), i.x()});
        then(std::move(out));
    });
}

void RowDrag::scheduleRemovalCheck(std::vector<RemovalDiff::Entry> pre,
                                   std::optional<RemovalDiff::Positioned> dragged) {
    const uint64_t generation = generation_;
    platform::MainLoop::postAfter(firstLook, [pre = std::move(pre), dragged, generation] {
        RowDrag::shared().removalLook(pre, dragged, false, generation);
    });
}

void RowDrag::removalLook(std::vector<RemovalDiff::Entry> pre, std::optional<RemovalDiff::Positioned> dragged,
                          bool second, uint64_t generation) {
    if (generation != generation_) return;
    censusEntries([pre = std::move(pre), dragged, second, generation](auto post) mutable {
        if (post) RowDrag::shared().judgeRemoval(std::move(pre), dragged, second, generation, *post);
    });
}

void RowDrag::judgeRemoval(std::vector<RemovalDiff::Entry> pre, std::optional<RemovalDiff::Positioned> dragged,
                           bool second, uint64_t generation, const std::vector<RemovalDiff::Positioned>& post) {
    if (generation != generation_) return; // a later drag began while the bar was read
    std::vector<RemovalDiff::Entry> entries;
    for (const auto& p : post) entries.push_back(p.entry);
    const auto removed = RemovalDiff::removed(pre, entries, runningBundles(), ORVELLINE_BUNDLE());
    const auto moved = RemovalDiff::movedLeftNote(dragged, post);
    if (!second) {
        // The first look only decides whether a second one is taken: an item
        // can vanish for a moment while its application redraws it.
        if (removed.empty() && moved.empty()) return;
        platform::MainLoop::postAfter(secondLook, [pre = std::move(pre), dragged, generation] {
            RowDrag::shared().removalLook(pre, dragged, true, generation);
        });
        return;
    }
    if (!removed.empty()) {
        Stats::record("icons.removed");
        removalNote_ = RemovalDiff::note(removed);
        if (lastDropItem_) {
            const auto bundles = bundlesByPid();
            const std::string id = entryOf(*lastDropItem_, bundles).id;
            for (const auto& e : removed)
                if (e.id == id) {
                    lastDropItem_.reset();
                    break;
                }
        }
        std::string apps;
        for (const auto& e : removed) apps += (apps.empty() ? "" : ", ") + e.app;
        platform::host::systemLog("Orvelline: macOS removed " + apps + " after a ⌘-drag; the row says so.");
    } else if (!moved.empty()) {
        removalNote_ = moved;
        platform::host::systemLog("Orvelline: macOS committed a ⌘-drag reorder to the far left; the row says so.");
    } else {
        return;
    }
    if (panelOpen()) renderPanel();
    else if (dragScreen_) showPanel(*dragScreen_);
}

void RowDrag::resetForTests() {
    disarm();
    launched_ = false;
    commandDown_.reset();
    openedByUs_ = false;
    clearDropState();
    preDrag_.clear();
    candidatePre_.reset();
    dragScreen_.reset();
    ++generation_;
}

} // namespace orv
