#include "Orvelline/restore/ItemDrag.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/foundation/DragStyles.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/events/Events.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::ItemDrag {
namespace {

namespace ev = platform::events;

// Each application proven futile, with when it was (seconds since 1970).
using Futile = std::map<std::string, double>;
std::mutex gFutileLock;
std::optional<Futile> gFutile;
std::atomic<int> gFutileLoads{0};

// The app's own last synthetic input: when it began and ended (wall clock, as
// the window server keeps input times), the person's idle seconds when it
// began, and whether the person touched the Mac during it.
struct OwnInput {
    double start = 0, end = 0, idleBefore = 0;
    bool personTouched = false;
};
std::mutex gOwnInputLock;
std::optional<OwnInput> gOwnInput;

std::set<std::string> namesOf(const Futile& futile) {
    std::set<std::string> out;
    for (const auto& [bundle, at] : futile) out.insert(bundle);
    return out;
}

double sinceLast(ev::EventType t) {
    return ev::EventSource::secondsSinceLastEventType(ev::SourceState::CombinedSession, uint32_t(t));
}

// The item's frame on a fresh reading, found by who it is.
std::optional<platform::Rect> findAgain(const Item& item, const std::vector<BarItem>& items) {
    std::map<int, std::string> bundles;
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId) bundles[a.pid] = *a.bundleId;
    // An app without a bundle id (a helper) is found by its label alone.
    for (const auto& i : items) {
        auto it = bundles.find(i.pid);
        const std::string bundle = it == bundles.end() ? std::string() : it->second;
        if (bundle == item.bundle && i.label == item.label) return i.frame;
    }
    return std::nullopt;
}

// The fast route and the reading after it run here, never on the main thread.
platform::SerialQueue& fastRouteQueue() {
    static auto* q = new platform::SerialQueue("com.zentrova.orvelline.itemdrag", platform::QoS::UserInitiated);
    return *q;
}

// How often a drag waiting for its fast route looks again.
constexpr double kFastRoutePoll = 0.02;

// What the fast route answered: whether it landed, else where the item is now.
struct FastAnswer {
    std::mutex lock;
    bool done = false;
    bool landed = false;
    bool released = false; // the route let go of an item somewhere
    std::optional<platform::Rect> now;
};

