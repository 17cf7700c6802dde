// The button-side passes: one icon at a time, a fresh reading of the bar
// before and after every Command-drag, stopping the moment a person comes
// back, the screen locks or the display sleeps.
#include <algorithm>
#include <limits>
#include <memory>

#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/OwnWork.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/LogoState.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/DragStyles.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/events/SyntheticDrag.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::ButtonSide27 {
namespace {

using platform::MainLoop;
using platform::events::Event;
using platform::events::EventType;

enum class Stage { plan, beforeMove, afterMove };

constexpr const char* kLogId = "layout.buttonSide";
constexpr double kIdleFloor = 300;
constexpr double kArmEvery = 600;

struct PassState {
    bool isRunning = false;
    bool tidying = false;
    bool pendingLefts = false;
    double lastPass = -std::numeric_limits<double>::infinity();
    std::map<std::string, Refusal> refused;
    int cap = 12;
    std::function<void()> then;
    std::vector<Move> planned;
    size_t step = 0;
    std::vector<std::string> moved;
    std::vector<std::string> left;
    InputWatch watch;
};

PassState& st() {
    static PassState* s = new PassState(); // main thread only; lives for the process
    return *s;
}

platform::SerialQueue& dragQueue() {
    static auto* q = new platform::SerialQueue("com.zentrova.orvelline.buttonside", platform::QoS::UserInitiated);
    return *q;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

size_t bound() { return std::min(st().planned.size(), size_t(std::max(st().cap, 0))); }

bool idleEnough() {
    // The idle gate for unasked input: the person has been away long enough.
    return BarServices::secondsSinceLastInputNow() >= kIdleFloor;
}

std::optional<Refusal> refusalOf(const std::string& key) {
    auto it = st().refused.find(key);
    if (it == st().refused.end()) return std::nullopt;
    return it->second;
}

void nextMove();
void advance(Stage stage, const std::optional<Reading>& r);

void finish(const std::optional<std::string>& note = std::nullopt, bool quiet = false) {
    auto& s = st();
    if (s.planned.size() > size_t(s.cap)) s.left.push_back(std::to_string(s.planned.size() - size_t(s.cap)) + " more next pass");
    if (note) {
        EventLog::record(kLogId, *note);
    } else if (!quiet) {
        std::string line = "moved " + std::to_string(s.moved.size()) + " to their side of the Orvelline button";
        if (!s.moved.empty()) line += ": " + joined(s.moved);
        if (!s.left.empty()) line += "; left: " + joined(s.left);
        EventLog::record(kLogId, line);
    }
    s.isRunning = false;
    auto then = std::move(s.then);
    s.then = nullptr;
    if (then) then();
}

void walk(Stage stage) {
    if (!Census::mayWalk()) {
        finish(std::string("NOT MEASURED: the bar could not be read"));
        return;
    }
    Conceal27Work::dispatch(platform::QoS::UserInitiated, [stage] {
        auto w = std::make_shared<Census::Walk>(Census::walk(Census::walkBudget));
        MainLoop::post([stage, w] {
            Census::land(*w);
            advance(stage, reading(w->items));
        });
    });
}

void stopForPerson() {
    auto& s = st();
    for (size_t i = s.step; i < bound(); ++i) s.left.push_back(s.planned[i].name + " (the Mac came back into use)");
    s.step = std::max(s.step, bound());
    finish();
}

void stepDone() {
    ++st().step;
    nextMove();
}

void nextMove() {
    auto& s = st();
    if (s.step >= bound()) {
        finish();
        return;
    }
    if (s.watch.personReturned() || !screenIsUsable()) {
        stopForPerson();
        return;
    }
    walk(Stage::beforeMove);
}

void advance(Stage stage, const std::optional<Reading>& r) {
    auto& s = st();
    switch (stage) {
    case Stage::plan: {
        if (!r) {
            finish(std::string("NOT MEASURED: the Orvelline button was not on the bar"));
            return;
        }
        const double now = platform::Clock::wall();
        s.planned.clear();
        for (auto& m : moves(r->icons, r->button.midX(), r->button.minX(), r->notchMaxX))
            if (mayTry(refusalOf(m.key), now)) s.planned.push_back(m);
        if (s.planned.empty()) {
            finish(std::nullopt, true);
            return;
        }
        // The moves change other apps' stored positions: not the person's doing.
        if (BarServices::suppressOwnWrites) BarServices::suppressOwnWrites(120);
        s.watch = InputWatch();
        nextMove();
        return;
    }
    case Stage::beforeMove: {
        const Move move = s.planned[s.step];
        const platform::Rect* frame = nullptr;
        if (r)
            if (auto it = r->frames.find(move.key); it != r->frames.end()) frame = &it->second;
        if (!frame) {
            s.left.push_back(move.name + " (no longer on the bar)");
            stepDone();
            return;
        }
        auto fresh = moves(r->icons, r->button.midX(), r->button.minX(), r->notchMaxX);
        if (std::find(fresh.begin(), fresh.end(), move) == fresh.end()) {
            stepDone(); // already on its side
            return;
        }
        if (move.toRightOfButton && r->notchMaxX && r->button.minX() - frame->width() < *r->notchMaxX) {
            s.left.push_back(move.name + " (moving it would put the Orvelline button under the camera housing)");
            stepDone();
            return;
        }
        if (s.watch.personReturned() || !screenIsUsable()) {
            stopForPerson();
            return;
        }
        const double to = dropX(r->button.minX(), r->button.width(), move.toRightOfButton);
        // Stored positions that change around our own drag are not a
        // person's moves for the hand-move learner.
        HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
        dragAlongBar(*frame, to, r->button.midY(), s.watch, [](bool ok, InputWatch watch) {
            HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
            st().watch = watch;
            if (!ok) {
                stopForPerson();
                return;
            }
            MainLoop::postAfter(0.5, [] { walk(Stage::afterMove); });
        });
        return;
    }
    case Stage::afterMove: {
        const Move move = s.planned[s.step];
        const Icon* icon = nullptr;
        if (r)
            for (const auto& i : r->icons)
                if (i.key == move.key) icon = &i;
        if (!icon) {
            s.left.push_back(move.name + " (not measured after the drop)");
        } else if (move.toRightOfButton ? icon->x > r->button.midX() : icon->x < r->button.midX()) {
            s.moved.push_back(move.name);
            s.refused.erase(move.key);
        } else {
            auto prev = refusalOf(move.key);
            s.refused[move.key] = {(prev ? prev->count : 0) + 1, platform::Clock::wall()};
            s.left.push_back(move.name + " (macOS kept it where it was)");
        }
        stepDone();
        return;
    }
    }
}

// The drag, as a chain of steps on the drag queue so that its waits block
// only that queue (and follow the process clock).
struct Drag {
    std::optional<platform::Point> home;
    InputWatch watch;
    std::function<void(bool, InputWatch)> done;
    std::unique_ptr<platform::events::SyntheticDrag> drag; // after the watch: it lets go before the watch goes
};

bool interrupted(const Drag& d) { return d.watch.personReturned() || !screenIsUsable(); }

void answer(const std::shared_ptr<Drag>& d, bool ok) {
    auto done = std::move(d->done);
    InputWatch watch = d->watch;
    MainLoop::post([done, ok, watch] { done(ok, watch); });
}

// Posts the drag's next event and runs `next` on the drag queue after its pause.
void advanceThen(const std::shared_ptr<Drag>& d, std::function<void()> next) {
    dragQueue().asyncAfter(d->drag->advance().value_or(0), std::move(next));
}

void release(const std::shared_ptr<Drag>& d) {
    const bool before = interrupted(*d);
    if (before)
        d->drag->abandon();
    else
        d->drag->advance();
    if (before || interrupted(*d)) {
        answer(d, false);
        return;
    }
    if (d->home) {
        platform::events::warpMouseCursorPosition(*d->home);
        d->watch.note(uint32_t(EventType::MouseMoved)); // the warp is ours, not a person
    }
    answer(d, true);
}

void dragStep(const std::shared_ptr<Drag>& d) {
    if (d->drag->stage() == platform::events::SyntheticDrag::Stage::Release) {
        release(d);
        return;
    }
    if (interrupted(*d)) {
        d->drag->abandon();
        platform::host::systemLog("Orvelline: button-side drag abandoned mid-flight, the pointer is yours");
        answer(d, false);
        return;
    }
    advanceThen(d, [d] { dragStep(d); });
}

void runTidy() {
    auto& s = st();
    s.tidying = true;
    s.pendingLefts = false;
    LogoState::quiet = true;
    EventLog::record(kLogId, "tidy: the curtain opened at idle to move row icons left of the button");
    // Through the setter, so the opening and the re-close are logged and the
    // re-close is followed by a drift check like any other.
    CurtainState::setCollapsed(false, StageCause::tidy);
    if (SettingsBridge::syncHide) SettingsBridge::syncHide();
    auto close = [] {
        CurtainState::setCollapsed(true, StageCause::tidy);
        if (SettingsBridge::syncHide) SettingsBridge::syncHide();
        st().tidying = false;
        EventLog::record(kLogId, "tidy: the curtain is closed again");
        MainLoop::postAfter(1, [] { LogoState::quiet = false; });
    };
    MainLoop::postAfter(2.5, [close] {
        auto& s = st();
        if (s.isRunning) {
            auto old = std::move(s.then);
            s.then = [old, close] {
                if (old) old();
                close();
            };
        } else {
            realize(12, close);
        }
    });
}

} // namespace

bool isRunning() { return st().isRunning; }
bool tidying() { return st().tidying; }
bool pendingLefts() { return st().pendingLefts; }

void resetForTests() { st() = PassState(); }

void dragAlongBar(const platform::Rect& frame, double toX, double barMidY, InputWatch watch,
                  std::function<void(bool, InputWatch)> done) {
    auto d = std::make_shared<Drag>();
    d->watch = std::move(watch);
    d->done = std::move(done);
    const platform::Point from{frame.midX(), barMidY};
    const platform::Point to{toX, barMidY};
    dragQueue().async([d, from, to] {
        auto source = platform::events::EventSource::create(platform::events::SourceState::HIDSystem);
        if (!source) {
            answer(d, false);
            return;
        }
        d->home = Event::null().location;
        Drag* raw = d.get();
        d->drag = std::make_unique<platform::events::SyntheticDrag>(
            source, from, to, DragStyles::buttonSide(),
            platform::events::SyntheticDrag::Hooks{[](Event& e) { SyntheticMouse::stamp(e, e.type); },
                                                   [raw](const Event& e) { raw->watch.note(uint32_t(e.type)); }});
        advanceThen(d, [d] {
            if (interrupted(*d)) {
                answer(d, false);
                return;
            }
            advanceThen(d, [d] { dragStep(d); });
        });
    });
}

void realize(int cap, std::function<void()> then) {
    platform::assertMain("ButtonSide27::realize");
    auto& s = st();
    if (s.isRunning) return;
    s.lastPass = platform::Clock::wall();
    if (!Concealer27::inUse() || !screenIsUsable() || !idleEnough()) {
        if (then) then();
        return;
    }
    s.isRunning = true;
    s.cap = cap;
    s.then = std::move(then);
    s.planned.clear();
    s.moved.clear();
    s.left.clear();
    s.step = 0;
    walk(Stage::plan);
}

void armIfNeeded() {
    platform::assertMain("ButtonSide27::armIfNeeded");
    auto& s = st();
    if (!Concealer27::inUse() || !Permissions::canListIcons() || !screenIsUsable()) return;
    if (s.isRunning || s.tidying) return;
    if (!(platform::Clock::wall() - s.lastPass > kArmEvery)) return;
    if (!idleEnough()) return;
    if (arm(CurtainState::collapsed(), CurtainState::isEnabled(), s.pendingLefts) == Arm::tidy) runTidy();
    else realize(12);
}

void noteCurtainOpened() {
    platform::assertMain("ButtonSide27::noteCurtainOpened");
    auto& s = st();
    if (!Concealer27::inUse() || !Permissions::canListIcons() || s.isRunning || s.tidying) return;
    MainLoop::postAfter(2, [] {
        auto& s = st();
        if (CurtainState::collapsed() || s.isRunning || s.tidying || !Census::mayWalk()) return;
        Conceal27Work::dispatch(platform::QoS::Utility, [] {
            auto w = std::make_shared<Census::Walk>(Census::walk(Census::walkBudget));
            MainLoop::post([w] {
                Census::land(*w);
                auto r = reading(w->items);
                if (!r) return;
                std::vector<std::string> names;
                const double now = platform::Clock::wall();
                for (auto& m : moves(r->icons, r->button.midX(), r->button.minX(), r->notchMaxX))
                    if (!m.toRightOfButton && mayTry(refusalOf(m.key), now)) names.push_back(m.name);
                st().pendingLefts = !names.empty();
                if (names.empty()) return;
                EventLog::record(kLogId, "the curtain opened with " + std::to_string(names.size()) + " row icon" +
                                             (names.size() == 1 ? "" : "s") + " right of the button (" +
                                             joined(names) + "); tidied at the next idle");
            });
        });
    });
}

} // namespace orv::ButtonSide27
