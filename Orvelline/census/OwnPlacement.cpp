// Where the own items sit: the notch's dead zone, the bar strips, the
// placement verdict, and the repair that moves own seats out of the notch.
#include "Orvelline/census/OwnPlacement.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"

namespace orv::OwnItems {

std::string parkedNote;
std::string roomNote;

namespace {

std::vector<platform::ws::ScreenInfo> screenList() { return platform::ws::WindowServer::shared().screens(); }

// The top of a screen's bar in item coordinates (top-left origin).
double barTop(const platform::ws::ScreenInfo& screen, const platform::ws::ScreenInfo& primary) {
    return primary.frame.maxY() - screen.frame.maxY();
}

// Numbers in the notch sentences: whole, truncated toward zero.
std::string whole(double v) { return wholeText(v); }

std::string zone(const NotchGap& gap) { return "(x " + whole(gap.minX) + ".." + whole(gap.maxX) + ")"; }

bool isOwnProcess(const BarItem& item, const platform::ws::State& state) {
    if (item.pid == platform::host::pid()) return true;
    const auto* app = state.app(item.pid);
    return app && app->spec.bundleId && *app->spec.bundleId == ORVELLINE_BUNDLE();
}

} // namespace

std::optional<NotchGap> notchGap() {
    const auto screens = screenList();
    if (screens.empty()) return std::nullopt;
    for (const auto& s : screens) {
        if (!s.auxiliaryTopLeft || !s.auxiliaryTopRight) continue;
        if (!(s.auxiliaryTopRight->minX() > s.auxiliaryTopLeft->maxX())) continue;
        const double top = barTop(s, screens.front());
        return NotchGap{s.auxiliaryTopLeft->maxX(), s.auxiliaryTopRight->minX(), top, top + barStripHeight};
    }
    return std::nullopt;
}

bool isPortableMode() { return notchGap().has_value() && CensusServices::currentDisplayUUIDs &&
                                     CensusServices::currentDisplayUUIDs().size() == 1; }

bool inNotch(double x, double width, double y, const NotchGap& gap) {
    return width > 0 && gap.minX <= x && x + width <= gap.maxX && gap.barYMin <= y && y < gap.barYMax;
}

bool isExtendedBesideNotch() {
    if (!notchGap()) return false;
    const auto screens = screenList();
    return std::count_if(screens.begin(), screens.end(), [](const auto& s) { return !s.mirrorOf; }) > 1;
}

bool crowdedUnderNotch(const PlacedItem& item) {
    const auto gap = notchGap();
    return gap && isExtendedBesideNotch() && inNotch(item.x, item.width, item.y, *gap);
}

std::optional<std::string> autosaveName(const PlacedItem& item) {
    if (!item.ours) return std::nullopt;
    // Identifiers first: labels are for people and may change (the logo's does).
    if (item.identifier == logoName || item.identifier == toggleName || item.identifier == separatorName ||
        item.identifier == separator2Name)
        return item.identifier;
    if (item.identifier == marker2Name) return std::string(separatorName); // the marker counts as a main divider
    if (item.identifier.rfind("orvelline.", 0) == 0) return std::nullopt; // a readout
    if (item.isMainDivider()) return std::string(separatorName);
    if (item.isAlwaysHiddenDivider()) return std::string(separator2Name);
    if (item.label == CurtainState::logoLabel) return std::string(logoName);
    if (item.label == CurtainState::toggleLabel) return std::string(toggleName);
    return std::nullopt;
}

bool anyOwnItemInNotch(const std::vector<PlacedItem>& census, const std::optional<NotchGap>& gap) {
    if (!gap) return false;
    return std::any_of(census.begin(), census.end(), [&](const PlacedItem& i) {
        return autosaveName(i) && inNotch(i.x, i.width, i.y, *gap);
    });
}

std::optional<NotchGap> notchUnder(const platform::Rect& place) {
    const auto gap = notchGap();
    if (!gap || !(place.width() > 0)) return std::nullopt;
    const bool onItsBar = gap->barYMin <= place.minY() && place.minY() < gap->barYMax;
    if (onItsBar && place.minX() < gap->maxX && gap->minX < place.maxX()) return gap;
    return std::nullopt;
}

std::optional<platform::Rect> toggleFollowSpan(const std::vector<BarItem>& items, double toggleSeat) {
    const BarItem* divider = nullptr;
    for (const auto& i : items)
        if (i.pid == platform::host::pid() && i.identifier == separatorName) divider = &i;
    if (!divider || divider->frame.maxX() < 0) return std::nullopt;
    const auto onItsBar = [&](const BarItem& i) { return std::abs(i.frame.minY() - divider->frame.minY()) < 1; };
    double right = divider->frame.maxX();
    for (const auto& i : items)
        if (onItsBar(i)) right = std::max(right, i.frame.maxX());
    for (const auto& i : items) {
        if (i.pid != platform::host::pid() || !onItsBar(i) || i.identifier == toggleName || &i == divider) continue;
        if (i.x() < divider->frame.maxX()) continue;
        if (const auto seat = SeatStore::seat(i.identifier); seat && *seat < toggleSeat) right = std::min(right, i.x());
    }
    const double left = divider->frame.maxX();
    return platform::Rect(left, divider->frame.minY(), std::max(right - left, 1.0), divider->frame.height());
}

std::optional<double> notchTarget(double margin) {
    auto gap = notchGap();
    if (!gap) return std::nullopt;
    return gap->maxX + margin;
}

std::optional<double> notchShift(double leftmostSeat, std::optional<double> targetPos) {
    if (!targetPos) return std::nullopt;
    const double shift = leftmostSeat - *targetPos;
    if (shift > 0) return shift;
    return std::nullopt;
}

bool notchLandingIsGood(double aimedX, double target, double tolerance) {
    return target - tolerance <= aimedX && aimedX <= target + tolerance;
}

std::vector<std::string> uniqueSeatNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names)
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    return out;
}