// Whether the item sits where stranded items sit, at the screen's left edge.
bool atEdge(const platform::Rect& frame) {
    return StrandedItems::edgeFloor < frame.minX() && frame.minX() <= StrandedItems::edgeCeiling;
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

struct Run::State {
    Item item;
    double toX = 0;
    bool started = false;
    std::optional<DragResult> result;
    double idle = 0, startWall = 0, t0 = 0;
    std::optional<ev::SyntheticDrag> drag;

    // The app's own input spans the whole drag: input within it is not the person's.
    void finish(DragResult r) {
        result = r;
        drag.reset();
        std::lock_guard lock(gOwnInputLock);
        gOwnInput = OwnInput{startWall, platform::Clock::wall(), idle, r == DragResult::abandoned};
    }

    std::shared_ptr<FastAnswer> fast;
    double fastAsked = 0;
    bool blocking = false;
    Way way = Way::fastFirst;

    // A run dropped while its fast route runs ends its share of the own moves.
    ~State() {
        if (fast) HandMoves::endOwnMove();
    }

    // The fast route first, off the main thread: the caller's loop turns
    // meanwhile, asking again after each pause.
    std::optional<double> begin() {
        started = true;
        if (ButtonSide27::isRunning()) {
            result = DragResult::skipped;
            return std::nullopt;
        }
        idle = secondsSinceLastInput();
        startWall = platform::Clock::wall();
        HandMoves::lastSyntheticMoveAt = startWall;
        if (way == Way::commandDragOnly) return commandDrag(item.frame);
        HandMoves::beginOwnMove();
        fast = std::make_shared<FastAnswer>();
        fastAsked = platform::Clock::uptime();
        auto job = [fast = fast, item = item, toX = toX] {
            const double began = platform::Clock::uptime();
            const bool landed = ItemMover::fastDragOffMain(item.frame, toX, 0);
            const bool released = sinceLast(ev::EventType::LeftMouseUp) < platform::Clock::uptime() - began;
            // The fast route may have moved things: the drag starts from where
            // the item is now, never from the old frame's centre where another
            // item may sit.
            std::optional<platform::Rect> now = item.frame;
            if (!landed && (!item.bundle.empty() || !item.label.empty()))
                now = findAgain(item, Census::walk(Census::walkBudget).items);
            std::lock_guard hold(fast->lock);
            fast->done = true;
            fast->landed = landed;
            fast->released = released;
            fast->now = now;
        };
        if (blocking) {
            // The caller waits anyway: the route runs to its end before the step
            // returns. Once the app is ending it runs no more, and is given up.
            platform::ending::OwnedThread route;
            if (route.start("orv.drag-route", std::move(job))) route.join();
            return 0.0;
        }
        if (fastRouteExecutor)
            fastRouteExecutor(std::move(job));
        else
            fastRouteQueue().async(std::move(job));
        return kFastRoutePoll;
    }

    // Once the fast route answered: done, or a Command-drag made ready. A
    // route that never answers is given up, so that no caller waits for ever.
    std::optional<double> afterFast() {
        FastAnswer answer;
        bool gaveUp = false;
        {
            std::lock_guard hold(fast->lock);
            if (!fast->done) {
                if (platform::Clock::uptime() - fastAsked < fastRouteLimit) return kFastRoutePoll;
                gaveUp = true;
            }
            answer.landed = fast->landed;
            answer.released = fast->released;
            answer.now = fast->now;
        }
        fast.reset();
        HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
        HandMoves::endOwnMove();
        if (gaveUp) {
            platform::host::systemLog("Orvelline: a drag's fast route did not answer in time; the drag is dropped");
            return finish(DragResult::lost), std::nullopt;
        }
        if (answer.landed) return finish(DragResult::landedFast), std::nullopt;
        if (!answer.now) return finish(DragResult::lost), std::nullopt;
        // The route's drag reached its drop and the item is back at the edge:
        // it has nowhere to go, and a Command-drag would get the same answer.
        if (answer.released && atEdge(*answer.now)) return finish(DragResult::posted), std::nullopt;
        return commandDrag(*answer.now);
    }

    // The Command-drag from where the item is now.
    std::optional<double> commandDrag(const platform::Rect& now) {
        auto source = ev::EventSource::create(ev::SourceState::HIDSystem);
        if (!source) return finish(DragResult::noSource), std::nullopt;
        const platform::Point start = dragStart(now);
        // The same pace and shape as the divider drag: Command flagged from the
        // approach on, a step per twenty points and a last step onto the target.
        drag.emplace(source, start, platform::Point{toX, 12}, DragStyles::divider(dragSteps(start, toX)),
                     ev::SyntheticDrag::Hooks{[](ev::Event& e) { SyntheticMouse::stamp(e, e.type); }, {}});
        t0 = platform::Clock::uptime();
        return 0.0;
    }

    std::optional<double> next() {
        if (fast) return afterFast();
        if (drag->done()) return finish(DragResult::posted), std::nullopt;
        if (drag->stage() == ev::SyntheticDrag::Stage::Step) {
            const double e = platform::Clock::uptime() - t0;
            if (personIntervened(e, sinceLast(ev::EventType::MouseMoved), sinceLast(ev::EventType::KeyDown),
                                 sinceLast(ev::EventType::ScrollWheel))) {
                drag->abandon();
                platform::host::systemLog("Orvelline: drag abandoned mid-flight, the pointer is yours");
                return finish(DragResult::abandoned), std::nullopt;
            }
        }
        const auto pause = drag->advance();
        if (!pause) return finish(DragResult::posted), std::nullopt;
        return *pause;
    }
};

Run::Run(const Item& item, double toX, bool blocking, Way way) : s_(std::make_shared<State>()) {
    s_->item = item;
    s_->toX = toX;
    s_->blocking = blocking;
    s_->way = way;
}

bool dropsAtEdge(double toX) { return toX <= StrandedItems::edgeCeiling; }

std::optional<double> Run::step() {
    if (s_->result) return std::nullopt;
    return s_->started ? s_->next() : s_->begin();
}

DragResult Run::result() const { return s_->result.value_or(DragResult::skipped); }

DragResult drag(const Item& item, double toX) {
    Run run(item, toX, true);
    while (const auto pause = run.step())
        if (*pause > 0) platform::sleepThread(*pause);
    return run.result();
}

double secondsSinceLastInput() {
    double least = sinceLast(ev::EventType::MouseMoved);
    for (ev::EventType t : {ev::EventType::LeftMouseDown, ev::EventType::KeyDown, ev::EventType::ScrollWheel})
        least = std::min(least, sinceLast(t));
    // Input that falls within the app's own last drag is the app's: the
    // person has been idle since before that drag began.
    std::lock_guard lock(gOwnInputLock);
    if (!gOwnInput || gOwnInput->personTouched) return least;
    const double now = platform::Clock::wall(), last = now - least;
    const double slack = 0.05;
    if (last < gOwnInput->start - slack || last > gOwnInput->end + slack) return least;
    return gOwnInput->idleBefore + (now - gOwnInput->start);
}

bool barReadable(int totalItems, int itemsOnABar) { return totalItems < readableFloor || itemsOnABar > 0; }

std::string futileStore() { return SUPPORT_DIR + "/drag-futility.json"; }

namespace {
// The file: an object of bundle identifiers and when each was proven futile;
// the older list of identifiers alone reads as proven now.
Futile readFutile(bool setAside) {
    const double now = platform::Clock::wall();
    Futile out = StoredFile::loadDecoded<Futile>(
        futileStore(),
        [now](const std::string& bytes) -> std::optional<Futile> {
            const auto j = platform::jsonio::parseBounded(bytes);
            const bool list = j.is_array() && std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_string(); });
            const bool dated = j.is_object() && std::all_of(j.begin(), j.end(), [](const auto& e) {
                                   return e.is_number() && std::isfinite(e.template get<double>());
                               });
            if (!list && !dated) return std::nullopt;
            Futile read;
            if (list)
                for (const auto& e : j) read[e.get<std::string>()] = now;
            else
                for (const auto& [bundle, at] : j.items()) read[bundle] = at.get<double>();
            return read;
        },
        "it is not a list of bundle identifiers",
        {"drag.futility.damaged", "every application's items may be dragged again", size_t(1) << 20, setAside});
    // Apps change and bars change: a proof grows stale.
    std::erase_if(out, [now](const auto& e) { return !(now - e.second < futileLifetime); });
    return out;
}

