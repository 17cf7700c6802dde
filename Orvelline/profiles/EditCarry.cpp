#include "Orvelline/profiles/EditCarry.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"

namespace orv::DisplayProfiles {
namespace {

std::mutex& carryLock() {
    static std::mutex lock;
    return lock;
}
std::atomic<int> gLastCarryUpdated{0};

// The one-time backup made ahead on the write-behind queue as the app
// starts: a carry on the main thread that finds it still queued goes on
// without touching the disk, its own writes landing after the backup.
std::atomic<bool> gBackupQueued{false};

std::vector<std::string>* row(IconPlan& plan, PlanSide side) {
    switch (side) {
    case PlanSide::keep: return &plan.show;
    case PlanSide::hide: return &plan.hide;
    case PlanSide::alwaysHide: return &plan.alwaysHide;
    case PlanSide::unknown: return nullptr;
    }
    return nullptr;
}

const char* sideName(PlanSide side) {
    switch (side) {
    case PlanSide::keep: return "Main Stage";
    case PlanSide::hide: return "Row 1";
    case PlanSide::alwaysHide: return "Row 2";
    case PlanSide::unknown: return "unplaced";
    }
    return "unplaced";
}

std::string lastError() { return std::strerror(errno); }

// The live plan and every setup's: what the one-time backup copies.
bool isPlanFile(const std::string& name) {
    return name.rfind("icon-plan", 0) == 0 && name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0;
}

} // namespace

std::string beforeCarryDir() { return inFolder("_before-carry-2026-10-21"); }

std::vector<Move> personMoves(const IconPlan& old, const IconPlan& now) {
    std::map<std::string, PlanSide> was;
    for (const auto& e : old.show) was[e] = PlanSide::keep;
    for (const auto& e : old.hide) was[e] = PlanSide::hide;
    for (const auto& e : old.alwaysHide) was[e] = PlanSide::alwaysHide;
    std::vector<Move> moves;
    for (const auto& [side, list] : {std::pair{PlanSide::keep, &now.show}, std::pair{PlanSide::hide, &now.hide},
                                     std::pair{PlanSide::alwaysHide, &now.alwaysHide}}) {
        for (size_t i = 0; i < list->size(); ++i) {
            const auto it = was.find((*list)[i]);
            if (it != was.end() && it->second == side) continue;
            Move m{(*list)[i], side, std::nullopt};
            if (i > 0) m.after = (*list)[i - 1];
            moves.push_back(std::move(m));
        }
    }
    return moves;
}

IconPlan applying(const std::vector<Move>& moves, IconPlan plan) {
    for (const auto& m : moves) {
        for (auto* list : {&plan.show, &plan.hide, &plan.alwaysHide})
            list->erase(std::remove(list->begin(), list->end(), m.id), list->end());
        auto* target = row(plan, m.side);
        if (!target) continue;
        auto at = target->begin();
        if (m.after) {
            const auto neighbour = std::find(target->begin(), target->end(), *m.after);
            if (neighbour != target->end()) at = neighbour + 1;
        }
        target->insert(at, m.id);
    }
    return plan;
}

bool backUpSetupsOnce(const std::vector<std::string>& names) {
    const std::string backup = beforeCarryDir();
    if (platform::fs::exists(backup)) return true;
    const std::string partial = backup + ".partial";
    auto fail = [&](const std::string& reason) {
        (void)platform::fs::removeTree(partial);
        EventLog::record("plan.carried",
                         "NOT CARRIED: the one-time backup of every display setup failed (" + reason + ")");
        return false;
    };
    (void)platform::fs::removeTree(partial);
    if (std::string why; !platform::fs::makePrivateDir(partial, &why)) return fail(why);
    for (const auto& name : names) {
        if (!isPlanFile(name)) continue;
        const auto read = platform::fs::readOwnFile(inFolder(name));
        if (!read.ok()) return fail(read.error.empty() ? "a plan file could not be read" : read.error);
        const auto wrote = platform::fs::writeAtomic(partial + "/" + name, read.bytes);
        if (!wrote) return fail(wrote.error);
    }
    if (!platform::fs::rename(partial, backup)) return fail(lastError());
    return true;
}

void backUpAhead() {
    if (!AccountGate::isOpen || IconPlan::pathOverride) return;
    if (gBackupQueued.exchange(true)) return;
    platform::fs::WriteBehind::post([] {
        // A first launch has no plan yet: an empty backup would stand for
        // good, so the first carry makes it then.
        const auto names = platform::fs::listNames(folder());
        if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return isPlanFile(n); }))
            (void)backUpSetupsOnce(names);
        gBackupQueued = false;
    });
}

void carryPersonEdit(const IconPlan& previous, const IconPlan& now) {
    if (!AccountGate::isOpen || IconPlan::pathOverride) return;
    const auto moves = personMoves(previous, now);
    if (moves.empty()) return;
    std::lock_guard lock(carryLock());
    // A person's drag runs this on the main thread: the setups' files are
    // written behind, in order, and read back from what waits.
    StoredFile::WritesBehind behind;
    const std::string owner = liveConfigID();
    const auto names = platform::fs::listNames(folder());
    if (!gBackupQueued && !backUpSetupsOnce(names)) return;
    if (!owner.empty()) stash(now, owner);
    const auto labels = labelIndex();
    int updated = 0;
    for (const auto& id : storedIDs(names)) {
        if (id == owner) continue;
        const auto plan = stored(id);
        if (!plan) continue;
        if (auto it = labels.find(id); it != labels.end() && isDeadVirtualSetup(it->second)) continue;
        const IconPlan carried = applying(moves, *plan);
        if (carried == *plan) continue;
        stash(carried, id);
        ++updated;
        // A persona that arranged that setup learns the person has since edited it.
        if (auto stamp = Personas::stamp(id); stamp && stamp->handEdited != true) {
            stamp->handEdited = true;
            (void)Personas::save(*stamp, id);
        }
    }
    gLastCarryUpdated = updated;
    std::string detail = std::to_string(moves.size()) +
                         " icon(s) you moved now sit in the same row on every display setup (" +
                         std::to_string(updated) + " other setup(s) updated): ";
    for (size_t i = 0; i < moves.size() && i < 6; ++i)
        detail += (i ? "; " : "") + moves[i].id + " -> " + sideName(moves[i].side);
    EventLog::record("plan.carried", detail);
}

int lastCarryUpdated() { return gLastCarryUpdated; }
void setLastCarryUpdated(int count) { gLastCarryUpdated = count; }

} // namespace orv::DisplayProfiles
