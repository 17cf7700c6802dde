#include "Orvelline/conceal27/HideRoom.hpp"

#include <cmath>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/OwnWork.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/BarGeometry.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"

namespace orv {
namespace {

using platform::ws::ScreenInfo;
using platform::ws::WindowServer;

constexpr int kMaxPasses = 10;
constexpr double kPassDelay = 3.0;
constexpr double kProbeWithin = 80;

double primaryTop(const std::vector<ScreenInfo>& screens) { return screens.empty() ? 0 : screens.front().frame.maxY(); }

std::string whole(double v) { return wholeText(v); }

// The Main Stage order the bar follows, a list of "bundle#label" keys, as
// layout sync answers it.
std::vector<std::string> publishedOrder() {
    return BarServices::publishedOrder ? BarServices::publishedOrder() : std::vector<std::string>{};
}

} // namespace

bool HideRoom::makesRoomSetting() {
    auto v = platform::Defaults::standard().get(makeRoomKey);
    return !(v && v->isBool() && !*v->asBool());
}

std::optional<ScreenInfo> HideRoom::builtInWithHousing() {
    const uint32_t main = WindowServer::shared().mainDisplayId();
    for (const auto& s : WindowServer::shared().screens()) {
        const uint32_t display = s.screenNumber.value_or(0);
        if (ConcealPlan27::makesRoom(s.builtIn, display != 0 && display == main, s.auxiliaryTopRight.has_value()))
            return s;
    }
    return std::nullopt;
}

bool HideRoom::builtInIsSecondary() {
    const uint32_t main = WindowServer::shared().mainDisplayId();
    for (const auto& s : WindowServer::shared().screens())
        if (s.builtIn && s.screenNumber.value_or(0) != main) return true;
    return false;
}

std::optional<HideRoom::RoomEstimate> HideRoom::roomOnBuiltIn(const std::vector<PlacedItem>& items) {
    if (!Concealer27::inUse() || !makesRoomSetting()) return std::nullopt;
    auto screen = builtInWithHousing();
    if (!screen || !screen->auxiliaryTopRight || !(screen->auxiliaryTopRight->width() > 0)) return std::nullopt;
    const double room = screen->auxiliaryTopRight->width();
    const auto screens = WindowServer::shared().screens();
    const double barTop = primaryTop(screens) - screen->frame.maxY();

    std::optional<double> buttonY;
    std::vector<ConcealPlan27::OwnPoint> own;
    for (const auto& i : items) {
        if (!i.ours) continue;
        if (!buttonY && i.identifier == OwnItems::logoName) buttonY = i.y;
        own.push_back({i.x, i.y});
    }
    auto anchor = ConcealPlan27::roomAnchorY(buttonY, own, screen->frame.minX(), screen->frame.maxX(), barTop);
    if (!anchor) return std::nullopt;

    const PlanIndex index(IconPlan::load(), CurtainState::twoDividers());
    const std::string ownId = ORVELLINE_BUNDLE();
    ConcealPlan27::BundleSet homeApps;
    const std::string home = platform::fs::home() + "/";
    for (const auto& a : WindowServer::shared().runningApps())
        if (a.bundleId && a.bundlePath && a.bundlePath->rfind(home, 0) == 0) homeApps.insert(*a.bundleId);
    const auto kept = ConcealPlan27::keepOnBar();
    const auto& roomSet = Concealer27::shared().roomApps;
    const auto& live = Concealer27::shared().concealed();

    std::vector<ConcealPlan27::Seat> seats;
    for (const auto& i : items) {
        const std::string id = identityKey(i);
        const bool onBar = i.x >= 0 && i.width > 0 && BarGeometry::onButtonsBar(i.y, *anchor);
        if (onBar && !live.count(i.bundle)) seatMemory[id] = {i.x, i.width};
        std::optional<std::pair<double, double>> at;
        if (!i.ours) {
            const PlanSide side = index.side(i);
            if (side == PlanSide::hide || side == PlanSide::alwaysHide || homeApps.count(i.bundle)) continue;
        }
        if (onBar) {
            at = {i.x, i.width};
        } else if (roomSet.count(i.bundle)) {
            if (auto m = seatMemory.find(id); m != seatMemory.end()) at = {m->second.x, m->second.width};
        }
        if (!at) continue;
        const bool hideable = !i.ours && i.bundle != ownId && !ButtonSide27::macOSPlaces(i.bundle) &&
                              !kept.count(i.bundle);
        seats.emplace_back(i.bundle, at->first, at->second, hideable);
    }

    auto choice = ConcealPlan27::makeRoom(seats, room, 8, ConcealPlan27::ranks(publishedOrder()));
    roomOrder = choice.order;
    roomWidths.clear();
    for (const auto& s : seats) roomWidths[s.bundle] += s.width;
    if (!roomCount) roomCount = int(choice.apps.size());
    RoomEstimate out;
    out.need = choice.need;
    out.room = room;
    for (int i = 0; i < *roomCount && i < int(roomOrder.size()); ++i) out.apps.push_back(roomOrder[size_t(i)]);
    return out;
}

void HideRoom::clearRoom() {
    roomCount.reset();
    roomShrinkBlocked = false;
    roomSteppedDown = false;
    ++roomCheckGen;
}

void HideRoom::confirmRoom() {
    const int gen = ++roomCheckGen;
    roomPass(gen, 1);
}

void HideRoom::roomPass(int gen, int pass) {
    platform::MainLoop::postAfter(kPassDelay, [gen, pass] {
        if (gen != roomCheckGen) return;
        if (!Concealer27::inUse() || !CurtainState::isEnabled() || !CurtainState::collapsed()) return;
        // The row strip under the bar is not built yet, so it is never open here.
        if (!makesRoomSetting()) return;
        auto screen = builtInWithHousing();
        if (!screen || !screen->auxiliaryTopRight || !roomCount) return;
        ++roomProbes;
        probeOverflow(*screen, *screen->auxiliaryTopRight, [gen, pass](std::optional<bool> reading) {
            if (gen != roomCheckGen) return;
            Census::menuBarItemsOffMain([gen, pass, reading](std::vector<BarItem> items) {
                if (gen != roomCheckGen) return;
                roomStepWith(gen, pass, reading, Census::placed(items));
            });
        });
    });
}

void HideRoom::roomStepWith(int gen, int pass, std::optional<bool> reading, const std::vector<PlacedItem>& placed) {
    auto screen = builtInWithHousing();
    if (!screen || !screen->auxiliaryTopRight || !roomCount) return;
    const auto screens = WindowServer::shared().screens();
    const double top = primaryTop(screens);
    std::optional<double> slack;
    for (const auto& i : placed) {
        if (!(i.ours && i.identifier == OwnItems::logoName)) continue;
        if (i.y != 0 && i.x >= 0) {
            const platform::Point p{i.x + 1, top - i.y - 1};
            for (const auto& s : screens)
                if (s.frame.contains(p)) {
                    slack = screen->auxiliaryTopRight->width() - (s.frame.maxX() - i.x);
                    break;
                }
        }
        break;
    }
    if (reading && *reading && roomSteppedDown) roomShrinkBlocked = true;
    std::optional<double> lastWidth;
    const int count = *roomCount;
    if (count >= 1 && int(roomOrder.size()) >= count) {
        auto it = roomWidths.find(roomOrder[size_t(count - 1)]);
        if (it != roomWidths.end()) lastWidth = it->second;
    }
    auto next = ConcealPlan27::roomStep(reading, slack, lastWidth, count, int(roomOrder.size()), roomShrinkBlocked);
    if (!next) {
        if (!reading) {
            EventLog::recordIfChanged("conceal27.room", "NOT MEASURED: the built-in bar did not answer the probe");
        } else if (*reading) {
            EventLog::recordIfChanged("conceal27.room",
                                      "the built-in bar still overflows and no other Main Stage app can go", true);
        } else {
            std::string hidden;
            for (int i = 0; i < count && i < int(roomOrder.size()); ++i)
                hidden += (hidden.empty() ? "" : ", ") + roomOrder[size_t(i)];
            EventLog::recordIfChanged("conceal27.room",
                                      "the built-in display's bar fits (" +
                                          (slack ? whole(*slack) + "pt to spare" : std::string("room not read")) +
                                          "); hidden to make room: " + (hidden.empty() ? "nothing" : hidden));
        }
        return;
    }
    roomSteppedDown = *next < count;
    roomCount = *next;
    ConcealPlan27::BundleSet apps;
    for (int i = 0; i < *next && i < int(roomOrder.size()); ++i) apps.insert(roomOrder[size_t(i)]);
    Concealer27::shared().roomApps = apps;
    if (BarServices::refreshLogo) BarServices::refreshLogo();
    if (BarServices::refreshConcealment) BarServices::refreshConcealment(false);
    if (pass < kMaxPasses) roomPass(gen, pass + 1);
}

void HideRoom::probeOverflow(const ScreenInfo& screen, const platform::Rect& area,
                             std::function<void(std::optional<bool>)> done) {
    const auto screens = WindowServer::shared().screens();
    const double y = primaryTop(screens) - screen.frame.maxY() + area.height() / 2;
    std::vector<double> xs;
    for (double dx = 4; dx < kProbeWithin; dx += 6) xs.push_back(area.minX() + dx);
    const double areaMinX = area.minX();
    Conceal27Work::dispatch(platform::QoS::Utility, [xs, y, areaMinX, done] {
        std::optional<bool> answer;
        if (platform::ax::isProcessTrusted()) {
            auto system = platform::ax::Element::systemWide();
            platform::ax::setMessagingTimeout(system, Census::perAppTimeout);
            std::vector<ConcealPlan27::ProbeHit> hits;
            for (double x : xs) {
                platform::ax::Element el;
                if (platform::ax::copyElementAtPosition(system, float(x), float(y), el) !=
                        platform::ax::Error::Success ||
                    !el)
                    continue;
                platform::ax::setMessagingTimeout(el, Census::perAppTimeout);
                bool agentButton = false;
                int pid = 0;
                if (platform::ax::getPid(el, pid) == platform::ax::Error::Success) {
                    auto app = WindowServer::shared().app(pid);
                    auto role = platform::ax::stringAttribute(el, "AXRole");
                    agentButton = app && app->bundleId == std::string("com.apple.MenuBarAgent") && role == "AXButton";
                }
                hits.push_back({agentButton, x});
            }
            answer = ConcealPlan27::overflowShown(hits, areaMinX, kProbeWithin);
        }
        platform::MainLoop::post([done, answer] { done(answer); });
    });
}

} // namespace orv
