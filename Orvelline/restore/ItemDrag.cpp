#include "Orvelline/restore/ItemDrag.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/foundation/DragStyles.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "platform/events/Events.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/simstate/JsonReader.hpp"

namespace orv::ItemDrag {
namespace {

namespace ev = platform::events;

std::mutex gFutileLock;
std::optional<std::set<std::string>> gFutile;
std::atomic<int> gFutileLoads{0};

double sinceLast(ev::EventType t) {
    return ev::EventSource::secondsSinceLastEventType(ev::SourceState::CombinedSession, uint32_t(t));
}

// The item's frame on a fresh reading, found by who it is.
std::optional<platform::Rect> findAgain(const Item& item) {
    std::map<int, std::string> bundles;
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId) bundles[a.pid] = *a.bundleId;
    for (const auto& i : Census::menuBarItems()) {
        auto it = bundles.find(i.pid);
        if (it != bundles.end() && it->second == item.bundle && i.label == item.label) return i.frame;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> targetX(double savedValue, const std::vector<Neighbour>& neighbours,
                              std::optional<double> fallbackLeftEdge) {
    const Neighbour* lower = nullptr;
    const Neighbour* upper = nullptr;
    for (const auto& n : neighbours) {
        if (n.value < savedValue && (!lower || n.value > lower->value)) lower = &n;
        if (n.value > savedValue && (!upper || n.value < upper->value)) upper = &n;
    }
    if (lower && upper) return (lower->x + upper->x) * 0.5;
    if (upper) return upper->x + 40;
    if (lower) return lower->x - 20;
    if (fallbackLeftEdge) return *fallbackLeftEdge - 20;
    return std::nullopt;
}

platform::Point dragStart(const platform::Rect& frame) { return {std::max(4.0, frame.midX()), frame.midY()}; }

int dragSteps(platform::Point start, double toX) {
    const double d = std::max(std::abs(toX - start.x), std::abs(12 - start.y));
    return std::max(12, int(d / 20));
}

bool personIntervened(double elapsed, double sinceMove, double sinceKey, double sinceScroll) {
    return sinceMove < elapsed - 0.35 || sinceKey < elapsed || sinceScroll < elapsed;
}

DragResult drag(const Item& item, double toX) {
    if (ButtonSide27::isRunning()) return DragResult::skipped;
    HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
    if (ItemMover::fastDrag(item.frame, toX)) return DragResult::landedFast;
    // The fast route may have moved things: start from where the item is now,
    // never from the old frame's centre where another item may sit.
    platform::Rect frame = item.frame;
    if (!item.bundle.empty() || !item.label.empty()) {
        const auto again = findAgain(item);
        if (!again) return DragResult::lost;
        frame = *again;
    }
    auto source = ev::EventSource::create(ev::SourceState::HIDSystem);
    if (!source) return DragResult::noSource;
    const platform::Point start = dragStart(frame);
    // The same pace and shape as the divider drag: Command flagged from the
    // approach on, a step per twenty points and a last step onto the target.
    ev::SyntheticDrag d(source, start, {toX, 12}, DragStyles::divider(dragSteps(start, toX)),
                        {[](ev::Event& e) { SyntheticMouse::stamp(e, e.type); }, {}});
    const double t0 = platform::Clock::uptime();
    while (!d.done()) {
        if (d.stage() == ev::SyntheticDrag::Stage::Step) {
            const double e = platform::Clock::uptime() - t0;
            if (personIntervened(e, sinceLast(ev::EventType::MouseMoved), sinceLast(ev::EventType::KeyDown),
                                 sinceLast(ev::EventType::ScrollWheel))) {
                d.abandon();
                platform::host::systemLog("Orvelline: drag abandoned mid-flight, the pointer is yours");
                return DragResult::abandoned;
            }
        }
        const auto pause = d.advance();
        if (!pause) break;
        if (*pause > 0) platform::sleepThread(*pause);
    }
    return DragResult::posted;
}

double secondsSinceLastInput() {
    double least = sinceLast(ev::EventType::MouseMoved);
    for (ev::EventType t : {ev::EventType::LeftMouseDown, ev::EventType::KeyDown, ev::EventType::ScrollWheel})
        least = std::min(least, sinceLast(t));
    return least;
}

bool barReadable(int totalItems, int itemsOnABar) { return totalItems < readableFloor || itemsOnABar > 0; }

std::string futileStore() { return SUPPORT_DIR + "/drag-futility.json"; }

namespace {
std::set<std::string> readFutile(bool setAside) {
    std::set<std::string> out;
    StoredFile::Options o;
    o.damagedEventId = "drag.futility.damaged";
    o.whatFollows = "every application's items may be dragged again";
    o.maxBytes = size_t(1) << 20;
    o.setAsideDamaged = setAside;
    (void)StoredFile::load(
        futileStore(),
        [&](const std::string& bytes, std::string& why) {
            const auto j = platform::simstate::parseBounded(bytes);
            if (!j.is_array() || !std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_string(); })) {
                why = "it is not a list of bundle identifiers";
                out.clear();
                return false;
            }
            for (const auto& e : j) out.insert(e.get<std::string>());
            return true;
        },
        o);
    return out;
}
} // namespace

std::set<std::string> loadFutile() {
    ++gFutileLoads;
    return readFutile(false);
}

const std::set<std::string>& dragProvenFutile() {
    std::lock_guard lock(gFutileLock);
    if (!gFutile) gFutile = loadFutile();
    return *gFutile;
}

void saveFutile() {
    std::set<std::string> now;
    {
        std::lock_guard lock(gFutileLock);
        if (!gFutile) gFutile = loadFutile();
        now = *gFutile;
    }
    (void)readFutile(true); // a damaged file is kept aside, never overwritten
    nlohmann::json j = nlohmann::json::array();
    for (const auto& id : now) j.push_back(id); // std::set: ascending
    (void)platform::fs::makePrivateDir(SUPPORT_DIR);
    (void)StoredFile::save(futileStore(), j.dump());
}

bool mayDrag(const std::string& bundle, const std::set<std::string>& provenFutile) {
    return !provenFutile.count(bundle);
}

std::set<std::string> futileAfter(const std::vector<std::string>& attempted, const std::set<std::string>& stillStranded,
                                  const std::set<std::string>& existing) {
    std::set<std::string> out = existing;
    for (const auto& id : attempted)
        if (stillStranded.count(id)) out.insert(id);
    return out;
}

void recordDragOutcome(const std::vector<std::string>& attempted, const std::set<std::string>& stillStranded) {
    {
        std::lock_guard lock(gFutileLock);
        if (!gFutile) gFutile = loadFutile();
        gFutile = futileAfter(attempted, stillStranded, *gFutile);
    }
    saveFutile(); // every recorded outcome rewrites the file
}

void resetFutileForTests() {
    std::lock_guard lock(gFutileLock);
    gFutile.reset();
    gFutileLoads = 0;
}

int futileLoads() { return gFutileLoads; }

} // namespace orv::ItemDrag
