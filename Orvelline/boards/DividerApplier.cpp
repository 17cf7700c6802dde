#include "Orvelline/boards/DividerApplier.hpp"

#include <cmath>
#include <memory>

#include "Orvelline/census/DividerPlanner.hpp"
#include "Orvelline/curtain/HideItem.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::DividerApplier {
namespace {

std::string whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

std::optional<double> mainDividerX(const std::vector<PlacedItem>& census) {
    for (const auto& item : census)
        if (item.ours && item.isTheDivider()) return item.x;
    return std::nullopt;
}

void setCurtain(bool collapsed) {
    HideItem::store().set(HideItem::collapsedKey, platform::Value(collapsed));
    SettingsBridge::run(SettingsBridge::syncHide);
}

// Closes the curtain again when it was closed before and is open now.
void restoreCurtain(bool wasCollapsed) {
    if (wasCollapsed && !HideItem::collapsed()) setCurtain(true);
}

} // namespace

Outcome verdict(std::optional<double> after, double targetX, size_t misplaced) {
    if (!after)
        return {true, false,
                "NOT MEASURED: the divider could not be read on the bar after its stored position was changed to "
                "aim at x " + whole(targetX) +
                    ", so whether it landed is unknown. Command-drag the divider yourself if it is not where you "
                    "want it."};
    if (std::fabs(*after - targetX) >= landingTolerance)
        return {true, false,
                "macOS did not move the divider to the requested spot (it sits at x " + whole(*after) +
                    ", the plan wants x " + whole(targetX) +
                    "), so Orvelline put its stored position back as it was. Command-drag the divider yourself "
                    "and it stays where you put it."};
    if (misplaced == 0) return {true, true, "The divider is placed and every icon is on the side you asked for."};
    return {true, true,
            "The divider is placed. " + std::to_string(misplaced) + " icons still need one Command-drag each."};
}

void apply(std::function<void(Outcome)> done) {
    platform::assertMain("DividerApplier::apply");
    if (!Permissions::canListIcons()) return done({false, false, noGrantSentence});
    // Without the curtain's rebuild a stored position would never be honoured.
    if (!SettingsBridge::rebuildHide) return done({false, false, noRebuildSentence});

    // The hidden items are read with the curtain open.
    const bool wasCollapsed = HideItem::collapsed();
    if (wasCollapsed) setCurtain(false);

    const auto census = Census::placed();
    std::string planProblem;
    const IconPlan plan = IconPlan::load(&planProblem);
    auto analysis = DividerPlanner::analyse(census, plan, mainDividerX(census));
    DividerPlanner::noteDamagedPlan(analysis, plan, planProblem);
    if (analysis.refusal) {
        restoreCurtain(wasCollapsed);
        return done({false, false, *analysis.refusal});
    }
    const auto position = PositionScale::position(analysis.targetX, PositionScale::anchors(census));
    if (!position) {
        restoreCurtain(wasCollapsed);
        return done({false, false,
                     "Orvelline could not work out a safe position from the bar as it is right now, so it left the "
                     "divider alone. " +
                         std::to_string(analysis.misplaced.size()) + " icons still need a Command-drag."});
    }

    const auto previous = PositionScale::separatorPosition();
    PositionScale::setSeparatorPosition(*position);
    SettingsBridge::run(SettingsBridge::rebuildHide);

    // Read back only once the system has seated the rebuilt divider.
    const double targetX = analysis.targetX;
    const size_t misplaced = analysis.misplaced.size();
    platform::MainLoop::postAfter(settleSeconds, [done = std::move(done), previous, targetX, misplaced,
                                                  wasCollapsed] {
        const auto after = mainDividerX(Census::placed());
        Outcome outcome = verdict(after, targetX, misplaced);
        if (after && !outcome.landed) {
            // A seat the system did not honour is not left behind.
            PositionScale::setSeat(OwnItems::separatorName, previous);
            SettingsBridge::run(SettingsBridge::rebuildHide);
        }
        Stats::record("preset.applied");
        restoreCurtain(wasCollapsed);
        done(std::move(outcome));
    });
}

void armVerb() {
    RemoteVerb::handle(RemoteVerb::requestName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        apply([reply = std::move(reply)](Outcome outcome) {
            Stats::record("remote.place_divider");
            platform::host::systemLog("Orvelline: remote place-divider -> " + outcome.summary);
            reply(outcome.summary, outcome.landed, outcome.attempted);
        });
    });
}

} // namespace orv::DividerApplier
