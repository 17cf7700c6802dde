#include "Orvelline/census/SeatStore.hpp"

#include <cmath>
#include <mutex>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"

namespace orv::SeatStore {
namespace {

platform::Defaults* gOwn = nullptr;

platform::Defaults& store() { return ownDefaults(); }

} // namespace

platform::Defaults& ownDefaults() { return gOwn ? *gOwn : platform::Defaults::standard(); }

void useOwnDefaults(platform::Defaults* store) { gOwn = store; }

std::string key(const std::string& autosaveName) { return keyPrefix + autosaveName; }

std::optional<double> seat(const std::string& autosaveName) {
    auto v = ownDefaults().get(key(autosaveName));
    if (!v || !v->isNumber()) return std::nullopt;
    return v->asDouble();
}

// Written behind: a synced write of the whole domain on the main thread
// stalled moves under load. This process (its window server too) reads the
// seat at once; other processes a disk write later.
void setSeat(const std::string& autosaveName, std::optional<double> seat) {
    if (seat) ownDefaults().setSoon(key(autosaveName), platform::Value(*seat));
    else ownDefaults().removeSoon(key(autosaveName));
}

std::optional<double> separatorPosition() { return seat(OwnItems::separatorName); }

void setSeparatorPosition(double position) { setSeat(OwnItems::separatorName, position); }

Seats currentSeats() {
    Seats out;
    for (const auto& name : OwnItems::canonicalOrder)
        if (auto s = seat(name)) out[name] = *s;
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
    for (const auto& name : OwnItems::canonicalOrder) {
        const auto token = s.observeKey(key(name), [name](const std::optional<platform::Value>& v) {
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

// Writes the snapshot's seats that went missing back; their names, sorted.
std::vector<std::string> putBackEatenSeats() {
    followSeats();
    // A name outside the ladder has no key to look at, so only its snapshot speaks.
    Seats current;
    const Seats snapshot = storedSnapshot();
    for (const auto& [name, s] : snapshot)
        if (auto now = seat(name)) current[name] = *now;
    std::vector<std::string> names;
    for (const auto& [name, s] : eatenSeats(current, snapshot)) {
        // A snapshot older than the item's last seat does not undo that move.
        setSeat(name, writtenSinceSnapshot(name).value_or(s));
        names.push_back(name); // a std::map: already ascending
    }
    if (!names.empty()) store().synchronize();
    return names;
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
    for (const auto& [name, s] : current) merged[name] = s;
    platform::ValueDict dict;
    for (const auto& [name, s] : merged) dict[name] = platform::Value(s);
    // Written behind: a synced write here left a loaded machine's drag time
    // to land between this reading and the teardown after it.
    store().setSoon(seatSnapshotKey, platform::Value(std::move(dict)));
    stampSnapshot(current, readAt);
}

Seats eatenSeats(const Seats& current, const Seats& snapshot) {
    Seats out;
    for (const auto& [name, s] : snapshot)
        if (!current.count(name)) out[name] = s;
    return out;
}

std::vector<std::string> restoreEatenSeats() {
    auto names = putBackEatenSeats();
    // Found missing outside a rebuild: something removed the items and took their seats.
    if (!names.empty())
        platform::host::systemLog("Orvelline: restored " + std::to_string(names.size()) +
                                  " eaten seat(s): " + ItemText::joined(names));
    return names;
}

namespace {

// Main thread: the passes that move items all run there.
std::vector<StandAside>& asides() {
    static std::vector<StandAside> list;
    return list;
}

bool near(double a, double b) { return std::fabs(a - b) < 0.5; }

} // namespace

const char* rawValue(Reason reason) {
    switch (reason) {
    case Reason::logoRoom: return "logoRoom";
    case Reason::menusRoom: return "menusRoom";
    }
    return "logoRoom";
}

void standAside(const SeatMove& move, Reason reason) {
    for (auto& a : asides())
        if (a.name == move.name) {
            a.asideSeat = move.to;
            a.reason = reason;
            return;
        }
    asides().push_back({move.name, move.from, move.to, reason});
}

std::vector<StandAside> standingAside() { return asides(); }

std::optional<StandAside> standAsideOf(const std::string& name) {
    for (const auto& a : asides())
        if (a.name == name) {
            const auto now = seat(name);
            if (now && near(*now, a.asideSeat)) return a;
            return std::nullopt;
        }
    return std::nullopt;
}

bool standsAside(const std::string& name) { return standAsideOf(name).has_value(); }

bool logoRoomHeld() {
    for (const auto& a : asides())
        if (a.reason == Reason::logoRoom && standsAside(a.name)) return true;
    return false;
}

void endStandAsides(std::optional<Reason> reason) {
    std::erase_if(asides(), [&](const StandAside& a) { return !reason || a.reason == *reason; });
}

std::optional<double> personSeat(const std::string& name) {
    if (const auto a = standAsideOf(name)) return a->personSeat;
    return seat(name);
}

Seats personSeats(Seats seats) {
    for (const auto& a : asides())
        if (auto s = seats.find(a.name); s != seats.end() && near(s->second, a.asideSeat)) s->second = a.personSeat;
    return seats;
}

PassVerdict mayMove(const std::optional<StandAside>& aside, bool logoRoomHeld, bool intoVisible) {
    if (aside) return PassVerdict::standAside;
    if (logoRoomHeld && intoVisible) return PassVerdict::logoRoom;
    return PassVerdict::move;
}

PassVerdict mayMove(const std::string& name, bool intoVisible) {
    return mayMove(standAsideOf(name), logoRoomHeld(), intoVisible);
}

} // namespace orv::SeatStore
