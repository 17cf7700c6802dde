#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/ItemText.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"

namespace orv::OwnItems {

const std::vector<Rung> positionLadder = {
    {separator2Name, 19092},  {marker2Name, 19064},      {separatorName, 0},
    {logoName, -2},           {toggleName, -28},         {"orvelline.metrics", -233},
    {"orvelline.wifi", -245}, {"orvelline.battery", -258}, {"orvelline.bluetooth", -283},
    {"orvelline.weather", -308}, {"orvelline.clock", -358}, {"orvelline.combined", -383},
};

const std::vector<std::string> canonicalOrder = {
    "orvelline.combined", "orvelline.clock", "orvelline.weather", "orvelline.bluetooth",
    "orvelline.battery",  "orvelline.wifi",  "orvelline.metrics", toggleName,
    logoName,             separatorName,     marker2Name,         separator2Name,
};

const std::vector<std::string> readoutNames = {"orvelline.clock", "orvelline.weather", "orvelline.battery",
                                               "orvelline.bluetooth", "orvelline.wifi", "orvelline.metrics",
                                               "orvelline.combined"};

const std::set<std::string> neverHandDraggable = {separatorName, separator2Name};
const std::set<std::string> neverMarkable = {logoName, toggleName};

const std::vector<RebuildPhase> rebuildPhaseOrder = {RebuildPhase::snapshot, RebuildPhase::teardown,
                                                     RebuildPhase::restore, RebuildPhase::create};

namespace {

platform::Defaults& store() { return PositionScale::ownDefaults(); }

double anchorOr(std::optional<double> anchor) {
    if (anchor) return *anchor;
    return PositionScale::separatorPosition().value_or(defaultSeparatorPosition);
}

std::vector<std::string> storedDragged() {
    return store().getStringArray(draggedKeysKey).value_or(std::vector<std::string>{});
}

void storeDragged(std::set<std::string> names) {
    store().set(draggedKeysKey, platform::Value(platform::ValueArray(names.begin(), names.end())));
}

} // namespace

std::optional<double> ladderOffset(const std::string& name) {
    for (const auto& r : positionLadder)
        if (r.name == name) return r.offset;
    return std::nullopt;
}

const char* rawValue(RebuildPhase phase) {
    switch (phase) {
    case RebuildPhase::snapshot: return "snapshot";
    case RebuildPhase::teardown: return "teardown";
    case RebuildPhase::restore: return "restore";
    case RebuildPhase::create: return "create";
    }
    return "";
}

std::optional<double> seatToSeed(const std::string& name, std::optional<double> current,
                                 std::optional<double> snapshot, double anchor) {
    if (current) return std::nullopt;
    if (snapshot) return snapshot;
    if (auto offset = ladderOffset(name)) return anchor + *offset;
    return std::nullopt;
}

std::optional<double> ensureSeat(const std::string& name) {
    const Seats snapshot = storedSnapshot();
    auto remembered = snapshot.find(name);
    auto seed = seatToSeed(name, PositionScale::seat(name),
                           remembered == snapshot.end() ? std::nullopt : std::optional<double>(remembered->second),
                           anchorOr(std::nullopt));
    if (!seed) return std::nullopt;
    PositionScale::setSeat(name, *seed);
    // The first launch knows its seeded pairs as welded, as every later one does.
    noteDividerWelds();
    store().synchronize();
    char line[400];
    std::snprintf(line, sizeof line,
                  "Orvelline: %s was created with no seat; seeded to %.0f so it lands on the visible side instead of "
                  "behind the always-hidden divider.",
                  name.c_str(), *seed);
    platform::host::systemLog(line);
    return seed;
}

std::vector<std::pair<std::string, double>> seededPositions(double anchor) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& r : positionLadder) out.emplace_back(r.name, anchor + r.offset);
    return out;
}

void seedPositions(std::optional<double> anchor) {
    const double a = anchorOr(anchor);
    for (const auto& [name, seat] : seededPositions(a)) {
        // A seat the person placed by hand stays, whatever kind of object holds it.
        if (userPlacedKeys().count(name) && store().get(PositionScale::key(name))) continue;
        PositionScale::setSeat(name, seat);
    }
    store().synchronize();
}

void forceSeedControlSeats(std::optional<double> anchor) {
    const double a = anchorOr(anchor);
    for (const char* name : {logoName, toggleName}) PositionScale::setSeat(name, a + *ladderOffset(name));
    std::set<std::string> kept;
    for (const auto& n : storedDragged())
        if (n != logoName && n != toggleName) kept.insert(n);
    storeDragged(std::move(kept));
    store().synchronize();
}

