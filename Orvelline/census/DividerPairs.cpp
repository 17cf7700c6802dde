// The welded divider pairs and the seats of the two controls around them.
#include "Orvelline/census/DividerPairs.hpp"

#include <algorithm>

#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"

namespace orv::OwnItems {

const std::vector<DividerPair> dividerPairs = {{separatorName, toggleName}, {separator2Name, marker2Name}};

namespace {

std::optional<double> seatIn(const Seats& seats, const std::string& name) {
    auto it = seats.find(name);
    return it == seats.end() ? std::nullopt : std::optional<double>(it->second);
}

// No control sits behind a divider or at the curtain's rank (the stage
// guard's two readings).
bool noControlAtRisk(const Seats& seats) {
    const auto& swallowed = CensusServices::swallowedControls;
    const auto& tied = CensusServices::tiedControls;
    return (!swallowed || swallowed(seats).empty()) && (!tied || tied(seats).empty());
}

} // namespace

std::optional<std::pair<double, double>> pairedSeats(std::optional<double> spacerSeat,
                                                     std::optional<double> markerSeat, bool movedSpacer, double gap) {
    if (!spacerSeat || !markerSeat) return std::nullopt;
    const double spacer = movedSpacer ? *spacerSeat : *markerSeat + gap;
    const double marker = movedSpacer ? *spacerSeat - gap : *markerSeat;
    if (spacer == *spacerSeat && marker == *markerSeat) return std::nullopt;
    return std::make_pair(spacer, marker);
}

Welded weldedSeats(const Seats& seats, double gap, double logoOffset, const std::set<std::string>& leave) {
    Welded w{seats, {}};
    for (const auto& pair : dividerPairs) {
        if (leave.count(pair.spacer)) continue;
        auto spacer = seatIn(w.seats, pair.spacer), marker = seatIn(w.seats, pair.marker);
        if (spacer && marker && *spacer != *marker + gap) {
            w.seats[pair.spacer] = *marker + gap;
            w.fixed.push_back(pair.spacer);
        }
    }
    auto divider = seatIn(w.seats, separatorName), logo = seatIn(w.seats, logoName);
    if (divider && logo && *divider <= *logo) {
        w.seats[logoName] = *divider + logoOffset;
        w.fixed.push_back(logoName);
    }
    return w;
}

Seats controlSeats(double anchor, const std::vector<Rung>& ladder) {
    Seats out;
    for (const auto& r : ladder)
        if (r.name == logoName || r.name == toggleName) out[r.name] = anchor + r.offset;
    return out;
}

Seats settleOnce(const Seats& seats, const std::vector<Rung>& ladder, bool weldLogo, bool forceControls) {
    auto weld = [&](const Seats& x) {
        Seats s = weldedSeats(x, dividerPairGap, -2).seats;
        if (!weldLogo) {
            if (auto before = seatIn(x, logoName)) s[logoName] = *before;
            else s.erase(logoName);
        }
        return s;
    };
    Seats s = weld(seats);
    if (!forceControls && noControlAtRisk(s))
        return weld(s);
    if (auto divider = seatIn(s, separatorName))
        for (const auto& [name, seat] : controlSeats(*divider, ladder)) s[name] = seat;
    return weld(s);
}

namespace {

// The seats each pair last stood welded at, kept across launches: a pair
// found apart tells by them which half the person (or a verb, whose drag
// the window server stores in another process) moved since.
platform::ValueDict storedWelds() {
    return SeatStore::ownDefaults().getDictionary(weldedPairsKey).value_or(platform::ValueDict{});
}

platform::ValueDict storedApart() {
    return SeatStore::ownDefaults().getDictionary(apartPairsKey).value_or(platform::ValueDict{});
}

platform::Value seatPair(double spacer, double marker) {
    return platform::Value(platform::ValueArray{platform::Value(spacer), platform::Value(marker)});
}

std::optional<std::pair<double, double>> weldedAt(const platform::ValueDict& welds, const std::string& spacer) {
    const auto it = welds.find(spacer);
    if (it == welds.end()) return std::nullopt;
    const auto* list = it->second.asArray();
    if (!list || list->size() != 2) return std::nullopt;
    const auto s = (*list)[0].asDouble(), m = (*list)[1].asDouble();
    if (!s || !m) return std::nullopt;
    return std::make_pair(*s, *m);
}

void noteWelds() {
    const platform::ValueDict before = storedWelds();
    platform::ValueDict welds = before;
    for (const auto& pair : dividerPairs) {
        const auto spacer = SeatStore::seat(pair.spacer), marker = SeatStore::seat(pair.marker);
        if (!spacer || !marker || *spacer != *marker + dividerPairGap) continue;
        welds[pair.spacer] = seatPair(*spacer, *marker);
    }
    if (welds != before) SeatStore::ownDefaults().set(weldedPairsKey, platform::Value(std::move(welds)));
}

} // namespace

void noteDividerWelds() { noteWelds(); }

PairStep pairStep(double spacer, double marker, std::optional<SeatPair> weldedAt, std::optional<SeatPair> apartAt,
                  std::optional<bool> placeUnderNotch, double gap) {
    if (spacer == marker + gap) return PairStep::welded;
    // Left apart at these very seats, and no newer reading of the bar: a
    // later pass has nothing to go by that the drop did not have.
    if (!placeUnderNotch && apartAt && *apartAt == SeatPair{spacer, marker}) return PairStep::apart;
    const bool spacerDragged = weldedAt && marker == weldedAt->second && spacer != weldedAt->first;
    if (!spacerDragged) return PairStep::reweld;
    // The spacer stays where it was dropped either way: it is never moved
    // to make room for its marker.
    return placeUnderNotch.value_or(false) ? PairStep::apart : PairStep::follow;
}

PairStep mainPairStep(std::optional<bool> placeUnderNotch) {
    const auto spacer = SeatStore::seat(separatorName), marker = SeatStore::seat(toggleName);
    if (!spacer || !marker) return PairStep::welded;
    return pairStep(*spacer, *marker, weldedAt(storedWelds(), separatorName), weldedAt(storedApart(), separatorName),
                    placeUnderNotch, dividerPairGap);
}

std::vector<std::string> enforceDividerPairs(std::optional<bool> mainPlaceUnderNotch) {
    Seats seats;
    for (const char* name : {separatorName, toggleName, separator2Name, marker2Name, logoName})
        if (auto s = SeatStore::seat(name)) seats[name] = *s;
    std::vector<std::string> followed;
    std::set<std::string> leftApart;
    const auto welds = storedWelds();
    const platform::ValueDict apartBefore = storedApart();
    platform::ValueDict apart = apartBefore;
    for (const auto& pair : dividerPairs) {
        const auto spacer = seatIn(seats, pair.spacer), marker = seatIn(seats, pair.marker);
        if (!spacer || !marker) continue;
        const auto reading = pair.spacer == separatorName ? mainPlaceUnderNotch : std::nullopt;
        switch (pairStep(*spacer, *marker, weldedAt(welds, pair.spacer), weldedAt(apartBefore, pair.spacer), reading,
                         dividerPairGap)) {
        case PairStep::apart:
            leftApart.insert(pair.spacer);
            apart[pair.spacer] = seatPair(*spacer, *marker);
            continue;
        case PairStep::follow:
            seats[pair.marker] = *spacer - dividerPairGap;
            followed.push_back(pair.marker);
            break;
        case PairStep::welded:
        case PairStep::reweld: break;
        }
        apart.erase(pair.spacer);
    }
    const bool apartChanged = apart != apartBefore;
    if (apartChanged) SeatStore::ownDefaults().set(apartPairsKey, platform::Value(std::move(apart)));
    Welded w = weldedSeats(seats, dividerPairGap, -2, leftApart);
    w.fixed.insert(w.fixed.begin(), followed.begin(), followed.end());
    if (w.fixed.empty()) {
        noteWelds();
        if (apartChanged) SeatStore::ownDefaults().synchronize();
        return w.fixed;
    }
    for (const auto& name : w.fixed) SeatStore::setSeat(name, w.seats[name]);
    SeatStore::snapshotSeats();
    noteWelds();
    SeatStore::ownDefaults().synchronize();
    if (!followed.empty())
        platform::host::systemLog("Orvelline: " + ItemText::joined(followed) +
                                  " followed the divider it marks to its new place.");
    std::vector<std::string> rest(w.fixed.begin() + followed.size(), w.fixed.end());
    if (!rest.empty())
        platform::host::systemLog("Orvelline: re-welded " + ItemText::joined(rest) +
                                  " to sit immediately left of its marker.");
    return w.fixed;
}

std::vector<std::string> repairDividerPairs(const std::set<std::string>& movedNames) {
    std::vector<std::string> result;
    const auto apart = storedApart();
    for (const auto& pair : dividerPairs) {
        // A pair the drop left apart beside the notch stays so.
        const auto s = SeatStore::seat(pair.spacer), m = SeatStore::seat(pair.marker);
        if (s && m && pairStep(*s, *m, std::nullopt, weldedAt(apart, pair.spacer), std::nullopt, dividerPairGap) ==
                          PairStep::apart)
            continue;
        const bool spacerMoved = movedNames.count(pair.spacer), markerMoved = movedNames.count(pair.marker);
        if (!spacerMoved && !markerMoved) continue;
        auto spacer = SeatStore::seat(pair.spacer), marker = SeatStore::seat(pair.marker);
        if (!spacer || !marker) continue;
        // The marker is what the person grabbed whenever it moved at all.
        auto welded = pairedSeats(spacer, marker, !markerMoved, dividerPairGap);
        if (!welded) continue;
        SeatStore::setSeat(pair.spacer, welded->first);
        SeatStore::setSeat(pair.marker, welded->second);
        result.push_back(pair.spacer);
        result.push_back(pair.marker);
    }
    if (!result.empty()) {
        SeatStore::snapshotSeats();
        noteWelds();
        SeatStore::ownDefaults().synchronize();
        platform::host::systemLog("Orvelline: re-welded the divider pair(s) after a drag: " + ItemText::joined(result));
    }
    return result;
}

std::set<std::string> withPartners(const std::set<std::string>& names) {
    std::set<std::string> out = names;
    for (const auto& pair : dividerPairs)
        if (names.count(pair.spacer) || names.count(pair.marker)) {
            out.insert(pair.spacer);
            out.insert(pair.marker);
        }
    return out;
}

std::vector<SeatMove> carriedReadouts(double newLogo, double oldDivider,
                                      const std::vector<std::pair<std::string, double>>& readouts, double gap) {
    std::vector<std::pair<std::string, double>> visible;
    for (const auto& r : readouts)
        if (r.second < oldDivider) visible.push_back(r);
    std::stable_sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<SeatMove> moves;
    double slot = newLogo - gap;
    for (const auto& [name, seat] : visible) {
        if (slot <= seat) {
            moves.push_back({name, seat, slot});
            slot -= gap;
        } else {
            slot = std::min(slot, seat - gap);
        }
    }
    return moves;
}

} // namespace orv::OwnItems
