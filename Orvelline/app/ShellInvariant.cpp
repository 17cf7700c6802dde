// Keeping the logo on the bar: the bar geometry, the check after every
// collapse with its one rescue, and the notch and collapse-spiral repairs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Orvelline/app/Shell.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using platform::Rect;

namespace {

constexpr double kBandHeight = 44;
constexpr double kLeftWidening = 10000;
constexpr double kNotchMargin = 14;
constexpr double kNotchTolerance = 120;
// How long after a display change settles the logo's window may still
// carry the old setup's place.
constexpr double kSetupSettling = 5;

std::string frameText(const std::optional<Rect>& f) {
    if (!f) return "unknown";
    auto whole = [](double v) { return wholeText(v); };
    return "x " + whole(f->minX()) + ".." + whole(f->maxX()) + " y " + whole(f->minY());
}

// What stands aside for the logo's room, in the order it gave way.
std::vector<SeatStore::StandAside> logoRoomAsides() {
    auto all = SeatStore::standingAside();
    std::erase_if(all, [](const SeatStore::StandAside& a) { return a.reason != SeatStore::Reason::logoRoom; });
    return all;
}

std::string noDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

} // namespace

std::vector<Rect> Shell::barAreas(const std::optional<Rect>& auxLeft, const std::optional<Rect>& auxRight,
                                  const Rect& screen) {
    if (!auxLeft || !auxRight) return {Rect(screen.minX(), screen.maxY() - kBandHeight, screen.width(), kBandHeight)};
    return {*auxLeft, *auxRight};
}

bool Shell::frameAtBarHeight(const Rect& frame, const std::optional<Rect>& auxLeft,
                             const std::optional<Rect>& auxRight, const Rect& screen) {
    for (Rect area : barAreas(auxLeft, auxRight, screen)) {
        // A strip that starts at the screen's left edge also holds what the
        // collapsed divider pushed off it: hidden, not parked.
        if (std::abs(area.minX() - screen.minX()) < 1)
            area = Rect(area.minX() - kLeftWidening, area.minY(), area.width() + kLeftWidening, area.height());
        if (frame.intersects(area)) return true;
    }
    return false;
}

bool Shell::frameVisiblyOnBar(const Rect& frame, const std::optional<Rect>& auxLeft,
                              const std::optional<Rect>& auxRight, const Rect& screen) {
    for (const Rect& area : barAreas(auxLeft, auxRight, screen))
        if (frame.intersects(area)) return true;
    return false;
}

bool Shell::frameNotYetPlaced(const std::optional<Rect>& frame) {
    return !frame || (frame->minX() == 0 && frame->minY() == 0);
}

std::optional<Rect> Shell::logoWindowFrame() const {
    if (!item_ || !item_->button()) return std::nullopt;
    const auto& window = item_->window();
    // A window the bar has not laid out is ordered out.
    if (!window || !window->isVisible()) return std::nullopt;
    return window->frame();
}

// Whether the logo's window meets a bar by `test`, on every display's own
// bar as the window server lays the displays out: on a desk the logo may sit
// on the external display's bar.
bool Shell::logoOnABar(BarTest test) const {
    const auto frame = logoWindowFrame();
    if (!frame) return false;
    const auto displays = platform::ws::WindowServer::shared().screens();
    for (const auto& s : displays)
        if (!s.mirrorOf && test(*frame, s.auxiliaryTopLeft, s.auxiliaryTopRight, s.frame)) return true;
    if (!displays.empty()) return false;
    for (const auto& s : platform::ui::Screen::screens())
        if (test(*frame, s.auxiliaryTopLeftArea(), s.auxiliaryTopRightArea(), s.frame())) return true;
    return false;
}

bool Shell::logoUnderNotch() const {
    const auto frame = logoWindowFrame();
    if (!frame) return false;
    for (const auto& s : platform::ws::WindowServer::shared().screens()) {
        if (s.mirrorOf || !s.auxiliaryTopLeft || !s.auxiliaryTopRight) continue;
        const auto& left = *s.auxiliaryTopLeft;
        const double width = s.auxiliaryTopRight->minX() - left.maxX();
        if (width > 0 && frame->intersects(Rect(left.maxX(), left.minY(), width, left.height()))) return true;
    }
    return false;
}

