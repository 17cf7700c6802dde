#include "Orvelline/layoutsync/LayoutPublish.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/StageOrder.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::LayoutSync {

namespace {

// Input older than this is not the hand that just reordered the stage.
constexpr double handInputWindow = 30;

const char* sideWord(PlanSide side) { return rawValue(side); }

// Once a move has answered: an icon it brought onto the Main Stage joins the
// followed order where a fresh reading of the bar shows it. The plan was
// saved, and published, before the drag, when the icon was not there yet.
void publishLanded() {
    Census::walkFreshOffMain([](std::optional<Census::Walk> walk) {
        if (!walk || !AccountGate::isOpen || !enabled() || Personas::isActive()) return;
        const auto live = StageOrder::publishableMain(walk->items);
        if (!live) return;
        const double now = platform::Clock::wall();
        const std::string profile = activeProfile();
        const std::string config = DisplayProfiles::liveConfigID();
        const std::string device = deviceID(), name = deviceName();
        onVaultQueue([live = *live, now, profile, config, device, name] {
            if (activeProfile() != profile) return;
            auto followed = read();
            if (!followed || !followed->mainOrder) return;
            std::set<std::string> joined;
            for (const auto& key : live)
                if (std::find(followed->mainOrder->begin(), followed->mainOrder->end(), key) ==
                    followed->mainOrder->end())
                    joined.insert(key);
            if (joined.empty()) return;
            followed->mainOrder = StageOrder::handEdit(*followed->mainOrder, live, joined);
            followed->editedAt = std::max(now, followed->editedAt);
            followed->editedOn = device;
            followed->editedOnName = name;
            if (!write(*followed)) return;
            const double stamp = followed->editedAt;
            platform::MainLoop::post([stamp, config, count = joined.size()] {
                if (!config.empty()) markApplied(stamp, config);
                backupNow();
                EventLog::record("layout.published", "the Main Stage order with the " + std::to_string(count) +
                                                         " icon(s) a move brought onto it");
            });
        });
    });
}

std::optional<PlanSide> sideOf(const std::string& word) {
    if (word == "keep") return PlanSide::keep;
    if (word == "hide") return PlanSide::hide;
    if (word == "alwaysHide") return PlanSide::alwaysHide;
    return std::nullopt;
}

} // namespace

void onVaultQueue(std::function<void()> block) {
    if (LayoutSyncServices::onVaultQueue) return LayoutSyncServices::onVaultQueue(std::move(block));
    static platform::SerialQueue* own = new platform::SerialQueue("com.zentrova.orvelline.layout-sync");
    own->async(std::move(block));
}

bool syncing() { return LayoutSyncServices::isSyncing && LayoutSyncServices::isSyncing(); }

void backupNow() {
    if (LayoutSyncServices::backupNow) LayoutSyncServices::backupNow();
}

Placements everyPlacement(const IconPlan& plan) {
    Placements out;
    const auto list = [&](const std::vector<std::string>& ids, PlanSide side) {
        for (size_t i = 0; i < ids.size(); ++i)
            out.push_back({ids[i], side, i == 0 ? std::nullopt : std::optional<std::string>(ids[i - 1])});
    };
    list(plan.show, PlanSide::keep);
    list(plan.hide, PlanSide::hide);
    list(plan.alwaysHide, PlanSide::alwaysHide);
    return out;
}

MoveRecords recording(const Placements& moves, double at, MoveRecords into) {
    for (const auto& m : moves) {
        if (m.side == PlanSide::unknown) continue;
        const auto found = into.find(m.id);
        if (found != into.end() && found->second.at > at) continue; // an older stamp never wins
        into[m.id] = MoveRecord{sideWord(m.side), m.after, at};
    }
    return into;
}

IconPlan applyingRecords(const std::optional<MoveRecords>& records, const IconPlan& plan) {
    if (!records || records->empty()) return plan;
    std::map<std::string, PlanSide> current;
    for (const auto& id : plan.show) current[id] = PlanSide::keep;
    for (const auto& id : plan.hide) current[id] = PlanSide::hide;
    for (const auto& id : plan.alwaysHide) current[id] = PlanSide::alwaysHide;

    std::vector<std::pair<std::string, MoveRecord>> sorted(records->begin(), records->end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second.at != b.second.at ? a.second.at < b.second.at : a.first < b.first;
    });
    Placements moves;
    for (const auto& [id, record] : sorted) {
        const auto listed = current.find(id);
        const auto side = sideOf(record.side);
        if (listed == current.end() || !side || *side == listed->second) continue;
        moves.push_back({id, *side, record.after});
    }
    if (moves.empty()) return plan;
    return DisplayProfiles::applying(moves, plan);
}