NotchClearing clearNotch(const std::vector<PlacedItem>& census, double margin) {
    auto gap = notchGap();
    if (!gap) return {{}, "No attached display has a notch, so there is no dead zone to clear."};

    std::set<std::string> stuck;
    for (const auto& item : census)
        if (auto name = autosaveName(item); name && inNotch(item.x, item.width, item.y, *gap)) stuck.insert(*name);
    stuck = withPartners(stuck);

    struct Mover {
        const PlacedItem* item;
        std::string name;
    };
    std::vector<Mover> movers;
    for (const auto& item : census)
        if (auto name = autosaveName(item); name && stuck.count(*name)) movers.push_back({&item, *name});
    if (movers.empty())
        return {{}, "None of Orvelline's items is inside the notch dead zone " + zone(*gap) + "."};

    const auto anchors = PositionScale::anchors(census);
    const double target = gap->maxX + margin;
    const Mover& leftmost =
        *std::min_element(movers.begin(), movers.end(), [](const Mover& a, const Mover& b) { return a.item->x < b.item->x; });
    const auto seat = SeatStore::seat(leftmost.name);
    const auto targetPos = PositionScale::position(target, anchors);

    // Each refusal names its real cause.
    const std::string stuckLine = std::to_string(movers.size()) + " Orvelline item(s) sit in the notch dead zone " +
                                  zone(*gap) + ", but ";
    const std::string leftAlone = " Left alone rather than guessed at.";
    if (!seat)
        return {{}, stuckLine + leftmost.name + " has no stored seat to shift from, so there is no safe rank to write." +
                        leftAlone};
    if (!targetPos)
        return {{}, stuckLine + "the " + std::to_string(anchors.size()) + " usable anchor(s) on this bar cannot bracket x " +
                        whole(target) + ", so there is no safe rank to write." + leftAlone};
    const double shift = *seat - *targetPos;
    if (shift <= 0)
        return {{}, stuckLine + leftmost.name + "'s seat " + whole(*seat) + " already sits right of the rank " +
                        whole(*targetPos) + " for x " + whole(target) +
                        ", so lowering it cannot clear the notch and there is no safe rank to write." + leftAlone};

    const auto dividerBefore = SeatStore::seat(separatorName);
    std::vector<std::string> names;
    for (const auto& m : movers) names.push_back(m.name);
    NotchClearing out;
    for (const auto& name : uniqueSeatNames(names)) {
        auto from = SeatStore::seat(name);
        if (!from) continue;
        SeatStore::setSeat(name, *from - shift);
        out.moved.push_back({name, *from, *from - shift});
    }
    const auto logoMove = std::find_if(out.moved.begin(), out.moved.end(), [](const SeatMove& m) { return m.name == logoName; });
    if (logoMove != out.moved.end() && dividerBefore) {
        std::vector<std::pair<std::string, double>> readouts;
        for (const auto& name : readoutNames)
            if (auto s = SeatStore::seat(name)) readouts.emplace_back(name, *s);
        for (const auto& carried : carriedReadouts(logoMove->to, *dividerBefore, readouts, 20)) {
            SeatStore::setSeat(carried.name, carried.to);
            out.moved.push_back(carried);
        }
    }
    SeatStore::ownDefaults().synchronize();

    std::string records;
    for (const auto& m : out.moved)
        records += (records.empty() ? "" : ", ") + m.name.substr(std::string("orvelline.").size()) + " " + whole(m.from) +
                   "->" + whole(m.to);
    out.summary = "Moved " + std::to_string(out.moved.size()) + " Orvelline seat(s) out of the notch dead zone " +
                  zone(*gap) + ": " + records + ". Undo by writing the first number of each pair back.";
    return out;
}