bool Shell::logoVisiblyOnBar() const { return logoOnABar(frameVisiblyOnBar); }
bool Shell::logoAtBarHeight() const { return logoOnABar(frameAtBarHeight); }

void Shell::armLogoInvariant() {
    std::weak_ptr<Shell> weak = weak_from_this();
    Curtain::onCollapseApplied = [weak](bool collapsed) {
        // A divider placement the app held back for the curtain's next opening.
        if (!collapsed) DividerApplier::curtainOpened();
        auto self = weak.lock();
        if (!collapsed || !self || self->logoRescueInFlight_) return;
        self->later(1.5, &Shell::enforceLogoVisible);
    };
}

void Shell::enforceLogoVisible() {
    if (logoHiddenByChoice()) return; // Dock only: nothing to keep visible
    if (!Curtain::collapsed() || logoRescueInFlight_ || logoVisiblyOnBar()) {
        notPlacedRechecks_ = 0;
        return;
    }
    const auto logo = logoWindowFrame();
    // Just after a display change, at no display's bar height at all,
    // wherever its x: the window still has the place of the setup that is
    // gone. (A logo the collapse pushed off a bar's left end, however far,
    // is at its bar's height; one the system parks is judged as before.)
    bool atSomeBarsHeight = true;
    // From the last settled change, or the last change heard of: one that
    // settles as the setup already in use announces nothing, and the notices
    // moving this app's windows may still be on their way.
    const double changedAt =
        std::max(setupSettledAt_, ProfileWatcher::shared().lastChangeAt().value_or(-1e9));
    const bool setupJustChanged = platform::Clock::uptime() - changedAt < kSetupSettling;
    if (logo && setupJustChanged) {
        const auto displays = platform::ws::WindowServer::shared().screens();
        atSomeBarsHeight = displays.empty() || std::any_of(displays.begin(), displays.end(), [&](const auto& s) {
            return !s.mirrorOf && logo->maxY() > s.frame.maxY() - kBandHeight && logo->minY() < s.frame.maxY();
        });
    }
    if ((frameNotYetPlaced(logo) || !atSomeBarsHeight) && notPlacedRechecks_ <= 1) {
        ++notPlacedRechecks_;
        EventLog::record("collapse.notPlaced", "the logo window is not laid out yet (logo " + frameText(logo) +
                                                   "); checking again in 2 seconds (" +
                                                   std::to_string(notPlacedRechecks_) + " of 2) instead of rescuing");
        later(2, &Shell::enforceLogoVisible);
        return;
    }
    notPlacedRechecks_ = 0;
    // Screens that changed and have not settled yet lay the logo out anew:
    // its window may still carry the old setup's place. Judged once they have.
    if (ProfileWatcher::shared().waiting()) {
        EventLog::record("collapse.setupChanging", "the display setup is changing; checking the logo once it settles");
        later(1.5, &Shell::enforceLogoVisible);
        return;
    }
    // Right after the display change the logo's window may still carry the
    // old setup's y: its x range against the notch is what counts.
    const auto gap = OwnItems::notchGap();
    const bool besideNotch = logo && gap && logo->maxX() > gap->minX && logo->minX() < gap->maxX;
    if (!gaveWayTried_ && OwnItems::isPortableMode() && (besideNotch || logoUnderNotch())) {
        // Not the collapse's doing: the icons right of the logo push it under
        // the notch. Reseating with the curtain open would not make room;
        // the placement check lets the readouts give way instead.
        EventLog::record("collapse.logoUnderNotch", "the logo sits under the notch (logo " + frameText(logo) +
                                                        "); making room right of it instead of reseating");
        // Once the new setup has settled, so its seats and widths are read.
        std::weak_ptr<Shell> weak = weak_from_this();
        platform::MainLoop::postAfter(8, [weak] {
            if (auto self = weak.lock()) self->verifyPlacement(0);
        });
        return;
    }
    if (OwnItems::isExtendedBesideNotch() && (besideNotch || logoUnderNotch())) {
        // The icons right of it crowd it under the built-in display's notch,
        // as before the collapse; a reseat would not make room, and the
        // other display's bar shows the items once the pointer is there.
        EventLog::record("collapse.logoUnderNotch",
                         "the logo sits under the built-in display's notch (logo " + frameText(logo) +
                             "), crowded by the icons right of it, not hidden by the collapse; another display is "
                             "extended beside it, so the curtain is left as it is");
        return;
    }
    logoRescueInFlight_ = true;
    Stats::record("collapse.ateLogo");

    const std::optional<Rect> divider = hide_ ? hide_->separatorFrame() : std::nullopt;
    const std::optional<Rect> divider2 = hide_ ? hide_->separator2Frame() : std::nullopt;
    std::string side = "side unknown";
    if (logo && divider) side = logo->minX() < divider->minX() ? "LEFT of the divider" : "right of the divider";
    EventLog::record("collapse.ateLogo", "the collapse hid the logo; expanding, reseating, retrying once (logo " +
                                             frameText(logo) + ", divider " + frameText(divider) +
                                             ", always-hidden divider " + frameText(divider2) + ", logo " + side +
                                             ")");
    platform::host::systemLog(
        "Orvelline: the collapse hid Orvelline's own button. Expanding, reseating and retrying once. "
        "(collapse.ateLogo)");

    Curtain::setCollapsed(false, StageCause::rebuild);
    if (hide_) hide_->sync();
    OwnItems::forceSeedControlSeats();
    rebuildOwnItems();

    std::weak_ptr<Shell> weak = weak_from_this();
    platform::MainLoop::postAfter(1.5, [weak] {
        auto self = weak.lock();
        if (!self) return;
        Curtain::setCollapsed(true, StageCause::rebuild);
        if (self->hide_) self->hide_->sync();
        self->later(1.5, &Shell::settleLogoInvariant);
    });
}

