#include "Orvelline/layoutsync/LayoutOrderPass.hpp"

#include <algorithm>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/layoutsync/LayoutReadouts.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/RealizeLog.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutSync {

namespace {

const StageOrder::StageItem* stageItem(const std::vector<StageOrder::StageItem>& live, const std::string& key) {
    for (const auto& s : live)
        if (s.key == key) return &s;
    return nullptr;
}

ItemMover::Side moverSide(StageOrder::Move::Side side) {
    return side == StageOrder::Move::Side::leftOf ? ItemMover::Side::leftOf : ItemMover::Side::rightOf;
}

bool isCurrent(const std::shared_ptr<OrderPass>& pass) { return pass && realization().orderPass == pass; }

size_t limitOf(const OrderPass& pass) { return std::min(pass.plan.size(), moveCap); }

void noteRest(OrderPass& pass, size_t until, const std::string& why) {
    for (size_t i = pass.step; i < until; ++i) pass.left.push_back(pass.plan[i].key + why);
}

double uptimeNow() { return platform::Clock::uptime(); }

void makeMove(const std::shared_ptr<OrderPass>& pass, double waitedSince, const std::vector<BarItem>& items) {
    const StageOrder::Move move = pass->plan[pass->step];
    const auto live = StageOrder::liveMain(items);
    if (!live) {
        pass->left.push_back(move.key + " (bar not read)");
        return finishOrderPass();
    }
    const auto* item = stageItem(*live, move.key);
    const auto* anchor = stageItem(*live, move.anchor);
    if (!item || !anchor) {
        pass->left.push_back(move.key + " (not on the Main Stage now)");
        pass->step += 1;
        return orderStep(uptimeNow());
    }
    if (SeatStore::logoRoomHeld() && StageOrder::entersButtonRoom(stageKeys(*live), move)) {
        pass->left.push_back(move.key + " (the logo's room beside the notch)");
        pass->step += 1;
        return orderStep(uptimeNow());
    }
    if (ItemDrag::secondsSinceLastInput() < quietSeconds) return orderStep(waitedSince);
    const std::string name = item->name;
    const BarItem moving = item->item;
    ItemMover::moveInBackground(moving, moverSide(move.side), anchor->item, [pass, name, moving](ItemMover::Outcome out) {
        if (!isCurrent(pass)) return;
        if (out.landed) {
            pass->moved.push_back(name);
            if (moving.pid == platform::host::pid() && !moving.identifier.empty())
                OwnItems::markDragged({moving.identifier});
        } else {
            pass->left.push_back(name + " (" + out.summary + ")");
        }
        pass->step += 1;
        if (out.pressDropped) {
            noteRest(*pass, limitOf(*pass), " (this Mac's screen is not taking clicks)");
            pass->step = pass->plan.size();
        }
        platform::MainLoop::postAfter(0.4, [pass] {
            if (isCurrent(pass)) orderStep(uptimeNow());
        });
    });
}

void armFollowing(const std::vector<std::string>& issues, const OrderSource& src) {
    realization().lastFollowArm = uptimeNow();
    logOrder(issues.empty() ? "an icon came back out of " + src.label + "'s order; following it at the next idle minute"
                       : joinedWith(issues, ", ") + " left the Main Stage; bringing it back at the next idle minute");
    armRealize();
}

} // namespace

void readBar(std::function<void(std::optional<std::vector<BarItem>>)> then) {
    Census::walkOffMain([then = std::move(then)](std::optional<Census::Walk> walk) {
        if (!walk) return then(std::nullopt);
        then(std::move(walk->items));
    });
}

void reorderMain() {
    Realization& r = realization();
    const auto src = orderSource();
    if (!src || (!src->follow && !forceOrderOnce()) || src->order.size() <= 1) {
        forceOrderOnce() = false;
        return;
    }
    if (r.orderPass) {
        r.orderPass->rerun = true;
        return;
    }
    if (r.rowReserved) {
        r.rowRerun = true;
        return;
    }
    auto pass = std::make_shared<OrderPass>();
    pass->src = *src;
    pass->forced = forceOrderOnce();
    forceOrderOnce() = false;
    r.orderPass = pass;
    readBar([pass](std::optional<std::vector<BarItem>> items) {
        if (!isCurrent(pass)) return;
        bringReadoutsOnStage(pass->src.order, pass->src.label, items, [pass] {
            readBar([pass](std::optional<std::vector<BarItem>> again) {
                if (isCurrent(pass)) planOrderPass(again);
            });
        });
    });
}

