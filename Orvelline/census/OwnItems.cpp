#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/ItemText.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/census/SeatStore.hpp"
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

const std::set<std::string> neverHandDraggable = {separatorName, separator2Name};
const std::set<std::string> neverMarkable = {logoName, toggleName};

const std::vector<RebuildPhase> rebuildPhaseOrder = {RebuildPhase::snapshot, RebuildPhase::teardown,
                                                     RebuildPhase::restore, RebuildPhase::create};

namespace {

platform::Defaults& store() { return SeatStore::ownDefaults(); }

double anchorOr(std::optional<double> anchor) {
    if (anchor) return *anchor;
    return SeatStore::separatorPosition().value_or(defaultSeparatorPosition);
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
    auto seed = seatToSeed(name, SeatStore::seat(name),
                           remembered == snapshot.end() ? std::nullopt : std::optional<double>(remembered->second),
                           anchorOr(std::nullopt));
    if (!seed) return std::nullopt;
    SeatStore::setSeat(name, *seed);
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
        if (userPlacedKeys().count(name) && store().get(SeatStore::key(name))) continue;
        // One the app stood aside (for the logo's room) is where it means it to be.
        if (SeatStore::standsAside(name)) continue;
        SeatStore::setSeat(name, seat);
    }
    store().synchronize();
}

void forceSeedControlSeats(std::optional<double> anchor) {
    const double a = anchorOr(anchor);
    for (const char* name : {logoName, toggleName}) SeatStore::setSeat(name, a + *ladderOffset(name));
    std::set<std::string> kept;
    for (const auto& n : storedDragged())
        if (n != logoName && n != toggleName) kept.insert(n);
    storeDragged(std::move(kept));
    store().synchronize();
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
                if (!SeatStore::seat(name)) {
                    SeatStore::setSeat(name, seat);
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
    const std::string prefix = SeatStore::key("orvelline.");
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