void Shell::settleLogoInvariant() {
    if (Curtain::collapsed()) {
        if (logoVisiblyOnBar()) {
            Stats::record("collapse.ateLogo.repaired");
        } else {
            Curtain::setCollapsed(false, StageCause::rebuild);
            if (hide_) hide_->sync();
            Stats::record("collapse.ateLogo.unrepaired");
            EventLog::record("collapse.ateLogo", "reseat did not stick; staying EXPANDED so the button stays visible");
            // Closing it again by itself would only hide the button anew.
            logoKeptOpen_ = true;
            if (logoUnderNotch()) {
                // Right of the divider already: the icons beside it take the room right of the notch.
                OwnItems::parkedNote =
                    "The icons right of Orvelline's button take all the room beside the camera housing, so the "
                    "button sits under it and the curtain stays open; hide one of the icons you keep shown, or "
                    "turn off one of Orvelline's readouts, to give it room.";
                platform::host::systemLog("Orvelline: the logo sits under the notch, crowded out by the items right "
                                          "of it; staying EXPANDED. (collapse.ateLogo)");
            } else {
                OwnItems::parkedNote =
                    "Collapsing the bar hid Orvelline's own button, and an automatic reseat could not fix its "
                    "position, so the bar was expanded again rather than left with no way back. Command-drag the "
                    "Orvelline icon to the RIGHT of the divider line; after that, collapsing will keep it visible.";
                platform::host::systemLog("Orvelline: collapse still hides the logo after a reseat; staying "
                                          "EXPANDED. Command-drag the logo right of the divider. (collapse.ateLogo)");
            }
        }
    }
    logoRescueInFlight_ = false;
}