GivingWay giveWayForLogo(double room, double span, const std::vector<RoomTaker>& takers) {
    using Kind = RoomTaker::Kind;
    GivingWay out;
    for (const auto& t : takers) {
        if (span <= room) break;
        if (t.kind != Kind::readout) continue;
        out.names.push_back(t.name);
        span -= t.width;
    }
    if (span > room) {
        // Past the other apps' items in bar order: all or nothing.
        double left = span;
        std::vector<std::string> passed;
        for (const auto& t : takers) {
            if (left <= room || t.kind == Kind::system) break;
            if (t.kind != Kind::keptShown) continue;
            passed.push_back(t.name);
            left -= t.width;
        }
        if (left <= room) {
            out.passed = std::move(passed);
            span = left;
        }
    }
    out.fits = span <= room;
    return out;
}

std::optional<GivingWay> giveWayForLogo(const std::vector<PlacedItem>& census, double margin) {
    using Kind = RoomTaker::Kind;
    const auto gap = notchGap();
    if (!gap) return std::nullopt;
    double barEnd = 0;
    for (const auto& s : screenList())
        if (s.auxiliaryTopRight && s.auxiliaryTopLeft && s.auxiliaryTopLeft->maxX() == gap->minX)
            barEnd = s.auxiliaryTopRight->maxX();
    const PlacedItem* logo = nullptr;
    for (const auto& item : census)
        if (autosaveName(item) == std::string(logoName)) logo = &item;
    if (!logo || barEnd <= 0 || !(gap->barYMin <= logo->y && logo->y < gap->barYMax)) return std::nullopt;
    std::vector<const PlacedItem*> right;
    for (const auto& item : census)
        if (&item != logo && item.width > 0 && item.x > logo->x && gap->barYMin <= item.y && item.y < gap->barYMax)
            right.push_back(&item);
    std::sort(right.begin(), right.end(), [](const PlacedItem* a, const PlacedItem* b) { return a->x < b->x; });
    std::vector<RoomTaker> takers;
    for (const auto* item : right) {
        Kind kind = Kind::keptShown;
        if (item->ours)
            kind = !autosaveName(*item) && std::find(readoutNames.begin(), readoutNames.end(), item->identifier) !=
                                               readoutNames.end()
                       ? Kind::readout
                       : Kind::control;
        else if (item->bundle.empty() || item->bundle.rfind("com.apple.", 0) == 0)
            kind = Kind::system;
        takers.push_back({kind == Kind::keptShown ? item->shortName()
                                                  : (item->identifier.empty() ? item->shortName() : item->identifier),
                          item->width, kind});
    }
    auto way = giveWayForLogo(barEnd - (gap->maxX + margin), barEnd - logo->x, takers);
    // Where the last item passed ends: the divider goes just right of it.
    size_t seen = 0;
    for (size_t i = 0; i < right.size() && seen < way.passed.size(); ++i)
        if (takers[i].kind == Kind::keptShown) {
            ++seen;
            way.passedTo = right[i]->x + right[i]->width;
        }
    return way;
}

