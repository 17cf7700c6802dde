#include "Orvelline/conceal27/ButtonSide27.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "platform/events/Events.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::ButtonSide27 {

InputWatch::InputWatch() : began(platform::Clock::wall()) {}

void InputWatch::note(uint32_t kind) { posted[kind] = platform::Clock::wall(); }

bool InputWatch::personReturned() const {
    using platform::events::EventSource;
    using platform::events::SourceState;
    const double now = platform::Clock::wall();
    std::vector<double> since, ours;
    for (uint32_t k : kinds) {
        since.push_back(EventSource::secondsSinceLastEventType(SourceState::CombinedSession, k));
        auto it = posted.find(k);
        ours.push_back(now - (it == posted.end() ? began : it->second));
    }
    return personReturned(since, ours);
}

bool InputWatch::personReturned(const std::vector<double>& since, const std::vector<double>& ours, double slack) {
    for (size_t i = 0; i < since.size() && i < ours.size(); ++i)
        if (since[i] + slack < ours[i]) return true;
    return false;
}

Arm arm(bool collapsed, bool enabled, bool rowIconsRightOfButton) {
    return collapsed && enabled && rowIconsRightOfButton ? Arm::tidy : Arm::pass;
}

bool macOSPlaces(const std::string& bundle) {
    return bundle.rfind("com.apple.", 0) == 0 && !appleSingleItems.count(bundle);
}

bool movable(const Icon& icon) { return !icon.hidden && !icon.bundle.empty() && !macOSPlaces(icon.bundle); }

std::vector<Move> moves(const std::vector<Icon>& icons, double buttonX, std::optional<double> buttonMinX,
                        std::optional<double> notchMaxX) {
    std::vector<const Icon*> right, left;
    for (const auto& i : icons) {
        if (!movable(i)) continue;
        if (i.side == PlanSide::keep && i.x < buttonX) {
            // An icon under or straddling the camera housing is never moved.
            if (notchMaxX && i.x - i.width / 2 < *notchMaxX) continue;
            right.push_back(&i);
        } else if ((i.side == PlanSide::hide || i.side == PlanSide::alwaysHide) && i.x > buttonX) {
            left.push_back(&i);
        }
    }
    std::stable_sort(right.begin(), right.end(), [](const Icon* a, const Icon* b) { return a->x > b->x; });
    std::stable_sort(left.begin(), left.end(), [](const Icon* a, const Icon* b) { return a->x < b->x; });
    std::vector<Move> out;
    // Each move right of the button shifts the button left by the icon's width.
    double room = notchMaxX ? buttonMinX.value_or(buttonX) - *notchMaxX : INFINITY;
    for (const Icon* i : right)
        if (i->width <= room) {
            room -= i->width;
            out.push_back({i->key, i->name, true});
        }
    for (const Icon* i : left) out.push_back({i->key, i->name, false});
    return out;
}

double dropX(double buttonMinX, double buttonWidth, bool toRight) {
    return toRight ? buttonMinX + buttonWidth - 4 : buttonMinX + 3;
}

bool mayTry(const std::optional<Refusal>& record, double now, double coolOff) {
    return !record || record->count < 2 || now - record->at > coolOff;
}

std::optional<std::pair<double, double>> screenXRange(const platform::Rect& frame) {
    const auto screens = platform::ws::WindowServer::shared().screens();
    if (screens.empty()) return std::nullopt;
    const platform::Point p{frame.midX(), screens.front().frame.maxY() - frame.midY()};
    for (const auto& s : screens)
        if (s.frame.contains(p)) return std::make_pair(s.frame.minX(), s.frame.maxX());
    return std::nullopt;
}

bool screenIsUsable() {
    auto& server = platform::ws::WindowServer::shared();
    if (server.displaysAsleep()) return false;
    platform::Value session = server.sessionDictionary();
    const auto* d = session.asDictionary();
    if (!d) return true;
    if (auto it = d->find("CGSSessionScreenIsLocked"); it != d->end() && it->second.isBool() && *it->second.asBool())
        return false;
    if (auto it = d->find("kCGSSessionOnConsoleKey"); it != d->end()) return it->second.isBool() ? *it->second.asBool() : true;
    return true;
}

std::optional<Reading> reading(const std::vector<BarItem>& census) {
    const auto placed = Census::placed(census);
    std::optional<size_t> buttonAt;
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i].ours && placed[i].onBar && placed[i].identifier == OwnItems::logoName) {
            buttonAt = i;
            break;
        }
    if (!buttonAt) return std::nullopt;
    Reading r;
    r.button = census[*buttonAt].frame;
    const auto range = screenXRange(r.button);
    const auto& concealer = Concealer27::shared();
    std::set<std::string> hiddenNames;
    if (!concealer.concealed().empty())
        hiddenNames.insert(concealer.leavingWithCurtain().begin(), concealer.leavingWithCurtain().end());
    const PlanIndex index(IconPlan::load(), CurtainState::twoDividers());
    for (size_t i = 0; i < placed.size(); ++i) {
        const auto& p = placed[i];
        if (p.ours || !p.onBar) continue;
        const platform::Rect& f = census[i].frame;
        if (std::abs(f.midY() - r.button.midY()) >= 15) continue;
        if (range && (f.midX() < range->first || f.midX() > range->second)) continue;
        Icon icon;
        icon.key = identityKey(p);
        icon.name = p.fullName();
        icon.bundle = p.bundle;
        icon.x = f.midX();
        icon.width = f.width();
        auto entry = index.entry(p);
        icon.side = entry ? entry->second : index.side(p);
        icon.hidden = concealer.concealed().count(p.bundle) || hiddenNames.count(p.app);
        r.icons.push_back(icon);
        r.frames[icon.key] = f;
    }
    if (auto gap = OwnItems::notchGap(); gap && gap->barYMin <= r.button.minY() && r.button.minY() < gap->barYMax)
        r.notchMaxX = gap->maxX;
    return r;
}

} // namespace orv::ButtonSide27
