#include "Orvelline/verbs/RemoteCollapse.hpp"

#include "Orvelline/foundation/WholeNumber.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::RemoteCollapse {
namespace {

const char* onOff(bool v) { return v ? "on" : "off"; }

Concealment concealmentNow() {
    const auto& c = Concealer27::shared();
    Concealment out;
    out.hidingOn = Curtain::isEnabled();
    out.allHidden = c.lastLevel() == RevealLevel27::allHidden;
    out.appliedAt = c.appliedAt();
    out.inFlight = c.inFlight();
    out.lastError = c.lastError();
    out.concealed = c.concealed();
    if (const auto& cache = Curtain::censusCache())
        for (const auto& i : cache->items)
            if (out.concealed.count(i.bundle)) ++out.concealedItems;
    return out;
}

} // namespace

std::optional<platform::Rect> dividerFrame(const std::vector<BarItem>& census) {
    // Ours by process and autosave name: the label is for people.
    const int self = platform::host::pid();
    for (const auto& item : census)
        if (item.pid == self && item.identifier == OwnItems::separatorName) {
            // A left edge or length no bar can hold is no reading.
            const bool readable = wholeNumber(item.frame.minX()) && wholeNumber(item.frame.size.width);
            return readable ? std::optional<platform::Rect>(item.frame) : std::nullopt;
        }
    return std::nullopt;
}

namespace {

// The divider's length as the window server holds it tells the state: on a
// crowded bar the narrow divider of an open curtain is pushed off screen too.
bool grown(const platform::Rect& frame) { return frame.size.width >= Curtain::collapsedLength / 2; }

} // namespace

std::string dividerPlace(const std::optional<platform::Rect>& frame) {
    if (!frame) return "not readable in the census";
    const double x = frame->minX();
    const bool offScreen = x < -1;
    if (grown(*frame))
        return offScreen ? "extended off-screen (x " + wholeText(x) + ")"
                         : "extended but on the bar at x " + wholeText(x);
    if (offScreen) return "narrow, pushed off-screen by a crowded bar (x " + wholeText(x) + ")";
    return "on the bar at x " + wholeText(x);
}

ReadBack readBack(bool before, bool asked, const std::vector<BarItem>& census) {
    const auto frame = dividerFrame(census);
    const std::string sentence = std::string("Collapse ") + onOff(before) + " -> " + onOff(asked) +
                                 ". The divider is " + dividerPlace(frame) + "; " +
                                 std::to_string(Census::hiddenItems(census).size()) +
                                 " third-party items now sit off-screen.";
    if (!frame) return {"NOT MEASURED: " + sentence, false};
    const bool collapsed = grown(*frame) && frame->minX() < -1;
    const bool expanded = !grown(*frame);
    return {sentence, asked ? collapsed : expanded};
}

ReadBack readBack27(bool before, bool asked, const Concealment& now,
                    const std::vector<BarItem>& census) {
    std::string head = std::string("Collapse ") + onOff(before) + " -> " + onOff(asked) + ". ";
    const std::string count = std::to_string(now.concealedItems) + " item" + (now.concealedItems == 1 ? "" : "s") +
                              " of " + std::to_string(now.concealed.size()) + " app" +
                              (now.concealed.size() == 1 ? "" : "s") + " concealed.";
    if (!now.hidingOn) return {head + "Hiding is off, so nothing is concealed.", !asked};
    if (now.lastError) return {head + "The concealment failed open (" + *now.lastError + "); " + count, false};
    if (now.inFlight || !now.appliedAt)
        return {"NOT MEASURED: " + head + "The concealment has not been applied yet; " + count, false};
    int seen = 0; // items of concealed applications that the census still reads
    for (const auto& item : census) {
        auto app = platform::ws::WindowServer::shared().app(item.pid);
        if (app && app->bundleId && now.concealed.count(*app->bundleId)) ++seen;
    }
    const std::string level = now.allHidden ? "hides the icons left of the button" : "shows Row 1";
    std::string sentence = head + "The concealment " + level + "; " + count;
    if (seen) sentence += " " + std::to_string(seen) + " of their items are still on the bar.";
    const bool landed = now.allHidden == asked && seen == 0;
    return {sentence, landed};
}

namespace {

// Reads the bar back until it shows the asked state, then answers; at the
// limit it answers with what it read last. From macOS 27 the limit runs from
// the moment the agent applied the concealment asked for, which a loaded
// machine may take long to do (up to concealLimitSeconds).
struct Landing : std::enable_shared_from_this<Landing> {
    RemoteVerb::Reply reply;
    bool before = false, asked = false;
    double askedAt = 0;   // uptime
    double askedWall = 0; // wall seconds, as the concealer stamps its applies
    double wait = 0.05;   // before the next read, doubled each time

    void read() {
        Census::menuBarItemsOffMain([self = shared_from_this()](std::vector<BarItem> items) { self->judge(items); });
    }

    void judge(const std::vector<BarItem>& items) {
        const bool in27 = Concealer27::inUse();
        const Concealment now = in27 ? concealmentNow() : Concealment{};
        const ReadBack r = in27 ? readBack27(before, asked, now, items) : readBack(before, asked, items);
        const double clock = platform::Clock::uptime();
        const bool concealing = in27 && now.hidingOn && !now.lastError &&
                                (now.inFlight || !now.appliedAt || *now.appliedAt < askedWall);
        const double limit = concealing ? concealLimitSeconds : settleSeconds;
        if (r.landed || clock - askedAt >= limit) {
            platform::host::systemLog("Orvelline: remote set-collapsed -> " + r.summary);
            reply(r.summary, r.landed, true);
            return;
        }
        const double next = std::min(wait, askedAt + limit - clock);
        wait = std::min(wait * 2, 0.4);
        platform::MainLoop::postAfter(next, [self = shared_from_this()] { self->read(); });
    }
};

} // namespace

void armVerb(CurtainCalls curtain) {
    RemoteVerb::handle(RemoteVerb::collapseName(), [curtain](const platform::Notification& request,
                                                             RemoteVerb::Reply reply) {
        const bool asked = request.boolValue("collapsed").value_or(true);
        const bool before = curtain.collapsed();
        const bool quiet = curtain.quiet();
        auto landing = std::make_shared<Landing>();
        landing->reply = std::move(reply);
        landing->before = before;
        landing->asked = asked;
        landing->askedAt = platform::Clock::uptime();
        landing->askedWall = platform::Clock::wall();
        curtain.setQuiet(true);
        curtain.setCollapsed(asked);
        SettingsBridge::run(SettingsBridge::syncHide);
        curtain.setQuiet(quiet);
        Stats::record("remote.place_divider");
        landing->read();
    });
}

} // namespace orv::RemoteCollapse