Seats currentSeats() {
    Seats out;
    for (const auto& r : positionLadder)
        if (auto s = PositionScale::seat(r.name)) out[r.name] = *s;
    return out;
}

namespace {

// Every seat written through the store in this process, with a serial, and
// the serial each name's snapshot entry was read at: a seat written after
// its entry (a verb's move, a drag the app stored, a repair) is newer than
// the snapshot, and an eaten seat comes back as that newer one. Kept for one
// store and file (a self test borrows a scratch suite; tests change home).
struct SeatLog {
    std::mutex mu;
    platform::Defaults* store = nullptr;
    std::string path;
    std::vector<platform::Defaults::Token> tokens;
    uint64_t serial = 0;
    std::map<std::string, std::pair<uint64_t, double>> written;
    std::map<std::string, uint64_t> snapshotAt;
};

SeatLog& seatLog() {
    static auto* log = new SeatLog; // observers may still run while the process exits
    return *log;
}

// Listens to the store's seat keys from the first snapshot or restore on.
void followSeats() {
    auto& log = seatLog();
    platform::Defaults& s = store();
    const std::string path = s.filePath();
    platform::Defaults* old = nullptr;
    std::vector<platform::Defaults::Token> stale;
    {
        std::lock_guard<std::mutex> guard(log.mu);
        if (log.store == &s && log.path == path) return;
        old = log.store;
        stale = std::move(log.tokens);
        log.tokens.clear();
        log.store = &s;
        log.path = path;
        log.written.clear();
        log.snapshotAt.clear();
    }
    if (old)
        for (auto token : stale) old->removeKeyObserver(token);
    for (const auto& r : positionLadder) {
        const auto token = s.observeKey(PositionScale::key(r.name), [name = r.name](const std::optional<platform::Value>& v) {
            // A seat removed is an item gone, not a move.
            if (!v || !v->isNumber()) return;
            auto& log = seatLog();
            std::lock_guard<std::mutex> guard(log.mu);
            log.written[name] = {++log.serial, *v->asDouble()};
        });
        std::lock_guard<std::mutex> guard(log.mu);
        log.tokens.push_back(token);
    }
}

uint64_t seatSerial() {
    auto& log = seatLog();
    std::lock_guard<std::mutex> guard(log.mu);
    return log.serial;
}

void stampSnapshot(const Seats& read, uint64_t readAt) {
    auto& log = seatLog();
    std::lock_guard<std::mutex> guard(log.mu);
    for (const auto& [name, seat] : read) log.snapshotAt[name] = readAt;
}

// The seat written since the name's snapshot entry was read, if any.
std::optional<double> writtenSinceSnapshot(const std::string& name) {
    auto& log = seatLog();
    std::lock_guard<std::mutex> guard(log.mu);
    const auto w = log.written.find(name);
    if (w == log.written.end()) return std::nullopt;
    const auto at = log.snapshotAt.find(name);
    if (at != log.snapshotAt.end() && w->second.first <= at->second) return std::nullopt;
    return w->second.second;
}

} // namespace

Seats storedSnapshot() {
    Seats out;
    if (auto dict = store().getDictionary(seatSnapshotKey))
        for (const auto& [name, v] : *dict)
            if (v.isNumber()) out[name] = *v.asDouble();
    return out;
}

void snapshotSeats() {
    followSeats();
    // Read before the seats: a write landing meanwhile counts as newer.
    const uint64_t readAt = seatSerial();
    const Seats current = currentSeats();
    if (current.empty()) return;
    Seats merged = storedSnapshot();
    for (const auto& [name, seat] : current) merged[name] = seat;
    platform::ValueDict dict;
    for (const auto& [name, seat] : merged) dict[name] = platform::Value(seat);
    // Written behind: a synced write here left a loaded machine's drag time
    // to land between this reading and the teardown after it.
    store().setSoon(seatSnapshotKey, platform::Value(std::move(dict)));
    stampSnapshot(current, readAt);
}

Seats eatenSeats(const Seats& current, const Seats& snapshot) {
    Seats out;
    for (const auto& [name, seat] : snapshot)
        if (!current.count(name)) out[name] = seat;
    return out;
}