namespace {
// The readout's name as Settings > General shows it; another app's item by its own name.
std::string gaveWayTitle(const std::string& name) {
    static const std::vector<std::pair<std::string, std::string>> titles = {
        {"orvelline.clock", "Clock"},         {"orvelline.weather", "Weather"}, {"orvelline.battery", "Battery"},
        {"orvelline.bluetooth", "Bluetooth"}, {"orvelline.wifi", "Wi-Fi"},      {"orvelline.metrics", "Metrics"},
        {"orvelline.combined", "Combined"}};
    for (const auto& [id, title] : titles)
        if (id == name) return title;
    return name;
}
// "A", "A and B", "A, B and C": a list in a sentence for the person.
std::string listed(const std::vector<std::string>& names) {
    if (names.size() < 2) return names.empty() ? std::string() : names.front();
    const std::vector<std::string> head(names.begin(), names.end() - 1);
    return ItemText::joined(head) + " and " + names.back();
}
} // namespace

bool Shell::giveWayForLogoIfNeeded(const std::vector<PlacedItem>& placed) {
    if (gaveWayTried_ || !OwnItems::isPortableMode()) return false;
    const auto way = OwnItems::giveWayForLogo(placed, 0);
    if (!way || (way->names.empty() && way->passed.empty())) return false;
    // Once per setup: a second reading must not push more aside in a loop.
    gaveWayTried_ = true;
    auto moves = OwnItems::seatBehindCurtain(way->names);
    std::vector<std::string> shown;
    for (const auto& m : moves) shown.push_back(gaveWayTitle(m.name));
    if (!way->passed.empty()) {
        const auto past = OwnItems::seatControlsRightOf(placed, way->passedTo);
        if (!past.empty()) {
            moves.insert(moves.end(), past.begin(), past.end());
            shown.insert(shown.end(), way->passed.begin(), way->passed.end());
            gavePassed_.insert(gavePassed_.end(), way->passed.begin(), way->passed.end());
        }
    }
    if (moves.empty()) return false;
    // The seat store holds them as standing aside: no pass takes them for drift.
    for (const auto& m : moves) SeatStore::standAside(m, SeatStore::Reason::logoRoom);
    // The room each took on the bar, read before they were made anew.
    for (const auto& p : placed) {
        const auto name = p.ours ? p.identifier : p.shortName();
        const bool gave = std::find(way->names.begin(), way->names.end(), name) != way->names.end() ||
                          std::find(gavePassed_.begin(), gavePassed_.end(), name) != gavePassed_.end();
        if (gave && p.width > 0) gaveWidths_.emplace_back(name, p.width);
    }
    // The placement the display change left for the curtain's next opening
    // would seat the divider by the plan again, undoing this.
    DividerApplier::forgetWaiting();
    const bool fits = way->fits && shown.size() == way->names.size() + way->passed.size();
    const auto who = ItemText::joined(shown);
    const bool one = shown.size() == 1;
    Stats::record("notch.gaveWay");
    EventLog::record("notch.gaveWay", "moved behind the curtain so the logo fits right of the notch: " + who +
                                          (fits ? "" : " (still not enough room)"));
    platform::host::systemLog("Orvelline: " + who + " moved behind the curtain so the logo fits right of the notch" +
                              (fits ? "" : "; the other icons right of it still leave too little room") +
                              ". (notch.gaveWay)");
    const auto named = listed(shown);
    OwnItems::roomNote =
        fits ? named + " moved behind the curtain so that Orvelline's button fits beside the camera housing; " +
                   (one ? "it comes" : "they come") + " back when a wider display is connected."
             : named + " moved behind the curtain to make room beside the camera housing, but the other icons you "
                     "keep shown still leave too little for Orvelline's button; hide one of them to give it room.";
    rebuildOwnItems();
    return true;
}

