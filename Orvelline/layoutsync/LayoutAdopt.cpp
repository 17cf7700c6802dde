#include "Orvelline/layoutsync/LayoutAdopt.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::LayoutSync {

namespace {

// The local layout, or the incoming one, carrying the merged records.
std::optional<std::string> rewritten(AccountLayout layout, const MoveRecords& records) {
    layout.moves = records.empty() ? std::nullopt : std::optional<MoveRecords>(records);
    layout.plan = applyingRecords(records, layout.plan);
    return encode(layout);
}

MoveRecords orEmpty(const std::optional<MoveRecords>& r) { return r.value_or(MoveRecords{}); }

// Carries one list of this Mac's plan into the incoming plan's list of the
// same row: icons only this Mac has keep their row after their neighbour.
void carry(const std::vector<std::string>& local, std::vector<std::string>& target, const std::set<std::string>& known,
           const std::function<bool(const std::string&)>& keep) {
    std::optional<std::string> last;
    for (const auto& id : local) {
        const bool inTarget = std::find(target.begin(), target.end(), id) != target.end();
        if (known.count(id)) {
            if (inTarget) last = id;
            continue;
        }
        if (!keep(id)) continue;
        if (!inTarget) {
            auto at = target.begin();
            if (last)
                if (const auto n = std::find(target.begin(), target.end(), *last); n != target.end()) at = n + 1;
            target.insert(at, id);
        }
        last = id;
    }
}

} // namespace

void settleAfterAdoption() {
    if (LayoutSyncServices::applyDivider) LayoutSyncServices::applyDivider();
    platform::NotificationCenter::defaultCenter().post(ProfileWatcher::settled);
    LayoutRestore::armAfterSetupChange();
}

bool& forceOrderOnce() {
    static bool once = false;
    return once;
}

MoveRecords unionOf(const std::optional<MoveRecords>& a, const std::optional<MoveRecords>& b) {
    MoveRecords out = orEmpty(a);
    if (!b) return out;
    for (const auto& [id, record] : *b) {
        const auto found = out.find(id);
        if ((found == out.end() && record.at > -1) || (found != out.end() && record.at > found->second.at))
            out[id] = record;
    }
    return out;
}

std::optional<std::string> resolve(const std::optional<std::string>& local, const std::string& incoming) {
    const auto in = decode(incoming);
    if (!in) return std::nullopt; // garbage from the wire: the local file stays
    if (planEntries(in->plan) > maxPlanEntries) {
        EventLog::record("layout.refused", "the account's layout holds " + std::to_string(planEntries(in->plan)) +
                                               " plan entries, over " + std::to_string(maxPlanEntries) +
                                               "; this Mac's copy stays");
        return std::nullopt;
    }
    if (!local) return incoming;
    const auto mine = decode(*local);
    if (!mine) return incoming;
    const MoveRecords u = unionOf(mine->moves, in->moves);
    // Two Macs that stamped the same instant settle alike: the later device id wins.
    const bool incomingWins = in->editedAt > mine->editedAt ||
                              (in->editedAt == mine->editedAt && mine->editedOn < in->editedOn &&
                               !(*in == *mine));
    if (!incomingWins) {
        if (u == orEmpty(mine->moves)) return std::nullopt;
        return rewritten(*mine, u);
    }
    if (u == orEmpty(in->moves)) return incoming;
    return rewritten(*in, u).value_or(incoming);
}

bool shouldAdopt(const std::optional<AccountLayout>& layout, const std::string& thisDevice, double appliedAt) {
    return layout && layout->editedAt > 0 && layout->editedOn != thisDevice && !layout->plan.isEmpty() &&
           appliedAt < layout->editedAt;
}

size_t planEntries(const IconPlan& plan) { return plan.show.size() + plan.hide.size() + plan.alwaysHide.size(); }