void noteEdit(const IconPlan& plan, double now, const std::optional<std::vector<std::string>>& order, bool byRequest,
              const Placements& moves) {
    if (!AccountGate::isOpen || !enabled()) return;
    if (!byRequest && Personas::isActive()) return;

    AccountLayout layout;
    layout.plan = plan;
    layout.editedAt = now;
    layout.editedOn = deviceID();
    layout.editedOnName = deviceName();

    const auto followed = read();
    const MoveRecords records = recording(byRequest ? everyPlacement(plan) : moves, layout.editedAt,
                                          followed && followed->moves ? *followed->moves : MoveRecords{});
    if (!records.empty()) {
        layout.plan = applyingRecords(records, plan);
        layout.moves = records;
    }
    if (order) {
        layout.mainOrder = order;
    } else if (platform::MainLoop::isMainThread()) {
        // The followed order stays; an icon the edit brought onto the Main
        // Stage joins it where the bar shows it.
        const auto live = StageOrder::publishableMain();
        if (followed && followed->mainOrder) {
            std::set<std::string> joined;
            if (live)
                for (const auto& key : *live)
                    if (std::find(followed->mainOrder->begin(), followed->mainOrder->end(), key) ==
                        followed->mainOrder->end())
                        joined.insert(key);
            layout.mainOrder = joined.empty() ? StageOrder::buttonFirst(*followed->mainOrder)
                                              : StageOrder::handEdit(*followed->mainOrder, *live, joined);
        } else {
            layout.mainOrder = live;
        }
        if (RowMove::underWay()) RowMove::afterMoves(publishLanded);
    }

    onVaultQueue([layout] {
        const bool choiceHolds = platform::Defaults::standard().getString(Personas::layoutProfileKey).value_or("") ==
                                 activeProfile();
        if (!write(layout) && choiceHolds)
            EventLog::record("layout.publish.failed", "could not write " + (activeProfile().empty()
                                                                                 ? std::string(fileName)
                                                                                 : std::string(namedFileName)));
    });
    if (const std::string config = DisplayProfiles::liveConfigID(); !config.empty()) markApplied(layout.editedAt, config);
}

void noteReorder(const std::set<std::string>& domains) {
    const bool recentInput = ItemDrag::secondsSinceLastInput() < handInputWindow;
    if (Personas::isActive()) {
        if (!recentInput) return;
        const auto live = StageOrder::liveMain(std::nullopt);
        if (!live) return;
        std::vector<std::string> keys;
        for (const auto& s : *live) keys.push_back(s.key);
        Personas::noteHandOrder(keys, domains);
        return;
    }
    if (!AccountGate::isOpen || !syncing() || !enabled()) return;
    const auto current = StageOrder::publishableMain();
    if (!current || current->size() <= 1 || !recentInput) return;

    std::set<std::string> moved;
    for (const auto& key : *current)
        for (const auto& domain : domains)
            if (key == domain || key.rfind(domain + "#", 0) == 0) moved.insert(key);
    if (moved.empty()) return;

    const auto followed = read();
    const std::vector<std::string> published = followed && followed->mainOrder ? *followed->mainOrder
                                                                              : std::vector<std::string>{};
    const std::vector<std::string> order = published.empty() ? *current
                                                             : StageOrder::handEdit(published, *current, moved);
    if (order == published) return;
    const IconPlan plan = IconPlan::load();
    if (plan.isEmpty()) return;
    noteEdit(plan, platform::Clock::wall(), order, false, {});
    backupNow();
    EventLog::record("layout.published",
                     "your new Main Stage order (" + std::to_string(moved.size()) + " moved by hand)");
}

bool publishThisMac() {
    if (!AccountGate::isOpen || !syncing() || !enabled()) return false;
    // A followed named layout that is gone or unreadable would drop the write.
    if (platform::Defaults::standard().getString(Personas::layoutProfileKey).value_or("") != activeProfile())
        return false;
    const IconPlan plan = IconPlan::load();
    if (plan.isEmpty()) return false;
    const auto order = platform::MainLoop::isMainThread() ? StageOrder::publishableMain() : std::nullopt;
    noteEdit(plan, platform::Clock::wall(), order, true, {});
    backupNow();
    EventLog::record("layout.published",
                     std::string("this Mac's layout, by request") +
                         (order ? ", with its Main Stage order (" + std::to_string(order->size()) + " icons)"
                                : ", rows only (the bar could not be read)"));
    return true;
}

std::string publishRefusal() {
    if (!AccountGate::isOpen || !syncing()) return "this Mac is not signed in to the account.";
    if (!enabled()) return "layout sync is off on this Mac.";
    if (platform::Defaults::standard().getString(Personas::layoutProfileKey).value_or("") != activeProfile())
        return "the layout this Mac followed is no longer in the account; pick one on the Account pane.";
    if (IconPlan::load().isEmpty()) return "this Mac's layout is empty; arrange a few icons first.";
    return "the layout could not be queued.";
}

void forgetAccount() {
    if (LayoutSyncServices::invalidateAccount) LayoutSyncServices::invalidateAccount();
    onVaultQueue([] { (void)platform::fs::removeFile(path()); });
    platform::Defaults::standard().remove(appliedKey);
}

std::string appliedSlot(const std::string& configID) {
    const std::string profile = activeProfile();
    return profile.empty() ? configID : profile + "|" + configID;
}

void markApplied(double stamp, const std::string& configID) {
    auto& defaults = platform::Defaults::standard();
    platform::ValueDict stamps = defaults.getDictionary(appliedKey).value_or(platform::ValueDict{});
    stamps[appliedSlot(configID)] = platform::Value(stamp);
    defaults.set(appliedKey, platform::Value(std::move(stamps)));
}

double applied(const std::string& configID) {
    const auto stamps = platform::Defaults::standard().getDictionary(appliedKey);
    if (!stamps) return 0;
    const auto found = stamps->find(appliedSlot(configID));
    if (found == stamps->end()) return 0;
    return found->second.asDouble().value_or(0);
}

} // namespace orv::LayoutSync