void Shell::makeRoomBesideNotchNow(int tries) {
    if (logoHiddenByChoice()) return;
    if (logoRoomAsides().empty() && (gaveWayTried_ || !OwnItems::isPortableMode())) return;
    std::weak_ptr<Shell> weak = weak_from_this();
    Census::menuBarItemsOffMain([weak, tries](std::vector<BarItem> items) {
        auto self = weak.lock();
        if (!self) return;
        const auto placed = Census::placed(items);
        const bool systemBack = std::any_of(placed.begin(), placed.end(), [](const PlacedItem& p) {
            return p.bundle == "com.apple.controlcenter" && p.width > 0;
        });
        if (!systemBack && tries < 10) {
            platform::MainLoop::postAfter(0.5, [weak, tries] {
                if (auto again = weak.lock()) again->makeRoomBesideNotchNow(tries + 1);
            });
            return;
        }
        std::vector<PlacedItem> room;
        for (const auto& p : placed)
            if (p.width > 0) room.push_back(p);
        (void)(self->putBackGivenWayIfDue(room) || self->giveWayForLogoIfNeeded(room));
    });
}

bool Shell::putBackGivenWayIfDue(const std::vector<PlacedItem>& placed) {
    const auto asides = logoRoomAsides();
    if (asides.empty()) return false;
    if (OwnItems::isPortableMode()) {
        if (!OwnItems::roomForGivenWay(placed, gaveWidths_, kNotchMargin)) return false;
    }
    std::vector<OwnItems::SeatMove> back;
    std::vector<std::string> kept, home;
    // The curtain's own seats stand for the other apps' items they passed.
    const auto titles = [this](const std::string& name) -> std::vector<std::string> {
        if (name == OwnItems::separatorName) return gavePassed_;
        if (name == OwnItems::toggleName || name == OwnItems::logoName) return {};
        return {gaveWayTitle(name)};
    };
    const auto add = [](std::vector<std::string>& to, std::vector<std::string> more) {
        to.insert(to.end(), more.begin(), more.end());
    };
    for (const auto& a : asides) {
        // A seat changed since it gave way was moved by the person: theirs stands.
        // One the display setup's own seats brought back already is back too.
        const auto now = SeatStore::seat(a.name);
        if (now && *now == a.asideSeat) {
            back.push_back({a.name, a.personSeat, a.asideSeat});
            add(home, titles(a.name));
        } else if (now && *now == a.personSeat) {
            add(home, titles(a.name));
        } else {
            add(kept, titles(a.name));
        }
    }
    SeatStore::endStandAsides(SeatStore::Reason::logoRoom);
    gavePassed_.clear();
    gaveWidths_.clear();
    // The sentence that named them is no longer true.
    OwnItems::roomNote.clear();
    const auto names = ItemText::joined(home);
    if (!back.empty()) OwnItems::restoreSeats(back);
    EventLog::record("notch.putBack", "back where they were: " + (names.empty() ? std::string("none") : names) +
                                          (kept.empty() ? "" : "; moved since, left where they are: " + ItemText::joined(kept)));
    platform::host::systemLog("Orvelline: the icons that made room beside the notch are back where they were" +
                              (kept.empty() ? std::string() : " except " + ItemText::joined(kept) +
                                                                   ", moved by hand since") + ". (notch.putBack)");
    if (back.empty()) return false;
    rebuildOwnItems();
    return true;
}

void Shell::returnSeatsStandingAside() {
    std::vector<std::string> names;
    for (const auto& a : logoRoomAsides()) {
        if (!SeatStore::standsAside(a.name)) continue;
        SeatStore::setSeat(a.name, a.personSeat);
        names.push_back(a.name);
    }
    if (!names.empty())
        EventLog::record("notch.quitBack", "seats back where the person had them: " + ItemText::joined(names));
}

Shell::NotchRepair Shell::repairNotchIfNeeded(const std::vector<PlacedItem>& placed) {
    if (notchRepaired_ || !OwnItems::isPortableMode()) return {};
    const auto clearing = OwnItems::clearNotch(placed, kNotchMargin);
    if (!clearing.moved.empty()) {
        notchRepaired_ = true;
        notchWrote_.clear();
        for (const auto& m : clearing.moved) notchWrote_.push_back({m.name, m.from, m.to});
        Stats::record("cluster.notched");
        EventLog::record("notch.repaired", clearing.summary);
        platform::host::systemLog("Orvelline: " + clearing.summary + " (cluster.notched)");
        OwnItems::parkedNote =
            "Orvelline's divider had drifted into the notch, where macOS draws no menu bar at all, so it was "
            "invisible and hiding did nothing. It has been moved just past the notch. " +
            clearing.summary;
        rebuildOwnItems();
        later(6, &Shell::checkNotchLanding);
        return {true, std::nullopt};
    }
    if (OwnItems::anyOwnItemInNotch(placed, OwnItems::notchGap())) return {false, clearing.summary};
    return {};
}

