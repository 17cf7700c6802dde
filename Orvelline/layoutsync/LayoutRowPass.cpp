#include "Orvelline/layoutsync/LayoutRowPass.hpp"

#include <algorithm>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/RealizeLog.hpp"
#include "Orvelline/restore/PlanReturn.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutSync {

namespace {

using RowsThen = std::function<void(std::vector<std::string>, std::vector<std::string>)>;

// Leaving the Main Stage first, moves between the rows next, arrivals last.
int rank(const BucketTile& tile) {
    if (tile.real == PlanSide::keep) return 0;
    if (tile.zone == PlanSide::keep) return 2;
    return 1;
}

bool wantsMove(const BucketTile& tile) {
    return !tile.item.ours && tile.intentional && tile.zone != PlanSide::unknown && tile.zone != tile.real;
}

void endWithoutPass(const RowsThen& then) {
    Realization& r = realization();
    r.rowPass = nullptr;
    r.rowReserved = false;
    if (r.rowRerun) {
        r.rowRerun = false;
        armRealize();
    }
    if (then) then({}, {});
}

void planRows(const std::optional<std::vector<BarItem>>& items, int generation, const RowsThen& then) {
    Realization& r = realization();
    if (!r.rowReserved || generation != r.rowGeneration) return;
    if (!items) {
        logRealize("NOT MEASURED: the bar could not be read");
        return endWithoutPass(then);
    }
    auto planned = planRowPass(*items);
    if (!planned) {
        logRealize("NOT MEASURED: Orvelline's divider was not on the bar");
        return endWithoutPass(then);
    }
    if (planned->order.empty()) {
        logRealize("nothing to move: every named icon is already in its planned row");
        return endWithoutPass(then);
    }
    auto pass = std::make_shared<RowPass>(std::move(*planned));
    pass->then = then;
    r.rowPass = pass;
    rowStep();
}

std::string captionOf(const RowPass& pass, const std::string& identity) {
    const auto found = pass.names.find(identity);
    return found != pass.names.end() ? found->second : identity;
}

void leaveTheRest(RowPass& pass, const std::string& why) {
    for (size_t i = pass.step; i < pass.order.size(); ++i) pass.left.push_back(captionOf(pass, pass.order[i]) + why);
}

std::optional<platform::Rect> buttonFrame(const std::vector<BarItem>& items) {
    const int32_t self = platform::host::pid();
    for (const auto& i : items)
        if (i.pid == self && i.identifier == OwnItems::logoName) return i.frame;
    return std::nullopt;
}

// The pass and step an answer was asked for are still the current ones.
bool current(const std::shared_ptr<RowPass>& pass, size_t step) {
    return realization().rowPass == pass && pass->step == step;
}

void skip(const std::shared_ptr<RowPass>& pass, size_t step) {
    if (!current(pass, step)) return;
    pass->step += 1;
    rowStep();
}

void landed(const std::shared_ptr<RowPass>& pass, const std::string& identity, const std::string& caption,
            PlanSide to, double width) {
    pass->moved.push_back(caption);
    RelaunchWait::clear(identity);
    if (to == PlanSide::keep) pass->consumed += width + 8;
    pass->step += 1;
    rowStep();
}

void moveFresh(const std::shared_ptr<RowPass>& pass, size_t step, const std::vector<BarItem>& items) {
    const std::string identity = pass->order[step];
    const auto snap = BucketModel::snapshot(items);
    if (!BucketModel::lastDividerMeasured()) {
        leaveTheRest(*pass, " (divider not measured)");
        return rowFinish();
    }
    const auto tile = std::find_if(snap.tiles.begin(), snap.tiles.end(),
                                   [&](const BucketTile& t) { return BucketModel::identity(t.item) == identity; });
    if (tile == snap.tiles.end()) return skip(pass, step);
    const auto named = pass->names.find(identity);
    const std::string caption = named != pass->names.end() ? named->second : tile->item.shortName();
    if (!wantsMove(*tile)) return skip(pass, step);
    const double width = widthAgainstRoom(tile->item.width);
    const PlanSide to = tile->zone, from = tile->real;
    if (to == PlanSide::keep && !PlanReturn::hasRoom(width + pass->consumed, buttonFrame(items))) {
        pass->left.push_back(caption + " (no room on the Main Stage)");
        return skip(pass, step);
    }
    const auto pid = RelaunchWait::pid(tile->item.bundle);
    if (RelaunchWait::waiting(identity, pid)) {
        pass->left.push_back(caption + " (waits for that app's next launch)");
        return skip(pass, step);
    }
    RowMove::realizeInBackground(
        identity, from, to, std::nullopt, snap.tiles, [pass, step] { return current(pass, step); },
        [pass, step, identity, caption, to, width, pid](bool didLand, std::string sentence) {
            if (!current(pass, step)) return;
            if (!didLand && sentence == RowMove::cameBackIntoUse) {
                leaveTheRest(*pass, " (the Mac came back into use)");
                return rowFinish();
            }
            if (didLand) return landed(pass, identity, caption, to, width);
            RowMove::landedLateInBackground(identity, to, [=](bool late) {
                if (!current(pass, step)) return;
                if (late) return landed(pass, identity, caption, to, width);
                RelaunchWait::note(identity, pid, sentence);
                pass->left.push_back(caption + " (" + (sentence.empty() ? "did not land" : sentence) + ")");
                pass->step += 1;
                rowStep();
            });
        });
}

} // namespace