void planOrderPass(const std::optional<std::vector<BarItem>>& items) {
    const auto pass = realization().orderPass;
    if (!pass) return;
    const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
    if (!live) {
        logOrder("NOT MEASURED: Orvelline could not read the Main Stage");
        if (pass->forced) forceOrderOnce() = true;
        return endOrderPass(items);
    }
    pass->ordered = StageOrder::without(pass->src.order, StageOrder::planHidden(*live));
    pass->firstKeys = stageKeys(*live);
    pass->plan = StageOrder::moves(pass->firstKeys, pass->ordered);
    if (pass->plan.empty()) {
        logOrder("the Main Stage already matches " + pass->src.label + "'s order");
        finishPending(pass->src.stamp);
        return endOrderPass(items);
    }
    noteOverCap(*pass);
    orderStep(uptimeNow());
}

void noteOverCap(OrderPass& pass) {
    for (size_t i = moveCap; i < pass.plan.size(); ++i)
        pass.left.push_back(pass.plan[i].key + " (over the " + std::to_string(moveCap) + "-move cap for one pass)");
}

void orderStep(double waitedSince) {
    const auto pass = realization().orderPass;
    if (!pass) return;
    const size_t limit = limitOf(*pass);
    if (pass->step >= limit) return finishOrderPass();
    if (ItemDrag::secondsSinceLastInput() < quietSeconds) {
        if (uptimeNow() - waitedSince < quietBudget) {
            platform::MainLoop::postAfter(quietPoll, [pass, waitedSince] {
                if (isCurrent(pass)) orderStep(waitedSince);
            });
            return;
        }
        noteRest(*pass, limit, " (the Mac came back into use)");
        pass->interrupted = true;
        return finishOrderPass();
    }
    const auto src = orderSource();
    if (!src || src->stamp != pass->src.stamp) {
        noteRest(*pass, limit, " (a newer layout arrived)");
        return finishOrderPass();
    }
    ArrangementKeeper::shared().suppressForOwnWrites(20);
    readBar([pass, waitedSince](std::optional<std::vector<BarItem>> items) {
        if (!isCurrent(pass)) return;
        if (!items) {
            pass->left.push_back(pass->plan[pass->step].key + " (bar not read)");
            return finishOrderPass();
        }
        makeMove(pass, waitedSince, *items);
    });
}

void finishOrderPass() {
    Realization& r = realization();
    const auto pass = r.orderPass;
    if (!pass) return;
    if (!pass->interrupted) {
        const bool worthRetrying = std::any_of(pass->left.begin(), pass->left.end(), [](const std::string& note) {
            const std::string tail = "(not on the Main Stage now)";
            return note.size() < tail.size() || note.compare(note.size() - tail.size(), tail.size(), tail) != 0;
        });
        if (worthRetrying) {
            const int tries = ++r.orderRetries[pass->src.stamp];
            if (tries <= orderRetryLimit) platform::MainLoop::postAfter(orderRetryDelay, [] { armRealize(); });
        }
    } else {
        pass->rerun = true;
    }
    readBar([pass](std::optional<std::vector<BarItem>> items) {
        if (!isCurrent(pass)) return;
        const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
        std::optional<size_t> outOfOrder;
        if (live) {
            const auto keys = stageKeys(*live);
            realization().lastFollowedKeys = std::set<std::string>(keys.begin(), keys.end());
            outOfOrder = StageOrder::moves(keys, pass->ordered).size();
        }
        const auto shared = std::count_if(pass->firstKeys.begin(), pass->firstKeys.end(), [&](const std::string& k) {
            return std::find(pass->src.order.begin(), pass->src.order.end(), k) != pass->src.order.end();
        });
        // Only a reading that shows the order met ends a pending order as met.
        if (!pass->interrupted && outOfOrder == size_t(0)) finishPending(pass->src.stamp);
        const std::string& label = pass->src.label;
        std::string line = std::to_string(shared) + " icons shared with " + label + "; moved " +
                           std::to_string(pass->moved.size()) + " into " + label + "'s order: " +
                           joinedWith(pass->moved, ", ");
        if (!pass->left.empty())
            line += "; left " + std::to_string(pass->left.size()) + ": " + joinedWith(pass->left, "; ");
        line += "; still out of order: " + (outOfOrder ? std::to_string(*outOfOrder) : std::string("NOT MEASURED"));
        logOrder(line);
        endOrderPass(items);
    });
}

