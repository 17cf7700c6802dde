#include "Orvelline/verbs/RemoteReseat.hpp"

#include "Orvelline/foundation/WholeNumber.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/CensusAwait.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Task.hpp"

namespace orv::RemoteReseat {
namespace {


platform::Task reseat(RemoteVerb::Reply reply) {
    OwnItems::restoreEatenSeats();
    OwnItems::seedPositions(std::nullopt);
    // Every reading of the bar is made off the main thread.
    const auto clearing = OwnItems::clearNotch(Census::placed(co_await Census::freshItems()), notchMargin);
    std::string note = clearing.summary;
    if (!clearing.moved.empty()) Stats::record("cluster.notched");
    SettingsBridge::run(SettingsBridge::rebuildOwnItems);
    Stats::record("remote.reseat");
    co_await platform::sleep(settleSeconds);

    if (!clearing.moved.empty()) {
        if (auto target = OwnItems::notchTarget(notchMargin)) {
            std::set<std::string> moved;
            for (const auto& m : clearing.moved) moved.insert(m.name);
            std::optional<double> leftmost;
            for (const auto& item : Census::placed(co_await Census::freshItems())) {
                if (!item.ours) continue;
                auto name = OwnItems::autosaveName(item);
                if (name && moved.count(*name)) leftmost = leftmost ? std::min(*leftmost, item.x) : item.x;
            }
            if (leftmost && !OwnItems::notchLandingIsGood(*leftmost, *target)) {
                OwnItems::restoreSeats(clearing.moved);
                SettingsBridge::run(SettingsBridge::rebuildOwnItems);
                co_await platform::sleep(settleSeconds);
                note = "The notch move aimed at x " + wholeText(*target) + " and landed at x " + wholeText(*leftmost) +
                       ", so it was UNDONE and your seats are exactly as you left them. Command-drag the divider "
                       "to the right of the camera housing to place it for good.";
            }
        }
    }

    const Report r = report(Census::placed(co_await Census::freshItems()), Concealer27::inUse());
    const std::string summary = r.text + " " + note;
    platform::host::systemLog("Orvelline: remote reseat -> " + summary);
    reply(summary, r.landed, true);
}

} // namespace

Report report(const std::vector<PlacedItem>& census, bool concealing) {
    std::vector<const PlacedItem*> own, offBar;
    for (const auto& item : census) {
        if (!item.ours) continue;
        // Items that take no room (the toggle while the logo owns the curtain)
        // and the divider stretched by a collapse are off the bar on purpose.
        if (item.width <= 0 || (item.isOrvellineDivider() && item.width >= Curtain::collapsedLength)) continue;
        own.push_back(&item);
        if (!item.onBar || item.x <= 2 || !wholeNumber(item.x)) offBar.push_back(&item);
    }
    // The bar was read, but the logo, the only own item that takes room here,
    // is not on it (for example in the menu-bar agent's overflow).
    if (own.empty() && concealing && !census.empty())
        return {"Reseat ran, but the Orvelline logo is not on the bar (from macOS 27 the toggle and divider take no "
                "room, so no Orvelline item is seen); it may sit in the menu-bar agent's overflow.",
                true, false};
    // Nothing read is nothing seen: the reseat cannot be said to have landed.
    if (own.empty())
        return {"NOT MEASURED: Reseat ran, but the census cannot read the bar (Accessibility not granted, or no "
                "items yet).",
                false, false};
    if (offBar.empty())
        return {"Reseat ran: all " + std::to_string(own.size()) + " Orvelline items are on the visible bar.", true,
                true};
    std::string list;
    for (const auto* item : offBar)
        list += (list.empty() ? "" : ", ") + item->shortName() + " (x " + wholeText(item->x) + ")";
    return {"Reseat ran: " + std::to_string(own.size() - offBar.size()) + " of " + std::to_string(own.size()) +
                " Orvelline items are visible; still off the bar: " + list +
                ". A divider seat is user-placed and is moved only when it lands in the notch dead zone, where it "
                "renders nowhere and hides nothing; an off-bar divider otherwise means the bar is overfull at its "
                "chosen seat.",
            true, false};
}

void armVerb() {
    RemoteVerb::handle(RemoteVerb::reseatName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        if (!SettingsBridge::rebuildOwnItems)
            return reply(
                "The reseat verb is not available in this build of Orvelline: nothing rebuilds the app's own items "
                "yet; nothing changed.",
                false, false);
        reseat(std::move(reply));
    });
}

} // namespace orv::RemoteReseat