void Shell::checkNotchLanding() {
    if (notchWrote_.empty()) return;
    std::weak_ptr<Shell> weak = weak_from_this();
    Census::menuBarItemsOffMain([weak](std::vector<BarItem> items) {
        if (auto self = weak.lock()) self->judgeNotchLanding(Census::placed(items));
    });
}

void Shell::judgeNotchLanding(const std::vector<PlacedItem>& placed) {
    if (notchWrote_.empty()) return;
    const auto target = OwnItems::notchTarget(kNotchMargin);
    if (!target) return;
    std::vector<OwnItems::SeatMove> moves;
    std::set<std::string> names;
    for (const auto& w : notchWrote_) {
        moves.push_back({w.name, w.from, w.to});
        names.insert(w.name);
    }
    notchWrote_.clear();
    std::optional<double> landed;
    for (const auto& p : placed) {
        if (!p.ours) continue;
        const auto name = OwnItems::autosaveName(p);
        if (!name || !names.count(*name)) continue;
        if (!landed || p.x < *landed) landed = p.x;
    }
    if (!landed) return;
    if (OwnItems::notchLandingIsGood(*landed, *target, kNotchTolerance)) {
        platform::host::systemLog("Orvelline: notch repair landed at x " + noDecimals(*landed) + " (aimed " +
                                  noDecimals(*target) + "). (cluster.notched)");
        return;
    }
    platform::host::systemLog("Orvelline: notch repair MISSED — aimed x " + noDecimals(*target) + ", landed x " +
                              noDecimals(*landed) + ". Putting every seat back. (cluster.notched)");
    OwnItems::restoreSeats(moves);
    OwnItems::parkedNote =
        "Orvelline's divider sits in the notch, where macOS draws no menu bar, so it is invisible and hiding does "
        "nothing. An automatic move overshot and was undone, so your placement is exactly as you left it. "
        "Command-drag the divider to the right of the camera housing to fix it for good.";
    rebuildOwnItems();
}

bool Shell::repairCollapseSpiralIfNeeded(const std::vector<PlacedItem>& placed) {
    if (collapseSpiralRepaired_) return false;
    const bool collapsed = Curtain::collapsed();
    std::vector<std::string> off;
    for (const auto& p : placed)
        if (p.ours && !p.isOrvellineDivider() && p.width > 0 && !OwnItems::crowdedUnderNotch(p) &&
            OwnItems::isOffBarRepairOwed(p.onBar, p.x, collapsed))
            off.push_back(p.shortName());
    if (!OwnItems::isCollapseSpiral(collapsed, static_cast<int>(off.size()))) return false;
    collapseSpiralRepaired_ = true;
    Stats::record("collapse.spiral");
    platform::host::systemLog("Orvelline: COLLAPSE DEATH SPIRAL — the bar is collapsed and " +
                              std::to_string(off.size()) + " of our own visible-side items (" +
                              ItemText::joined(off) +
                              ") are off it, so nothing on the bar can un-collapse it. Expanding once and "
                              "reseating. (collapse.spiral)");
    Curtain::setCollapsed(false, StageCause::rebuild);
    OwnItems::parkedNote =
        "Orvelline's collapsed divider had pushed Orvelline's own icons off the menu bar, so there was no way left "
        "to bring them back. The bar has been expanded once to recover it; collapse it again whenever you like.";
    OwnItems::restoreEatenSeats();
    rebuildOwnItems();
    return true;
}

} // namespace orv