void endOrderPass(const std::optional<std::vector<BarItem>>& items) {
    const auto pass = realization().orderPass;
    if (!pass) return;
    fixReadoutSides(pass->src.order, pass->src.label, items, [pass] {
        Realization& r = realization();
        const bool rerun = r.orderPass ? r.orderPass->rerun : pass->rerun;
        r.orderPass = nullptr;
        if (rerun) armRealize();
    });
}

void followOrderIfDrifted(const std::optional<std::vector<BarItem>>& items) {
    Realization& r = realization();
    if ((!enabled() && !Personas::isActive()) || r.realizePending) return;
    const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
    if (!live) return;
    const auto keys = stageKeys(*live);
    const std::set<std::string> keySet(keys.begin(), keys.end());
    if (Personas::isActive()) Personas::absorbNewIcons(keys);
    const auto src = orderSource();
    if (!src) return;
    std::vector<std::string> issues = StageOrder::missingReadouts(keys, src->order);
    auto kept = keptWhereSeated(issues, true);
    std::vector<std::string> wrongSide;
    for (const auto& wrong : StageOrder::readoutsOnWrongSide(keys, src->order))
        if (wrong.leftOfButton) wrongSide.push_back(wrong.key);
    const auto keptSide = keptWhereSeated(wrongSide, false);
    kept.insert(kept.end(), keptSide.begin(), keptSide.end());
    issues.insert(issues.end(), wrongSide.begin(), wrongSide.end());
    // What the seat store holds where it is is no drift; said once per change.
    if (kept != r.lastKept && !kept.empty()) logOrder(joinedWith(kept, "; ") + "; left where they are, not put back");
    r.lastKept = kept;
    if (issues.empty()) r.readoutTries[src->stamp] = 0;
    const bool cooledDown = !r.lastFollowArm || uptimeNow() - *r.lastFollowArm > followCoolDown;

    if (src->follow) {
        const size_t drift =
            StageOrder::moves(keys, StageOrder::without(src->order, StageOrder::planHidden(*live))).size();
        if (issues.empty() && drift == 0 && !r.lastFollowedKeys) {
            r.lastFollowedKeys = keySet;
            return;
        }
        const bool setChanged = !r.lastFollowedKeys || keySet != *r.lastFollowedKeys;
        if (!StageOrder::followGate(!r.lastFollowedKeys, setChanged, !issues.empty(), cooledDown)) return;
        r.lastFollowedKeys = keySet;
        if (drift != 0) return armFollowing(issues, *src);
        if (issues.empty()) return;
        if (++r.readoutTries[src->stamp] < 4) armFollowing(issues, *src);
        return;
    }
    const int tries = r.readoutTries.count(src->stamp) ? r.readoutTries[src->stamp] : 0;
    if (!StageOrder::publisherShouldRestore(int(issues.size()), tries) || !cooledDown) return;
    r.readoutTries[src->stamp] = tries + 1;
    r.lastFollowArm = uptimeNow();
    r.ownReadoutsPending = true;
    logOrder(joinedWith(issues, ", ") +
        " left this Mac's Main Stage or its place beside the Orvelline button; putting it back at the next idle minute");
    armRealize();
}

} // namespace orv::LayoutSync