bool roomForGivenWay(const std::vector<PlacedItem>& census, const std::vector<std::pair<std::string, double>>& given,
                     double margin) {
    const auto gap = notchGap();
    if (!gap) return false;
    const PlacedItem* logo = nullptr;
    for (const auto& item : census)
        if (autosaveName(item) == std::string(logoName)) logo = &item;
    if (!logo || !(gap->barYMin <= logo->y && logo->y < gap->barYMax) || logo->x < gap->maxX) return false;
    std::vector<const PlacedItem*> right = {logo};
    for (const auto& item : census)
        if (&item != logo && item.width > 0 && item.x > logo->x && gap->barYMin <= item.y && item.y < gap->barYMax)
            right.push_back(&item);
    std::sort(right.begin(), right.end(), [](const PlacedItem* a, const PlacedItem* b) { return a->x < b->x; });
    // The widest space between neighbours stands for the bar's spacing: too
    // much rather than too little, so a return never pushes the logo back under.
    double spacing = 0;
    for (size_t i = 1; i < right.size(); ++i)
        spacing = std::max(spacing, right[i]->x - (right[i - 1]->x + right[i - 1]->width));
    spacing = std::min(spacing, 20.0);
    double need = 0;
    for (const auto& item : census) {
        if (&item == logo || item.width <= 0) continue;
        const bool readout = item.ours && !autosaveName(item) &&
                             std::find(readoutNames.begin(), readoutNames.end(), item.identifier) != readoutNames.end();
        if (!readout && item.ours) continue;
        const auto& name = readout ? item.identifier : item.shortName();
        // A readout made anew behind the curtain may show less than it will.
        for (const auto& [n, width] : given)
            if (n == name) {
                need += std::max(width, item.width) + spacing;
                break;
            }
    }
    return logo->x - need >= gap->maxX + margin;
}

std::vector<SeatMove> seatControlsRightOf(const std::vector<PlacedItem>& census, double x) {
    std::vector<SeatMove> moves;
    const auto divider = SeatStore::seat(separatorName);
    const auto target = PositionScale::position(x + 1, PositionScale::anchorsReaching(x + 1, census));
    if (!divider || !target || !(*divider - *target > 0)) return moves;
    const double shift = *divider - *target;
    for (const char* name : {separatorName, toggleName, logoName}) {
        const auto from = SeatStore::seat(name);
        if (!from) continue;
        SeatStore::setSeat(name, *from - shift);
        moves.push_back({name, *from, *from - shift});
    }
    SeatStore::ownDefaults().synchronize();
    return moves;
}

std::vector<SeatMove> seatBehindCurtain(const std::vector<std::string>& names) {
    std::vector<SeatMove> moves;
    const auto divider = SeatStore::seat(separatorName);
    if (!divider) return moves;
    // Just left of the divider, in the order they stood.
    double slot = *divider + 20;
    for (const auto& name : names) {
        const auto from = SeatStore::seat(name);
        if (!from) continue;
        SeatStore::setSeat(name, slot);
        moves.push_back({name, *from, slot});
        slot += 20;
    }
    SeatStore::ownDefaults().synchronize();
    return moves;
}

void restoreSeats(const std::vector<SeatMove>& moves) {
    for (const auto& m : moves) SeatStore::setSeat(m.name, m.from);
    SeatStore::snapshotSeats();
    SeatStore::ownDefaults().synchronize();
}

bool logoOpensRows(bool portable, std::optional<bool> setting) { return portable && setting.value_or(true); }