std::optional<RowPass> planRowPass(const std::vector<BarItem>& items) {
    const auto snap = BucketModel::snapshot(items);
    if (!BucketModel::lastDividerMeasured()) return std::nullopt;
    std::vector<const BucketTile*> moving;
    for (const auto& t : snap.tiles)
        if (wantsMove(t)) moving.push_back(&t);
    std::stable_sort(moving.begin(), moving.end(),
                     [](const BucketTile* a, const BucketTile* b) { return rank(*a) < rank(*b); });
    RowPass pass;
    if (moving.empty()) return pass;
    for (const auto* t : moving) pass.order.push_back(BucketModel::identity(t->item));
    pass.names = BucketModel::captions(snap.tiles);
    return pass;
}

void realizeRows(RowsThen then) {
    Realization& r = realization();
    if (Concealer27::inUse()) {
        Curtain::refreshConcealment(true);
        if (then) then({}, {});
        return;
    }
    if (r.rowReserved) {
        r.rowRerun = true;
        return;
    }
    r.rowReserved = true;
    const int generation = ++r.rowGeneration;
    armRowWatchdog();
    readBar([generation, then = std::move(then)](std::optional<std::vector<BarItem>> items) {
        planRows(items, generation, then);
    });
}

void rowStep() {
    const auto pass = realization().rowPass;
    if (!pass) return;
    armRowWatchdog();
    if (pass->step >= pass->order.size()) return rowFinish();
    const size_t step = pass->step;
    whenQuiet(platform::Clock::uptime() + quietBudget, [pass, step](bool quiet) {
        if (!current(pass, step)) return;
        if (!quiet) {
            leaveTheRest(*pass, " (the Mac came back into use)");
            return rowFinish();
        }
        readBar([pass, step](std::optional<std::vector<BarItem>> items) {
            if (!current(pass, step)) return;
            if (!items) {
                leaveTheRest(*pass, " (bar not read)");
                return rowFinish();
            }
            moveFresh(pass, step, *items);
        });
    });
}

void rowFinish() {
    Realization& r = realization();
    const auto pass = r.rowPass;
    if (!pass) return;
    std::string line = "moved " + std::to_string(pass->moved.size()) + ": " + joinedWith(pass->moved, ", ");
    if (!pass->left.empty())
        line += "; left " + std::to_string(pass->left.size()) + ": " + joinedWith(pass->left, "; ");
    logRealize(line);
    r.rowPass = nullptr;
    r.rowReserved = false;
    if (r.rowRerun) {
        r.rowRerun = false;
        armRealize();
    }
    if (pass->then) pass->then(pass->moved, pass->left);
}

void armRowWatchdog() {
    Realization& r = realization();
    const int generation = r.rowGeneration;
    const double heartbeat = platform::Clock::uptime();
    r.rowHeartbeat = heartbeat;
    platform::MainLoop::postAfter(rowWatchdogSeconds, [generation, heartbeat] {
        Realization& now = realization();
        if (!now.rowReserved || now.rowGeneration != generation || now.rowHeartbeat != heartbeat) return;
        logRealize("a row step made no progress for 65 s; the pass ended and the next idle minute retries");
        now.rowGeneration += 1;
        now.rowPass = nullptr;
        now.rowReserved = false;
        now.rowRerun = false;
        armRealize();
    });
}

void afterRows() {
    if (!Concealer27::inUse()) return reorderMain();
    platform::MainLoop::postAfter(2, [] {
        // A tidy already under way keeps the sides and would never answer this one.
        if (ButtonSide27::isRunning()) return reorderMain();
        ButtonSide27::realize(12, [] { reorderMain(); });
    });
}

namespace RelaunchWait {

Table& refused() {
    static Table table;
    return table;
}

std::optional<int32_t> pid(const std::string& bundle) {
    if (bundle.empty()) return std::nullopt;
    for (const auto& app : RunningApps::list())
        if (app.bundleId && *app.bundleId == bundle) return app.pid;
    return std::nullopt;
}

bool waiting(const std::string& identity, std::optional<int32_t> pid, const Table* table) {
    const Table& t = table ? *table : refused();
    if (!pid) return false;
    const auto found = t.find(identity);
    return found != t.end() && found->second == *pid;
}

void note(const std::string& identity, std::optional<int32_t> pid, const std::string& refusal) {
    if (isStructural(refusal) && pid) refused()[identity] = *pid;
}

void clear(const std::string& identity) { refused().erase(identity); }

bool isStructural(const std::string& refusal) { return refusal.find("are not on the same bar") != std::string::npos; }

} // namespace RelaunchWait

} // namespace orv::LayoutSync
