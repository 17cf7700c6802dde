// The restore pass and the rescue of stranded items.
#include "Orvelline/restore/LayoutRestore.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/CensusAwait.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "Orvelline/restore/LaunchStage.hpp"
#include "Orvelline/restore/PlanReturn.hpp"
#include "Orvelline/restore/RestoreReading.hpp"
#include "Orvelline/restore/StageGuard.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::LayoutRestore {
namespace {

std::vector<std::string> labelsOf(const std::vector<StrandRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

void endPass(Outcome outcome, const Done& done) {
    running = false;
    if (realizeDeferred) {
        realizeDeferred = false;
        if (syncArmRealize) syncArmRealize();
    }
    if (pendingUserRestore) {
        pendingUserRestore = false;
        restore(true);
    }
    if (done) done(outcome);
}

void report(Outcome& o) {
    Stats::record("layout.restore");
    o.summary = sentence(o);
    // Other apps' labels go to files cut to a fixed length; the asker gets the whole words.
    const std::string logged = loggedSentence(o);
    EventLog::record("layout.restore", logged);
    platform::host::systemLog("Orvelline: layout restore -> " + logged);
}

platform::Task pass(bool userInitiated, Done done) {
    // 1. Turn-away.
    if (running || layoutSyncPassInFlight()) {
        const std::string message = turnAwayMessage(running, userInitiated);
        if (userInitiated) {
            pendingUserRestore = true;
            if (!running) retryUserRestoreAfterPass(0);
        }
        EventLog::record("layout.restore", message);
        Outcome o;
        o.turnedAway = true;
        o.measured = false;
        o.summary = message;
        if (done) done(o);
        co_return;
    }
    // 2. Start.
    running = true;
    Outcome o;
    if (userInitiated) {
        // The pass never waits on the futility file: it lands behind.
        const StoredFile::WritesBehind behind;
        ItemDrag::forgetFutile("you asked for your layout back");
    }
    // 3. Accessibility.
    if (!QVPermissionProbes::accessibility()) {
        o.measured = false;
        o.summary = sentence(o);
        endPass(std::move(o), done);
        co_return;
    }
    const bool concealing = Concealer27::inUse();
    // 4. Stage reclose.
    if (consentFor(userInitiated, ItemDrag::secondsSinceLastInput()).mayRecloseStage && LaunchStage::closedAtLaunch() &&
        !CurtainState::collapsed()) {
        CurtainState::setCollapsed(true, StageCause::layoutRestore);
        CurtainState::alwaysHiddenExpanded = false;
        SettingsBridge::run(SettingsBridge::syncHide);
        o.stageReclosed = true;
    }
    // 5. Control guard.
    {
        const auto seats = OwnItems::currentSeats();
        o.controlsReseated = StageGuard::swallowedControls(seats);
        if (!o.controlsReseated.empty()) {
            OwnItems::forceSeedControlSeats();
            Stats::record("layout.control_guard");
        } else if (!StageGuard::tiedControls(seats).empty()) {
            OwnItems::forceSeedControlSeats();
            Stats::record("layout.control_guard.tie_normalized");
        }
    }
    // 6.
    ArrangementKeeper::shared().suppressForOwnWrites(12);
    // 7. Open for the rebuild, only for a pass the person asked for: one the
    // app started by itself (a launch, a display change, drift) rebuilds
    // behind the closed curtain, so nobody sees it open and close on its own.
    const bool closed = CurtainState::collapsed() && !concealing;
    const bool opened = closed && userInitiated;
    if (opened) {
        CurtainState::setCollapsed(false, StageCause::layoutRestore);
        SettingsBridge::run(SettingsBridge::syncHide);
    }
    // 8. Rebuild.
    SettingsBridge::run(SettingsBridge::rebuildOwnItems);
    o.ownRebuilt = true;
    // 9. Once the logo shows on the bar, close again what the pass opened.
    // Behind a closed curtain the shell's own check after the rebuild
    // rescues a logo that does not show.
    if (closed) {
        const double start = platform::Clock::uptime();
        co_await settle(0.3);
        auto visible = [] { return SettingsBridge::logoVisiblyOnBar && SettingsBridge::logoVisiblyOnBar(); };
        while (!visible() && platform::Clock::uptime() - start < 3.0) co_await settle(0.1);
        const std::string ms = wholeText((platform::Clock::uptime() - start) * 1000);
        const std::string bar = opened ? "open" : "closed";
        const std::string then = opened ? "collapsing" : "the curtain stays closed";
        EventLog::record("layout.rebuildSettled", visible() ? "logo on the " + bar + " bar after " + ms + "ms; " + then
                                                            : "NOT MEASURED, logo not visibly on the bar after " + ms +
                                                                  "ms; " + (opened ? "collapsing anyway" : then));
        if (opened) {
            CurtainState::setCollapsed(true, StageCause::layoutRestore);
            SettingsBridge::run(SettingsBridge::syncHide);
        }
    }
    // 10. Stranded items.
    // Each reading is walked off the main thread; the pass resumes with it.
    // A reading serves every step up to the pass's next drag, restart or
    // curtain change: nothing of the pass moved the bar in between.
    std::vector<BarItem> walked = co_await Census::freshItems();
    const auto stranded = StrandedItems::live(walked);
    o.strandedBefore = labelsOf(stranded);
    o.besideMenus = labelsOf(StrandedItems::liveBesideMenus(walked));
    if (!stranded.empty()) Stats::record("layout.stranded");
    bool fresh = true;
    if (std::any_of(stranded.begin(), stranded.end(),
                    [](const StrandRow& r) { return r.bundle == Arrangement::controlCenterDomain; })) {
        o.controlCenterRestarted = ArrangementKeeper::restartControlCenter();
        fresh = !o.controlCenterRestarted;
    }
    // 11. Readability.
    {
        if (!fresh) walked = co_await Census::freshItems();
        const Reading r = Reading::take(walked);
        if (!ItemDrag::barReadable(int(r.items.size()), r.onBarCount())) {
            o.barUnreadable = true;
            Stats::record("layout.bar_unreadable");
        }
    }
    // The reading stays the bar as it is until the pass drags.
    std::optional<std::vector<BarItem>> settled = walked;
    auto dragsAllowed = [userInitiated] {
        return consentFor(userInitiated, ItemDrag::secondsSinceLastInput()).mayDrag;
    };
    // 12. Rescue.
    {
        std::vector<StrandRow> onBar;
        o.stillStranded.clear();
        for (const auto& r : stranded) {
            if (r.bundle == Arrangement::controlCenterDomain) continue;
            if (!r.onBar)
                o.stillStranded.push_back(r.label);
            else
                onBar.push_back(r);
        }
        if (!onBar.empty()) {
            if (!o.barUnreadable && dragsAllowed()) {
                settled.reset();
                Rescue rescue(onBar, walked);
                // Each row is read for on a reading taken since the last drag;
                // a row that dragged nothing leaves the reading as it was.
                std::optional<std::vector<BarItem>> reading = std::move(walked);
                while (rescue.anyLeft()) {
                    if (!reading) reading = co_await Census::freshItems();
                    if (!rescue.startNext(o, *reading)) break;
                    bool dragged = false;
                    while (const auto pause = rescue.step()) {
                        dragged = true;
                        co_await platform::sleep(*pause);
                    }
                    if (dragged) {
                        reading.reset();
                        co_await platform::yieldToMain();
                    }
                }
                co_await settle(0.6);
                std::optional<Census::Walk> after;
                if (QVPermissionProbes::accessibility() && Census::mayWalk()) after = co_await Census::freshWalk();
                // Nothing of the pass moves the bar again before the order
                // fixes: the reading that measures the rescue serves them.
                if (after) settled = after->items;
                {
                    const StoredFile::WritesBehind behind;
                    rescue.finish(o, std::move(after));
                }
            } else {
                o.dragsSkippedNotIdle = true;
                for (const auto& r : onBar) o.stillStranded.push_back(r.label);
            }
        }
    }
    // 13.
    co_await settle(0.5);
    // 14. Order fixes.
    std::vector<MainStageOrder::Fix> fixes;
    if (!(concealing && !userInitiated)) {
        if (!settled) settled = co_await Census::freshItems();
        fixes = orderFixes(Reading::take(*settled), concealing);
    }
    // 15.
    if (!fixes.empty()) {
        if (!o.barUnreadable && dragsAllowed()) {
            std::vector<ItemDrag::Neighbour> neighbours;
            {
                const auto seats = OwnItems::currentSeats();
                if (!settled) settled = co_await Census::freshItems();
                for (const auto& p : Census::placed(*settled)) {
                    if (!p.onBar || !(p.x > 2)) continue;
                    std::optional<double> value;
                    if (p.ours) {
                        if (auto name = OwnItems::autosaveName(p))
                            if (auto it = seats.find(*name); it != seats.end()) value = it->second;
                    } else {
                        value = MainStageOrder::domainRank(p.bundle);
                    }
                    if (value) neighbours.push_back({*value, p.x});
                }
            }
            ArrangementKeeper::shared().suppressForOwnWrites(20);
            for (const auto& fix : fixes) {
                if (!settled) settled = co_await Census::freshItems();
                const Reading r = Reading::take(*settled);
                // Without the button there is no telling the main stage from
                // the hidden side: no item is picked on a guess.
                const auto button = r.buttonX();
                if (!button) continue;
                const BarItem* item = nullptr;
                for (const auto& i : r.items)
                    if (r.bundleOf(i) == fix.bundle && i.x() < *button) {
                        item = &i;
                        break;
                    }
                if (!item) continue;
                if (auto to = ItemDrag::targetX(fix.savedRank, neighbours, std::nullopt)) {
                    // The run loop turns between the drag's steps.
                    ItemDrag::Run run({item->frame, fix.bundle, item->label}, *to);
                    settled.reset();
                    while (const auto pause = run.step()) co_await platform::sleep(*pause);
                }
                co_await platform::yieldToMain();
            }
            co_await settle(0.6);
            settled = co_await Census::freshItems();
            const Reading after = Reading::take(*settled);
            const auto button = after.buttonX();
            if (!button) {
                // Nothing read is nothing fixed.
                for (const auto& f : fixes) o.orderNotMeasured.push_back(f.label);
            } else {
                std::set<std::string> wrong;
                for (const auto& row : after.rows())
                    if (!row.ours && row.onBar && row.x > 2 && row.x < *button) wrong.insert(row.bundle);
                for (const auto& f : fixes) (wrong.count(f.bundle) ? o.orderStillWrong : o.orderFixed).push_back(f.label);
            }
        } else {
            o.dragsSkippedNotIdle = true;
            for (const auto& f : fixes) o.orderStillWrong.push_back(f.label);
        }
    }
    // 16. Planned icons.
    if (!PlanReturn::enabled()) {
        EventLog::record("plan.autoReturn", "skipped: turned off (autoReturnPlannedIcons)");
    } else if (concealing) {
        EventLog::record("plan.autoReturn", "skipped: on macOS 27 rows are carried out by hiding, not by position");
    } else if (o.barUnreadable) {
        EventLog::record("plan.autoReturn", "skipped: NOT MEASURED, the bar reading had no items on any bar");
    } else {
        if (!settled) settled = co_await Census::freshItems();
        auto tiles = BucketModel::snapshot(*settled).tiles;
        for (int i = 0; i < 15 && !BucketModel::lastDividerMeasured(); ++i) {
            co_await settle(0.2);
            settled = co_await Census::freshItems();
            tiles = BucketModel::snapshot(*settled).tiles;
        }
        const auto hidden = BucketModel::plannedShownButHidden(tiles, IconPlan::load());
        const std::string count = std::to_string(tiles.size());
        if (!BucketModel::lastDividerMeasured()) {
            EventLog::record("plan.autoReturn", "skipped: NOT MEASURED, Orvelline's divider was not on the bar in "
                                                "this reading (" + count + " icons read)");
        } else if (hidden.empty()) {
            // Routine: written when it changes, not on every pass.
            EventLog::recordIfChanged("plan.autoReturn",
                             "nothing to move: every icon the plan shows reads as shown (" + count +
                                 " icons read, divider seen)");
        } else if (dragsAllowed()) {
            // Each wait and each drag step gives the run loop its turn.
            // Every reading of the bar is walked off the main thread.
            PlanReturn::Pass ret;
            if (const auto wait = ret.begin(*settled)) {
                // The curtain may open for the drags and close after them.
                settled.reset();
                co_await settle(*wait);
                while (ret.anyLeft()) {
                    walked = co_await Census::freshItems();
                    if (!ret.startNext(std::move(walked))) break;
                    while (const auto pause = ret.step()) co_await platform::sleep(*pause);
                }
                co_await settle(PlanReturn::settleSeconds);
                walked = co_await Census::freshItems();
                ret.finish(std::move(walked));
            }
            const auto& result = ret.result();
            o.plannedReturned = result.returned;
            o.plannedStillHidden = result.stillHidden;
            o.plannedNoRoom = result.noRoom;
        } else {
            o.dragsSkippedNotIdle = true;
            EventLog::record("plan.autoReturn",
                             "postponed: the Mac was in use (" + wholeText(ItemDrag::secondsSinceLastInput()) + "s idle)");
        }
    }
    // 17. Intruders.
    {
        if (!settled) settled = co_await Census::freshItems();
        const Reading r = Reading::take(std::move(*settled));
        o.intruders = labelsOf(StageBoundary::intruders(r.curtainX(), r.buttonX(), r.rows()));
    }
    // 18. Report.
    report(o);
    endPass(std::move(o), done);
}

} // namespace

Consent consentFor(bool userInitiated, double idleSeconds) {
    return {ItemDrag::mayPostSyntheticInput(userInitiated, idleSeconds, ItemDrag::idleFloor), userInitiated};
}

bool layoutSyncPassInFlight() { return syncPassInFlight && syncPassInFlight(); }

void restore(bool userInitiated, Done done) { pass(userInitiated, std::move(done)); }

void retryUserRestoreAfterPass(int tries) {
    platform::MainLoop::postAfter(5, [tries] {
        if (!pendingUserRestore || running) return;
        if (layoutSyncPassInFlight() && tries <= 35) return retryUserRestoreAfterPass(tries + 1);
        pendingUserRestore = false;
        restore(true);
    });
}

Rescue::Rescue(std::vector<StrandRow> rows, std::optional<std::vector<BarItem>> items) : rows_(std::move(rows)) {
    // 1. The saved positions of this display setup.
    if (auto a = Arrangement::load(DisplayProfiles::currentID()))
        for (const auto& p : a->positions) saved_.emplace_back(p.domain, p.value);
    // 2-4. Neighbours and the fallback left edge from one reading.
    const Reading r = Reading::take(std::move(items));
    const auto bands = OwnItems::barBands();
    for (const auto& i : r.items) {
        if (!OwnItems::onABar(i.frame, bands) || !(i.x() > 2)) continue;
        if (const auto* p = savedFor(r.bundleOf(i))) neighbours_.push_back({p->second, i.x()});
        fallback_ = fallback_ ? std::min(*fallback_, i.x()) : i.x();
    }
    // 5.
    ArrangementKeeper::shared().suppressForOwnWrites(20);
    futile_ = ItemDrag::dragProvenFutile();
}

const std::pair<std::string, double>* Rescue::savedFor(const std::string& bundle) const {
    for (const auto& p : saved_)
        if (p.first == bundle) return &p;
    return nullptr;
}

bool Rescue::dragNext(Outcome& outcome) {
    if (!startNext(outcome)) return false;
    while (const auto pause = step())
        if (*pause > 0) platform::sleepThread(*pause);
    return true;
}

std::optional<double> Rescue::step() {
    if (!run_) return std::nullopt;
    if (const auto pause = run_->step()) return pause;
    // Only a drag that reached its drop proves anything about the app.
    const auto result = run_->result();
    if (result == ItemDrag::DragResult::posted || result == ItemDrag::DragResult::landedFast)
        attempted_.push_back(runBundle_);
    run_.reset();
    return std::nullopt;
}

bool Rescue::anyLeft() const { return next_ < rows_.size(); }

bool Rescue::startNext(Outcome& outcome, std::optional<std::vector<BarItem>> items) {
    run_.reset();
    if (next_ >= rows_.size()) return false;
    const StrandRow& row = rows_[next_++];
    if (!ItemDrag::mayDrag(row.bundle, futile_)) {
        outcome.dragsSkippedProvenFutile.push_back(row.label);
        return true;
    }
    // The row's own item still stranded, on a fresh reading; else the app's
    // first one, its label may have changed. Never one this pass dragged
    // already: an item with nowhere to go is back at the edge, and a second
    // drag would only take the pointer again for the same answer.
    const Reading r = Reading::take(std::move(items));
    const BarItem* item = nullptr;
    const BarItem* sameApp = nullptr;
    for (const auto& i : r.items) {
        if (r.bundleOf(i) != row.bundle || draggedAlready(i)) continue;
        if (OwnItems::onABar(i.frame) && !(StrandedItems::edgeFloor < i.x() && i.x() <= StrandedItems::edgeCeiling))
            continue;
        if (i.label == row.label) {
            item = &i;
            break;
        }
        if (!sameApp) sameApp = &i;
    }
    if (!item) item = sameApp;
    if (!item) return true;
    const auto* p = savedFor(row.bundle);
    const auto to = p ? ItemDrag::targetX(p->second, neighbours_, fallback_) : ItemDrag::targetX(0, {}, fallback_);
    if (!to) return true;
    dragged_.push_back(item->el);
    // A drop at the edge has nowhere to go on this bar: one Command-drag
    // answers for the item, without the fast route's routes before it.
    run_.emplace(ItemDrag::Item{item->frame, row.bundle, item->label}, *to, false,
                 ItemDrag::dropsAtEdge(*to) ? ItemDrag::Way::commandDragOnly : ItemDrag::Way::fastFirst);
    runBundle_ = row.bundle;
    return true;
}

bool Rescue::draggedAlready(const BarItem& item) const {
    return std::find(dragged_.begin(), dragged_.end(), item.el) != dragged_.end();
}

void Rescue::finish(Outcome& outcome) {
    std::optional<Census::Walk> reading;
    if (QVPermissionProbes::accessibility() && Census::mayWalk()) {
        reading = Census::walk(Census::walkBudget);
        Census::land(*reading);
    }
    finish(outcome, std::move(reading));
}

void Rescue::finish(Outcome& outcome, std::optional<Census::Walk> reading) {
    // Measure, on a reading that can be trusted: a refused, truncated or
    // empty walk, or one with nothing on a bar, proves nothing.
    std::optional<std::set<std::string>> still;
    if (reading) {
        const bool truncated = reading->truncated;
        const Reading r = Reading::take(std::move(reading->items));
        if (!truncated && !r.items.empty() && ItemDrag::barReadable(int(r.items.size()), r.onBarCount())) {
            still.emplace();
            for (const auto& s : StrandedItems::live(r.items)) still->insert(s.bundle);
        }
    }
    judgeRescue(rows_, attempted_, still, outcome);
}

void rescueByDrag(const std::vector<StrandRow>& rows, Outcome& outcome) {
    Rescue rescue(rows);
    while (rescue.dragNext(outcome)) {
    }
    platform::MainLoop::runFor(0.6); // let the bar settle
    rescue.finish(outcome);
}

void judgeRescue(const std::vector<StrandRow>& rows, const std::vector<std::string>& attempted,
                 const std::optional<std::set<std::string>>& stillStrandedBundles, Outcome& outcome) {
    outcome.rescued.clear();
    if (!stillStrandedBundles) {
        outcome.rescueNotMeasured = true;
        for (const auto& r : rows) outcome.stillStranded.push_back(r.label);
        return;
    }
    // 9. The futility memory learns only from a measurement.
    ItemDrag::recordDragOutcome(attempted, *stillStrandedBundles);
    // 10.
    for (const auto& r : rows)
        (stillStrandedBundles->count(r.bundle) ? outcome.stillStranded : outcome.rescued).push_back(r.label);
}

} // namespace orv::LayoutRestore