std::vector<platform::Rect> barBands() {
    std::vector<platform::Rect> bands;
    const auto screens = screenList();
    if (screens.empty()) return bands;
    for (const auto& s : screens) {
        const double top = barTop(s, screens.front());
        std::vector<std::pair<double, double>> spans; // minX, width
        if (s.auxiliaryTopLeft && s.auxiliaryTopRight) {
            spans = {{s.auxiliaryTopLeft->minX(), s.auxiliaryTopLeft->width()},
                     {s.auxiliaryTopRight->minX(), s.auxiliaryTopRight->width()}};
        } else {
            spans = {{s.frame.minX(), s.frame.width()}};
        }
        for (auto [minX, width] : spans) {
            if (std::fabs(minX - s.frame.minX()) <= 1) {
                // The curtain's closed divider pushes items past the left edge by
                // its length; when the front app's menus leave no room for the
                // divider itself, macOS moves it wholly off as well, so items
                // behind it reach up to a screen's width further.
                const double reach = 10000 + s.frame.width();
                minX -= reach;
                width += reach;
            }
            bands.emplace_back(minX, top, width, barStripHeight);
        }
    }
    return bands;
}

bool atBarHeight(double y) {
    const auto screens = screenList();
    return std::any_of(screens.begin(), screens.end(), [&](const auto& s) {
        const double t = barTop(s, screens.front());
        return t - 2 <= y && y <= t + barStripHeight;
    });
}

bool onABar(const platform::Rect& frame, const std::vector<platform::Rect>& bands) {
    if (!(frame.width() > 0)) return false;
    for (const auto& band : bands)
        if (frame.intersects(band)) return true;
    return false;
}

bool onABar(const platform::Rect& frame) { return onABar(frame, barBands()); }

std::optional<bool> clusterPlaced(const std::vector<BarItem>& items) {
    if (!Permissions::canListIcons()) return std::nullopt;
    const auto state = platform::ws::WindowServer::shared().state();
    const auto bands = barBands();
    bool any = false, all = true;
    for (const auto& item : items) {
        if (!isOwnProcess(item, *state)) continue;
        any = true;
        all = all && onABar(item.frame, bands);
    }
    if (!any) return std::nullopt;
    return all;
}

std::optional<bool> logoReachable(const std::vector<BarItem>& items) {
    if (!Permissions::canListIcons()) return std::nullopt;
    if (clusterPlaced(items) == false) return false;
    std::vector<PlacedItem> own;
    for (auto& p : Census::placed(items))
        if (p.ours) own.push_back(std::move(p));
    auto divider = std::find_if(own.begin(), own.end(), [](const PlacedItem& i) { return i.isTheDivider(); });
    auto logo = std::find_if(own.begin(), own.end(), [](const PlacedItem& i) { return autosaveName(i) == logoName; });
    if (divider == own.end() || logo == own.end()) return std::nullopt;
    return divider->x < logo->x;
}

std::optional<bool> dividerHidesNothing(const std::vector<BarItem>& items) {
    if (!Permissions::canListIcons()) return std::nullopt;
    if (clusterPlaced(items) == false) return std::nullopt;
    const auto placed = Census::placed(items);
    auto divider = std::find_if(placed.begin(), placed.end(), [](const PlacedItem& i) { return i.isTheDivider(); });
    if (divider == placed.end()) return std::nullopt;
    bool anyOther = false;
    for (const auto& i : placed) {
        if (i.ours) continue;
        anyOther = true;
        if (i.x < divider->x) return false;
    }
    if (!anyOther) return std::nullopt;
    return true;
}

PlacementVerdict placementVerdict(bool onBar, std::optional<bool> logoReachable, bool clusterNotched) {
    if (!onBar) return PlacementVerdict::parked;
    if (clusterNotched) return PlacementVerdict::notched;
    if (logoReachable == false) return PlacementVerdict::logoUnreachable;
    return PlacementVerdict::placed;
}

bool isCollapseSpiral(bool collapsed, int visibleSideOffBar) { return collapsed && visibleSideOffBar >= 1; }

bool isOffBarRepairOwed(bool onBar, double x, bool collapsed) { return !onBar || (x <= 2 && !collapsed); }

} // namespace orv::OwnItems
