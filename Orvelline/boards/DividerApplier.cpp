#include "Orvelline/boards/DividerApplier.hpp"

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"

namespace orv::DividerApplier {
namespace {

std::string whole(double v) { return wholeText(v); }

std::optional<double> mainDividerX(const std::vector<PlacedItem>& census) {
    for (const auto& item : census)
        if (item.ours && item.isTheDivider()) return item.x;
    return std::nullopt;
}

// One placement at a time: a request that comes while one is under way
// waits its turn (a few at most), so neither undoes the other's seat.
bool gBusy = false;
std::deque<std::function<void(Outcome)>> gWaiting;
constexpr size_t maxWaiting = 4;

void run(std::function<void(Outcome)> done);

std::vector<std::function<void()>> gWhenIdle;

void startNext() {
    if (gWaiting.empty()) {
        auto idle = std::move(gWhenIdle);
        gWhenIdle.clear();
        for (auto& then : idle) platform::MainLoop::post(std::move(then));
        return;
    }
    auto next = std::move(gWaiting.front());
    gWaiting.pop_front();
    platform::MainLoop::post([next = std::move(next)]() mutable { run(std::move(next)); });
}

// The curtain as the applier opened it: put back only while nobody set it since.
struct OpenedCurtain {
    bool wasCollapsed = false;
    std::uint64_t openedAt = 0;
    void open() {
        wasCollapsed = Curtain::collapsed();
        if (!wasCollapsed) return;
        Curtain::setCollapsed(false, StageCause::dividerPlacement);
        openedAt = Curtain::changeCount();
        SettingsBridge::run(SettingsBridge::syncHide);
    }
    void restore() const {
        if (!wasCollapsed || Curtain::changeCount() != openedAt) return;
        Curtain::setCollapsed(true, StageCause::dividerPlacement);
        SettingsBridge::run(SettingsBridge::syncHide);
    }
};

using Finish = std::function<void(Outcome)>;

// After the settle: the bar read back (walked off the main thread) judges it.
void readBack(Finish finish, std::optional<double> previous, std::optional<double> seated, double targetX,
              size_t misplaced, OpenedCurtain curtain) {
    Census::walkFreshOffMain([finish = std::move(finish), previous, seated, targetX, misplaced,
                              curtain](std::optional<Census::Walk> walk) mutable {
        const auto after = walk ? mainDividerX(Census::placed(walk->items)) : std::nullopt;
        Outcome outcome = verdict(after, targetX, misplaced);
        if (after && !outcome.landed && SeatStore::separatorPosition() == seated) {
            // A seat the system did not honour is not left behind.
            SeatStore::setSeat(OwnItems::separatorName, previous);
            SettingsBridge::run(SettingsBridge::rebuildHide);
        }
        Stats::record("preset.applied");
        curtain.restore();
        finish(std::move(outcome));
    });
}

// The placement worked out from the bar as read with the curtain open.
void place(const std::vector<PlacedItem>& census, Finish finish, OpenedCurtain curtain) {
    std::string planProblem;
    const IconPlan plan = IconPlan::load(&planProblem);
    const auto current = mainDividerX(census);
    auto analysis = DividerPlanner::analyse(census, plan, current);
    DividerPlanner::noteDamagedPlan(analysis, plan, planProblem);
    if (analysis.refusal) {
        curtain.restore();
        return finish({false, false, *analysis.refusal});
    }
    // Already where the plan wants it: nothing is stored or rebuilt.
    if (current && std::fabs(*current - analysis.targetX) < landingTolerance) {
        curtain.restore();
        Outcome outcome = verdict(current, analysis.targetX, analysis.misplaced.size());
        outcome.attempted = false;
        return finish(std::move(outcome));
    }
    const auto position =
        PositionScale::position(analysis.targetX, PositionScale::anchorsReaching(analysis.targetX, census));
    if (!position) {
        curtain.restore();
        const size_t wrongNow =
            current ? DividerPlanner::misplacedAt(census, plan, *current).size() : analysis.misplaced.size();
        return finish({false, false, unreachableSentence(analysis.targetX, wrongNow)});
    }

    const auto previous = SeatStore::separatorPosition();
    SeatStore::setSeparatorPosition(*position);
    SettingsBridge::run(SettingsBridge::rebuildHide);
    // The seat as the system took it from the rebuild; a change after this
    // one is someone else's and is kept.
    const auto seated = SeatStore::separatorPosition();

    // Read back only once the system has seated the rebuilt divider.
    const double targetX = analysis.targetX;
    const size_t misplaced = analysis.misplaced.size();
    platform::MainLoop::postAfter(settleSeconds, [finish = std::move(finish), previous, seated, targetX, misplaced,
                                                  curtain]() mutable {
        readBack(std::move(finish), previous, seated, targetX, misplaced, curtain);
    });
}

void run(Finish done) {
    gBusy = true;
    auto finish = [done = std::move(done)](Outcome outcome) {
        gBusy = false;
        done(std::move(outcome));
        startNext();
    };
    if (!Permissions::canListIcons()) return finish({false, false, noGrantSentence});
    // From macOS 27 the rows are held by concealment: re-apply it now.
    if (Concealer27::inUse()) {
        Curtain::refreshConcealment(true);
        return finish({false, true, macOS27Sentence});
    }
    // Without the curtain's rebuild a stored position would never be honoured.
    if (!SettingsBridge::rebuildHide) return finish({false, false, noRebuildSentence});

    // The hidden items are read with the curtain open, the bar walked off
    // the main thread.
    OpenedCurtain curtain;
    curtain.open();
    Census::walkFreshOffMain([finish = std::move(finish), curtain](std::optional<Census::Walk> walk) mutable {
        if (!walk) {
            curtain.restore();
            return finish({false, false, noGrantSentence});
        }
        place(Census::placed(walk->items), std::move(finish), curtain);
    });
}

} // namespace

std::string unreachableSentence(double targetX, size_t misplacedNow) {
    return "Orvelline cannot place the divider at x " + whole(targetX) +
           " by itself: no item whose stored place it can read sits on the far side of that spot. Command-drag the "
           "divider there yourself. " +
           std::to_string(misplacedNow) + (misplacedNow == 1 ? " icon is" : " icons are") +
           " on the wrong side of it now.";
}

Outcome verdict(std::optional<double> after, double targetX, size_t misplaced) {
    // A position that is not a number is no reading (it would compare as landed).
    if (after && !std::isfinite(*after)) after.reset();
    if (!after)
        return {true, false,
                "NOT MEASURED: the divider could not be read on the bar after its stored position was changed to "
                "aim at x " + whole(targetX) +
                    ", so whether it landed is unknown. Command-drag the divider yourself if it is not where you "
                    "want it."};
    if (std::fabs(*after - targetX) >= landingTolerance)
        return {true, false,
                "macOS did not move the divider to the requested spot (it sits at x " + whole(*after) +
                    ", the plan wants x " + whole(targetX) +
                    "), so Orvelline put its stored position back as it was. Command-drag the divider yourself "
                    "and it stays where you put it."};
    if (misplaced == 0) return {true, true, "The divider is placed and every icon is on the side you asked for."};
    return {true, true,
            "The divider is placed. " + std::to_string(misplaced) + " icons still need one Command-drag each."};
}

void apply(std::function<void(Outcome)> done) {
    platform::assertMain("DividerApplier::apply");
    if (!gBusy) return run(std::move(done));
    if (gWaiting.size() >= maxWaiting) return done({false, false, busySentence});
    gWaiting.push_back(std::move(done));
}

namespace {
bool gWaitsForOpen = false;
} // namespace

void applyUnasked() {
    platform::assertMain("DividerApplier::applyUnasked");
    if (Curtain::collapsed() && !Concealer27::inUse()) {
        if (!gWaitsForOpen)
            EventLog::record("divider.waiting", "the curtain is closed; the divider is placed when it next opens");
        gWaitsForOpen = true;
        return;
    }
    gWaitsForOpen = false;
    apply([](const Outcome&) {});
}

void curtainOpened() {
    if (!gWaitsForOpen || Curtain::collapsed()) return;
    gWaitsForOpen = false;
    // Not inside the curtain's own apply that told us.
    platform::MainLoop::post([] { apply([](const Outcome&) {}); });
}

bool waitsForOpen() { return gWaitsForOpen; }

void forgetWaiting() { gWaitsForOpen = false; }

void whenIdle(std::function<void()> then) {
    if (!gBusy && gWaiting.empty()) return then();
    gWhenIdle.push_back(std::move(then));
}

void armVerb() {
    RemoteVerb::handle(RemoteVerb::requestName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        apply([reply = std::move(reply)](Outcome outcome) {
            Stats::record("remote.place_divider");
            platform::host::systemLog("Orvelline: remote place-divider -> " + outcome.summary);
            reply(outcome.summary, outcome.landed, outcome.attempted);
        });
    });
}

} // namespace orv::DividerApplier