IconPlan merge(const IconPlan& incoming, const IconPlan& local, const std::set<std::string>& seenHere) {
    IconPlan out = incoming;
    std::set<std::string> known(incoming.show.begin(), incoming.show.end());
    known.insert(incoming.hide.begin(), incoming.hide.end());
    known.insert(incoming.alwaysHide.begin(), incoming.alwaysHide.end());
    // An entry names its app's key, then "-" and the item: "com.example-Item-0".
    const auto keep = [&seenHere](const std::string& id) {
        if (seenHere.empty() || id.rfind("special.", 0) == 0 || seenHere.count(id)) return true;
        for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1))
            if (seenHere.count(id.substr(0, dash))) return true;
        return false;
    };
    carry(local.show, out.show, known, keep);
    carry(local.hide, out.hide, known, keep);
    carry(local.alwaysHide, out.alwaysHide, known, keep);
    return out;
}

IconPlan adopting(const AccountLayout& layout, const IconPlan& local, const std::set<std::string>& seenHere) {
    return applyingRecords(layout.moves, merge(applyingRecords(layout.moves, layout.plan), local, seenHere));
}

bool adoptIfNeeded(const std::string& configID, const std::string& reason, bool force) {
    if (!enabled() || configID.empty() || Personas::isActive()) return false;
    const auto layout = read();
    if (!layout) return false;
    if (force ? !(layout->editedAt > 0 && !layout->plan.isEmpty())
              : !shouldAdopt(layout, deviceID(), applied(configID)))
        return false;

    const IconPlan local = IconPlan::load();
    std::set<std::string> seen;
    for (const auto& [key, at] : NewItems::load().firstSeen) seen.insert(key);
    const IconPlan merged = adopting(*layout, local, seen);
    if (merged == local) {
        markApplied(layout->editedAt, configID);
        if (layout->mainOrder) {
            HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
            armRealize();
            EventLog::record("layout.adopted", "order only, from " + layout->editedOnName + "; " + reason);
        }
        return false;
    }
    if (!platform::fs::exists(preSyncBackupPath())) {
        const auto bytes = local.encode();
        if (!bytes || !StoredFile::save(preSyncBackupPath(), *bytes)) {
            EventLog::record("layout.adopt.failed", "could not write the pre-sync backup; nothing adopted");
            return false;
        }
    }
    (void)merged.save(false); // adopting never publishes back
    DisplayProfiles::stash(merged, configID);
    if (IconPlan::load() != merged) {
        EventLog::record("layout.adopt.failed", "the plan did not persist; will retry on the next pull");
        return false;
    }
    markApplied(layout->editedAt, configID);
    HandMoves::lastSyntheticMoveAt = platform::Clock::wall();
    armRealize();
    EventLog::record("layout.adopted",
                     "from " + layout->editedOnName + ", edited " +
                         platform::intl::formatDate(layout->editedAt, "MMM d, h:mma", platform::intl::currentStyle()) +
                         "; " + std::to_string(merged.show.size()) + " shown / " + std::to_string(merged.hide.size()) +
                         " second row / " + std::to_string(merged.alwaysHide.size()) + " always hidden; " + reason);
    return true;
}

std::optional<bool> leaveDeletedLayout() {
    auto& defaults = platform::Defaults::standard();
    const std::string followed = defaults.getString(Personas::layoutProfileKey).value_or("");
    if (followed.empty()) return std::nullopt;
    const auto named = readNamedStrict();
    if (!named) return std::nullopt;
    const auto found = named->layouts.find(followed);
    if (found == named->layouts.end() || !found->second.deletedAt || found->second.isLive()) return std::nullopt;
    defaults.remove(Personas::layoutProfileKey);
    EventLog::record("layout.profile", "this Mac's layout was deleted elsewhere; following the shared layout");
    forceOrderOnce() = true;
    if (adoptIfNeeded(DisplayProfiles::liveConfigID(), "its layout was deleted on another Mac", true)) {
        settleAfterAdoption();
        return true;
    }
    armRealize();
    return false;
}

void afterPull(const std::string& reason) {
    if (leaveDeletedLayout().has_value()) return;
    if (adoptIfNeeded(DisplayProfiles::liveConfigID(), reason, false)) settleAfterAdoption();
}

} // namespace orv::LayoutSync
