#include "Orvelline/layoutsync/LayoutReadouts.hpp"

#include <algorithm>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/DoubleText.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/RealizeLog.hpp"
#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutSync {

namespace {

using Keys = std::vector<std::string>;

// The clock, beside the button, measures the other seats.
constexpr const char* clockName = "orvelline.clock";

std::optional<double> seat(const std::string& name) { return SeatStore::seat(name); }

// The readout a key names, by its ending alone, as the missing ones are read.
std::optional<std::string> readoutNamed(const std::string& key) {
    if (auto name = StageOrder::ownReadout(key)) return name;
    for (const char* ident : StageOrder::syncableOwn) {
        const std::string ending = "#" + ItemText::normalized(ident);
        if (key.size() >= ending.size() && key.compare(key.size() - ending.size(), ending.size(), ending) == 0)
            return std::string(ident);
    }
    return std::nullopt;
}

std::string seatText(std::optional<double> s) { return s ? doubleDescription(*s) : "unreadable"; }

bool holdsKey(const Keys& keys, const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Index of the button key in the order, when it is there.
std::optional<size_t> buttonAt(const Keys& order) {
    const auto at = std::find(order.begin(), order.end(), StageOrder::buttonKey);
    return at == order.end() ? std::nullopt : std::optional<size_t>(size_t(at - order.begin()));
}

void suppressKeeper() { ArrangementKeeper::shared().suppressForOwnWrites(20); }

void rebuild() { (void)SettingsBridge::run(SettingsBridge::rebuildOwnItems); }

void setCurtain(bool collapsed) {
    Curtain::setCollapsed(collapsed, StageCause::rowMove);
    (void)SettingsBridge::run(SettingsBridge::syncHide);
}

// Seat `name` between its anchor and the item across from it, by stored seat.
void seatByStored(const std::string& name, const BarItem& anchor, ItemMover::Side side, const std::string& detail,
                  std::function<void(bool, std::string)> finish) {
    readBar([=](std::optional<std::vector<BarItem>> items) {
        if (!items) return finish(false, detail);
        BarItem known = anchor;
        for (const auto& i : *items)
            if (i.pid == anchor.pid && i.identifier == anchor.identifier && i.label == anchor.label) {
                known = i;
                break;
            }
        std::vector<BarItem> visible;
        for (const auto& i : *items)
            if (!i.isOffscreen() && i.x() > StrandedItems::edgeCeiling) visible.push_back(i);
        std::stable_sort(visible.begin(), visible.end(), [](const BarItem& a, const BarItem& b) { return a.x() < b.x(); });
        const int32_t self = platform::host::pid();
        std::optional<double> base;
        for (const auto& i : visible)
            if (i.pid == self && (i.identifier == clockName || i.identifier == OwnItems::logoName)) {
                if (const auto s = seat(i.identifier)) base = *s + i.x();
                break;
            }
        const auto at = std::find_if(visible.begin(), visible.end(), [&](const BarItem& i) {
            return i.pid == known.pid && i.label == known.label && std::abs(i.x() - known.x()) < 2;
        });
        if (!base || at == visible.end()) return finish(false, detail);
        const double z = *base - at->x();
        double g = 0;
        if (side == ItemMover::Side::rightOf)
            g = at + 1 != visible.end() ? *base - (at + 1)->x() : z - 20;
        else
            g = at != visible.begin() ? *base - (at - 1)->x() : z + 20;
        std::vector<double> controls;
        for (const char* control : {OwnItems::logoName, OwnItems::toggleName})
            if (const auto s = seat(control)) controls.push_back(*s);
        SeatStore::setSeat(name, clearOfControls(seatBetween(z, g), seat(OwnItems::separatorName), controls));
        OwnItems::markDragged({name});
        rebuild();
        platform::MainLoop::postAfter(1.5, [name, finish] {
            const bool joined = readoutOnStage(name);
            finish(joined, joined ? "seated" : "seated, but its seat is still left of the divider");
        });
    });
}

using LeftThen = std::function<void(Keys)>;

void readoutStep(Keys slice, Keys target, std::string source, Keys leftKeys, LeftThen then) {
    if (slice.empty()) return then(std::move(leftKeys));
    const std::string key = slice.front();
    slice.erase(slice.begin());
    const auto goOn = [=] { readoutStep(slice, target, source, leftKeys, then); };
    const auto button = buttonAt(target);
    const auto keyIt = std::find(target.begin(), target.end(), key);
    const std::optional<size_t> keyAt =
        keyIt == target.end() ? std::nullopt : std::optional<size_t>(size_t(keyIt - target.begin()));
    if (button && keyAt && *keyAt < *button) {
        Keys left = leftKeys;
        left.insert(left.begin(), key);
        return readoutStep(slice, target, source, std::move(left), then);
    }
    readBar([=](std::optional<std::vector<BarItem>> items) {
        const auto name = StageOrder::ownReadout(key);
        const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
        if (!name || !live) {
            logOrder("readouts: " + key + " skipped, not one of ours or the stage could not be read");
            return goOn();
        }
        const int32_t self = platform::host::pid();
        std::optional<BarItem> own;
        for (const auto& i : *items)
            if (i.pid == self && i.identifier == *name && !i.isOffscreen()) {
                own = i;
                break;
            }
        if (!keyAt) return goOn();
        const auto onStage = [&](const std::string& k) -> const StageOrder::StageItem* {
            for (const auto& s : *live)
                if (s.key == k) return &s;
            return nullptr;
        };
        const StageOrder::StageItem* anchor = nullptr;
        ItemMover::Side side = ItemMover::Side::rightOf;
        for (size_t i = *keyAt; i > 0 && !anchor; --i) anchor = onStage(target[i - 1]);
        if (!anchor) {
            side = ItemMover::Side::leftOf;
            for (size_t i = *keyAt + 1; i < target.size() && !anchor; ++i) anchor = onStage(target[i]);
        }
        if (!anchor) {
            logOrder("readouts: " + *name + " skipped, no icon beside it in the order is on the Main Stage to land next to");
            return goOn();
        }
        suppressKeeper();
        const auto finish = [=](bool joined, std::string detail) {
            if (joined) OwnItems::markDragged({*name});
            logOrder(*name + (joined ? " joined" : " could not join") + " the Main Stage to match " + source +
                (detail.empty() ? "" : ": " + detail));
            platform::MainLoop::postAfter(0.4, goOn);
        };
        const BarItem anchorItem = anchor->item;
        if (!own) return seatByStored(*name, anchorItem, side, "", finish);
        ItemMover::moveInBackground(*own, side, anchorItem, [=](ItemMover::Outcome out) {
            if (out.landed && readoutOnStage(*name)) return finish(true, out.summary);
            seatByStored(*name, anchorItem, side, out.summary, finish);
        });
    });
}

} // namespace

double seatBetween(double a, double b) { return (a + b) * 0.5; }

double clearOfControls(double x, std::optional<double> divider, const std::vector<double>& controls) {
    if (!divider || controls.empty()) return x;
    const auto [lo, hi] = std::minmax_element(controls.begin(), controls.end());
    if (x < *divider && *lo <= x && *hi < *divider) return (*hi + *divider) * 0.5;
    return x;
}

std::vector<std::string> keptWhereSeated(Keys& keys, bool intoVisible) {
    std::vector<std::string> kept;
    std::erase_if(keys, [&](const std::string& key) {
        const auto name = readoutNamed(key);
        if (!name) return false;
        const auto aside = SeatStore::standAsideOf(*name);
        switch (SeatStore::mayMove(aside, SeatStore::logoRoomHeld(), intoVisible)) {
        case SeatStore::PassVerdict::move: return false;
        case SeatStore::PassVerdict::standAside:
            kept.push_back(*name + " stands aside for " +
                           (aside->reason == SeatStore::Reason::logoRoom ? "the logo's room beside the notch"
                                                                         : "the room of the front app's menus"));
            return true;
        case SeatStore::PassVerdict::logoRoom:
            kept.push_back(*name + " would take the logo's room beside the notch");
            return true;
        }
        return false;
    });
    return kept;
}

bool readoutOnStage(const std::string& name) {
    return StageOrder::seatOnStage(seat(name), seat(OwnItems::separatorName)).value_or(false);
}

void bringReadoutsOnStage(const Keys& target, const std::string& from, const std::optional<std::vector<BarItem>>& items,
                          std::function<void()> done) {
    const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
    if (!live) {
        logOrder("readouts: NOT MEASURED, the Main Stage could not be read");
        return done();
    }
    Keys missing = StageOrder::missingReadouts(stageKeys(*live), target);
    const auto kept = keptWhereSeated(missing, true);
    if (!kept.empty()) logOrder("readouts: " + joinedWith(kept, "; ") + "; left where they are");
    if (missing.empty()) return done();
    waitForQuiet(platform::Clock::uptime(), [=](bool quiet) {
        if (!quiet) {
            logOrder("readouts: " + joinedWith(missing, ", ") + " left for later, the Mac was in use (no 1.5-second quiet moment)");
            return done();
        }
        const bool opened = Curtain::collapsed() && !Concealer27::inUse();
        if (opened) setCurtain(false);
        const auto close = [opened, done] {
            if (opened) setCurtain(true);
            done();
        };
        const auto steps = [=] {
            readoutStep(missing, target, from, {}, [=](Keys leftKeys) {
                if (!leftKeys.empty() && buttonAt(target)) return seatReadoutsLeftOfButton(leftKeys, target, from, close);
                close();
            });
        };
        if (opened) platform::MainLoop::postAfter(0.8, steps);
        else steps();
    });
}

void seatReadoutsLeftOfButton(const Keys& keys, const Keys& target, const std::string& source,
                              std::function<void()> then) {
    readBar([=](std::optional<std::vector<BarItem>> items) {
        const auto divider = seat(OwnItems::separatorName), button = seat(OwnItems::logoName);
        if (!divider || !button || !(*divider > *button)) {
            logOrder("readouts: NOT MEASURED, the divider or button seat is unreadable");
            return then();
        }
        const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
        Keys pool = live ? stageKeys(*live) : Keys{};
        pool.insert(pool.end(), keys.begin(), keys.end());
        Keys seated;
        const size_t end = *buttonAt(target);
        for (size_t i = 0; i < end; ++i)
            if (StageOrder::ownReadout(target[i]) && holdsKey(pool, target[i])) seated.push_back(target[i]);
        for (size_t i = 0; i < seated.size(); ++i) {
            const std::string name = *StageOrder::ownReadout(seated[i]);
            SeatStore::setSeat(name, StageOrder::seatLeftOfButton(*divider, *button, int(i), int(seated.size())));
            OwnItems::markDragged({name});
        }
        suppressKeeper();
        rebuild();
        platform::MainLoop::postAfter(1.5, [keys, source, then] {
            for (const auto& key : keys) {
                const auto name = StageOrder::ownReadout(key);
                if (!name) continue;
                logOrder(*name + (readoutOnStage(*name) ? " joined" : " could not join") +
                    " the Main Stage left of the Orvelline button to match " + source + ": seat " +
                    seatText(seat(*name)) + ", divider " + seatText(seat(OwnItems::separatorName)));
            }
            then();
        });
    });
}

void fixReadoutSides(const Keys& target, const std::string& from, const std::optional<std::vector<BarItem>>& items,
                     std::function<void()> then) {
    const auto live = items ? StageOrder::liveMain(*items) : std::nullopt;
    if (!live) return then();
    const Keys keys = stageKeys(*live);
    const auto wrong = StageOrder::readoutsOnWrongSide(keys, target);
    if (wrong.empty()) return then();
    const auto divider = seat(OwnItems::separatorName), button = seat(OwnItems::logoName);
    if (!divider || !button || !(*divider > *button)) {
        logOrder("readouts: NOT MEASURED, the divider or button seat is unreadable");
        return then();
    }
    Keys toFix;
    for (const auto& w : wrong)
        if (w.leftOfButton) toFix.push_back(w.key);
    if (const auto kept = keptWhereSeated(toFix, false); !kept.empty())
        logOrder("readouts: " + joinedWith(kept, "; ") + "; left where they are");
    if (!toFix.empty()) {
        const Keys left = StageOrder::readoutsLeftOfButton(keys, target);
        for (size_t i = 0; i < left.size(); ++i) {
            const auto name = StageOrder::ownReadout(left[i]);
            if (!name) continue;
            SeatStore::setSeat(*name, StageOrder::seatLeftOfButton(*divider, *button, int(i), int(left.size())));
            OwnItems::markDragged({*name});
        }
    }
    for (const auto& w : wrong)
        if (!w.leftOfButton)
            logOrder("readouts: " + w.key + " belongs right of the Orvelline button on " + from + "; left where it is");
    if (toFix.empty()) return then();
    rebuild();
    platform::MainLoop::postAfter(1.5, [toFix, target, from, then] {
        readBar([=](std::optional<std::vector<BarItem>> again) {
            const auto after = again ? StageOrder::liveMain(*again) : std::nullopt;
            std::string verdict;
            const Keys now = after ? stageKeys(*after) : Keys{};
            const bool readable = after && holdsKey(now, StageOrder::buttonKey) &&
                                  std::all_of(toFix.begin(), toFix.end(), [&](const auto& k) { return holdsKey(now, k); });
            if (!readable) {
                verdict = "NOT MEASURED after the rebuild (the button or a readout was not readable)";
            } else {
                size_t still = 0;
                for (const auto& w : StageOrder::readoutsOnWrongSide(now, target)) still += w.leftOfButton;
                verdict = still ? std::to_string(still) + " still on the wrong side" : "now on the right side";
            }
            logOrder("readouts: " + joinedWith(toFix, ", ") + " seated left of the Orvelline button to match " + from + ": " + verdict);
            then();
        });
    });
}

} // namespace orv::LayoutSync