namespace {

// Writes the snapshot's seats that went missing back; their names, sorted.
std::vector<std::string> putBackEatenSeats() {
    followSeats();
    // A name outside the ladder has no key to look at, so only its snapshot speaks.
    Seats current;
    const Seats snapshot = storedSnapshot();
    for (const auto& [name, seat] : snapshot)
        if (auto s = PositionScale::seat(name)) current[name] = *s;
    std::vector<std::string> names;
    for (const auto& [name, seat] : eatenSeats(current, snapshot)) {
        // A snapshot older than the item's last seat does not undo that move.
        PositionScale::setSeat(name, writtenSinceSnapshot(name).value_or(seat));
        names.push_back(name); // a std::map: already ascending
    }
    if (!names.empty()) store().synchronize();
    return names;
}

} // namespace

std::vector<std::string> restoreEatenSeats() {
    auto names = putBackEatenSeats();
    // Found missing outside a rebuild: something removed the items and took their seats.
    if (!names.empty())
        platform::host::systemLog("Orvelline: restored " + std::to_string(names.size()) +
                                  " eaten seat(s): " + ItemText::joined(names));
    return names;
}

std::vector<std::string> rebuildPreservingSeats(const std::function<void()>& teardown,
                                                const std::function<void()>& create) {
    std::vector<std::string> restored;
    Seats taken;
    for (RebuildPhase phase : rebuildPhaseOrder) {
        switch (phase) {
        case RebuildPhase::snapshot: snapshotSeats(); break;
        case RebuildPhase::teardown:
            // Read from the file at the last moment: a drag the window server
            // stored in another process since the snapshot is in it, and the
            // items that exist now are the only ones the teardown can take.
            taken = currentSeats();
            if (teardown) teardown();
            break;
        case RebuildPhase::restore:
            // Only a seat this teardown really took comes back, as it was just
            // before: never an older snapshot's, never one no item had.
            for (const auto& [name, seat] : taken)
                if (!PositionScale::seat(name)) {
                    PositionScale::setSeat(name, seat);
                    restored.push_back(name); // a std::map: already ascending
                }
            if (!restored.empty()) {
                store().synchronize();
                // Removing an item drops its seat: putting back what the
                // rebuild's own teardown took is the routine, not news for
                // the system log.
                EventLog::record("seats.rebuilt", "put back " + std::to_string(restored.size()) +
                                                      " seat(s) the rebuild took: " + ItemText::joined(restored));
            }
            break;
        case RebuildPhase::create:
            if (create) create();
            break;
        }
    }
    return restored;
}

bool restoreIsLoadBearing(const std::vector<RebuildPhase>& phases) {
    auto first = [&](RebuildPhase p) { return std::find(phases.begin(), phases.end(), p); };
    const auto teardown = first(RebuildPhase::teardown), restore = first(RebuildPhase::restore),
               create = first(RebuildPhase::create);
    if (teardown == phases.end() || restore == phases.end() || create == phases.end()) return false;
    return teardown < restore && restore < create;
}

std::set<std::string> draggedKeys() {
    auto stored = storedDragged();
    return {stored.begin(), stored.end()};
}

std::set<std::string> userPlacedKeys() {
    std::set<std::string> keys = draggedKeys();
    keys.insert(neverHandDraggable.begin(), neverHandDraggable.end());
    return keys;
}

void markDragged(const std::vector<std::string>& names) {
    std::vector<std::string> counted;
    for (const auto& n : names)
        if (n.rfind("orvelline.", 0) == 0 && !neverMarkable.count(n) && !neverHandDraggable.count(n))
            counted.push_back(n);
    if (counted.empty()) return;
    std::set<std::string> all = draggedKeys();
    all.insert(counted.begin(), counted.end());
    storeDragged(std::move(all));
}

void forgetDragged() { store().remove(draggedKeysKey); }

std::vector<std::string> scrubImpossibleDragMarks() {
    std::set<std::string> impossible, kept;
    for (const auto& n : storedDragged())
        (neverHandDraggable.count(n) || neverMarkable.count(n) ? impossible : kept).insert(n);
    if (impossible.empty()) return {};
    storeDragged(std::move(kept));
    std::vector<std::string> names(impossible.begin(), impossible.end());
    platform::host::systemLog("Orvelline: cleared " + std::to_string(names.size()) +
                              " impossible user-placed mark(s): " + ItemText::joined(names));
    return names;
}

std::vector<std::string> savedPositionKeys() {
    const std::string prefix = PositionScale::key("orvelline.");
    std::vector<std::string> keys;
    for (const auto& [k, v] : store().dictionaryRepresentation())
        if (k.rfind(prefix, 0) == 0) keys.push_back(k);
    return keys;
}

void forgetSavedPositions() {
    for (const auto& k : savedPositionKeys()) store().remove(k);
    store().synchronize();
}

} // namespace orv::OwnItems