Futile& futileInMemory() {
    if (!gFutile) {
        ++gFutileLoads;
        gFutile = readFutile(false);
    }
    return *gFutile;
}

void writeFutile(const Futile& futile) {
    (void)readFutile(true); // a damaged file is kept aside, never overwritten
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [bundle, at] : futile) j[bundle] = at; // std::map: ascending
    (void)platform::fs::makePrivateDir(SUPPORT_DIR);
    (void)StoredFile::save(futileStore(), j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
} // namespace

std::set<std::string> loadFutile() {
    ++gFutileLoads;
    return namesOf(readFutile(false));
}

std::set<std::string> dragProvenFutile() {
    std::lock_guard lock(gFutileLock);
    return namesOf(futileInMemory());
}

void saveFutile() {
    Futile now;
    {
        std::lock_guard lock(gFutileLock);
        now = futileInMemory();
    }
    writeFutile(now);
}

void forgetFutile(const std::string& why) {
    {
        std::lock_guard lock(gFutileLock);
        if (futileInMemory().empty() && !StoredFile::exists(futileStore())) return;
        gFutile = Futile{};
    }
    // After a write still behind, never before it.
    (void)StoredFile::remove(futileStore());
    EventLog::record("drag.futility.forgotten", "every application's items may be dragged again: " + why);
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
    Futile now;
    {
        std::lock_guard lock(gFutileLock);
        Futile& futile = futileInMemory();
        const double at = platform::Clock::wall();
        for (const auto& id : futileAfter(attempted, stillStranded, namesOf(futile))) futile.emplace(id, at);
        now = futile;
    }
    writeFutile(now); // every recorded outcome rewrites the file
}

void resetFutileForTests() {
    {
        std::lock_guard lock(gFutileLock);
        gFutile.reset();
        gFutileLoads = 0;
    }
    std::lock_guard lock(gOwnInputLock);
    gOwnInput.reset();
}

int futileLoads() { return gFutileLoads; }

} // namespace orv::ItemDrag
