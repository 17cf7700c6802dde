#include "Orvelline/verbs/RemoteCollapse.hpp"

#include "Orvelline/foundation/WholeNumber.hpp"

#include <cmath>

#include "Orvelline/curtain/HideItem.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RemoteCollapse {
namespace {

const char* onOff(bool v) { return v ? "on" : "off"; }

} // namespace

std::optional<platform::Rect> dividerFrame(const std::vector<BarItem>& census) {
    const int self = platform::host::pid();
    for (const auto& item : census)
        if (item.pid == self && item.label == HideItem::dividerLabel)
            // A left edge no bar can hold is no reading.
            return wholeNumber(item.frame.minX()) ? std::optional<platform::Rect>(item.frame) : std::nullopt;
    return std::nullopt;
}

std::string dividerPlace(const std::optional<platform::Rect>& frame) {
    if (!frame) return "not readable in the census";
    const double x = frame->minX();
    if (x < -1) return "extended off-screen (x " + wholeText(x) + ")";
    return "on the bar at x " + wholeText(x);
}

ReadBack readBack(bool before, bool asked, const std::vector<BarItem>& census) {
    const auto frame = dividerFrame(census);
    const std::string sentence = std::string("Collapse ") + onOff(before) + " -> " + onOff(asked) +
                                 ". The divider is " + dividerPlace(frame) + "; " +
                                 std::to_string(Census::hiddenItems(census).size()) +
                                 " third-party items now sit off-screen.";
    if (!frame) return {"NOT MEASURED: " + sentence, false};
    const bool offScreen = frame->minX() < -1;
    return {sentence, offScreen == asked};
}

void armVerb(Curtain curtain) {
    RemoteVerb::handle(RemoteVerb::collapseName(), [curtain](const platform::Notification& request,
                                                             RemoteVerb::Reply reply) {
        const bool asked = request.boolValue("collapsed").value_or(true);
        const bool before = curtain.collapsed();
        const bool quiet = curtain.quiet();
        curtain.setQuiet(true);
        curtain.setCollapsed(asked);
        SettingsBridge::run(SettingsBridge::syncHide);
        curtain.setQuiet(quiet);
        Stats::record("remote.place_divider");
        platform::MainLoop::postAfter(settleSeconds, [reply = std::move(reply), before, asked] {
            Census::menuBarItemsOffMain([reply, before, asked](std::vector<BarItem> items) {
                const ReadBack r = readBack(before, asked, items);
                platform::host::systemLog("Orvelline: remote set-collapsed -> " + r.summary);
                reply(r.summary, r.landed, true);
            });
        });
    });
}

} // namespace orv::RemoteCollapse
