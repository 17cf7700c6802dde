#include "Orvelline/census/CensusSelfTest.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/OneShot.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::CensusSelfTest {
namespace {

std::string format(const char* pattern, double a, double b, const std::string& note) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a, b, note.c_str());
    return buf;
}

std::set<std::string> appNames(const std::vector<BarItem>& items) {
    std::set<std::string> names;
    for (const auto& i : items) names.insert(i.app);
    return names;
}

const char* yes(bool b) { return b ? "true" : "false"; }

using Checks = CheckList;

void skipRule(Checks& c) {
    c.check("an XPC service (WebKit's Web Content) is skipped by the walk",
            Census::neverOwnsStatusItem(
                "/System/Library/Frameworks/WebKit.framework/Versions/A/XPCServices/com.apple.WebKit.WebContent.xpc",
                std::nullopt));
    c.check("decoy: a login-item helper app is still walked, it can own an icon",
            !Census::neverOwnsStatusItem("/Applications/X.app/Contents/Library/LoginItems/XHelper.app", std::nullopt));
    c.check("a Web Content process LaunchServices lists with no bundle path is skipped by its identifier",
            Census::neverOwnsStatusItem(std::nullopt, "com.apple.WebKit.WebContent"));
    c.check("decoy: an ordinary app with no bundle path is still walked",
            !Census::neverOwnsStatusItem(std::nullopt, "com.zentrova.tarrowindrive"));
}

// One timed synchronous census on the monotonic clock.
std::vector<BarItem> timedCensus(double& seconds) {
    const double start = platform::Clock::uptime();
    auto items = Census::menuBarItems();
    seconds = platform::Clock::uptime() - start;
    return items;
}

} // namespace

int run(const Output& out) {
    Checks c{out};

    // The gate's rule.
    c.check("decoy: the installed copy launched from a terminal is REFUSED (the 4:21pm stuck prompt)",
            !Census::mayWalkOtherApps(true, false));
    c.check("control: the installed app launched normally still walks", Census::mayWalkOtherApps(true, true));
    c.check("control: a build copy under build.sh still walks, so the live gates keep measuring",
            Census::mayWalkOtherApps(false, false));

    // Whether this process is its own responsible process, for the record.
    c.info(std::string("responsible-process probe in THIS process: selfIsResponsible=") +
           yes(Census::selfIsResponsible()) + " (a terminal-launched test reads false)");

    // The copy of the running applications that off-main walks read.
    if (platform::MainLoop::isMainThread()) {
        const bool before = RunningApps::seeded();
        RunningApps::start();
        c.check(std::string("RunningApps.start() seeds the copy off-main walks read (seeded before: ") + yes(before) + ")",
                RunningApps::seeded());
    }

    // The grant: without it only the empty census can be checked.
    const bool granted = QVPermissionProbes::accessibility();
    c.info(std::string("accessibility grant: ") +
           (granted ? "GRANTED" : "NOT GRANTED (honest state; the census cannot run without it)"));

    if (!granted) {
        // No grant, no items.
        c.check("negative control: census is empty without the grant", Census::menuBarItems().empty());
        skipRule(c);
        return c.summary();
    }

    // One timed census.
    double elapsed = 0;
    std::vector<BarItem> census = timedCensus(elapsed);

    // The installed copy under a terminal refuses to walk: nothing more to measure.
    if (Census::lastWalkRefusedForeign) {
        c.info("NOT MEASURED: this is the installed Orvelline run from a terminal, so the census refused to walk "
               "other apps (see Census.mayWalkOtherApps). Run from build.noindex to measure.");
        return c.summary();
    }

    // A second chance for a slow bar.
    std::string note;
    if (Census::lastWalkTruncated || elapsed > Census::walkBudget + 0.75) {
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) < 0) load[0] = load[1] = load[2] = 0;
        const double first = elapsed;
        platform::MainLoop::runFor(2.0);
        census = timedCensus(elapsed);
        char buf[128];
        std::snprintf(buf, sizeof buf, ", second walk: the first took %.2fs at load average %.0f", first, load[0]);
        note = buf;
    }

    // Budget, coverage, items, labels and the number of apps.
    c.check(format("census completes inside its budget (%.2fs of %.1fs%s)", elapsed, Census::walkBudget.load(), note),
            elapsed <= Census::walkBudget + 0.75);
    c.check("census visited every app (skipped " + std::to_string(Census::lastWalkSkipped) + note + ")",
            !Census::lastWalkTruncated);
    c.check("census returns items (" + std::to_string(census.size()) + ")", !census.empty());
    bool labelled = true;
    for (const auto& i : census) labelled = labelled && !i.label.empty();
    c.check("labels are non-empty", labelled);
    const auto censusApps = appNames(census);
    c.check("census spans multiple apps (" + std::to_string(censusApps.size()) + ")", censusApps.size() >= 2);

    // Items pushed off screen.
    const auto hidden = Census::hiddenItems();
    c.info("hidden (off-screen) items: " + std::to_string(hidden.size()));
    c.check("hidden is a subset of the census", hidden.size() <= census.size());
    bool allNegative = true;
    for (const auto& i : hidden) allNegative = allNegative && i.x() < -1;
    c.check("every hidden item reports negative x", allNegative);

    // A plain walk on this thread, judged below.
    const Census::Walk plain = Census::walk(Census::walkBudget);

    // Two overlapping off-main requests.
    struct Box {
        std::vector<std::optional<Census::Walk>> walks;
        int done = 0;
    };
    auto box = std::make_shared<Box>();
    for (int i = 0; i < 2; ++i)
        platform::MainLoop::post([box] {
            Census::walkOffMain([box](std::optional<Census::Walk> w) {
                box->walks.push_back(std::move(w));
                ++box->done;
            });
        });
    const double waitUntil = platform::Clock::uptime() + Census::walkBudget + 2;
    while (box->done < 2 && platform::Clock::uptime() < waitUntil) platform::MainLoop::runFor(0.05);
    {
        const auto& first = box->walks.empty() ? std::optional<Census::Walk>() : box->walks.front();
        const long count = first ? long(first->items.size()) : -1;
        c.check("remote verbs: the walk runs off the main thread (" + std::to_string(count) + " items)",
                box->done == 2 && first && !first->onMainThread && !first->items.empty());
        bool shared = box->walks.size() == 2;
        if (shared) {
            const auto &a = box->walks[0], &b = box->walks[1];
            shared = (!a && !b) || (a && b && a->ms == b->ms);
        }
        c.check("remote verbs: two overlapping requests share one walk", shared);
    }

    // Where the plain walk ran, and no phantom positions.
    c.check("control: the plain walk runs on the thread that asked (main here)", plain.onMainThread);
    bool noPhantom = true;
    for (const auto& i : census) noPhantom = noPhantom && i.x() != 0;
    c.check("no item reports the phantom position x=0 (dropped " + std::to_string(Census::lastWalkPhantoms) + ")",
            noPhantom);

    // The on-bar flag of placed items against a reader that would default it.
    struct Reading {
        int reader = 0;
        int frames = 0;
    };
    std::optional<Reading> judged;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt) platform::MainLoop::runFor(0.3);
        // Both readings come from the same census: two walks may differ (a
        // walk cut short by its budget on a loaded machine reads fewer apps).
        const auto items = Census::menuBarItems();
        Reading r;
        for (const auto& p : Census::placed(items)) r.reader += p.onBar ? 0 : 1;
        for (const auto& i : items) r.frames += OwnItems::onABar(i.frame) ? 0 : 1;
        if (r.frames >= 1) {
            judged = r;
            if (r.frames == r.reader) break;
        }
    }
    if (!judged) {
        c.info("NOT MEASURED: every item is on a bar right now, so a hardcoded onBar=true would read identically. "
               "Re-run with something parked.");
    } else {
        c.check("Census.placed() COMPUTES onBar rather than defaulting it (reader says " +
                    std::to_string(judged->reader) + " off-bar, the frames say " + std::to_string(judged->frames) + ")",
                judged->reader == judged->frames);
    }
    c.check("negative control: PlacedItem.onBar DEFAULTS to true (the trap this check exists for)",
            PlacedItem("x", "x", "x", "", 1).onBar);

    // A background walk.
    auto bg = std::make_shared<platform::OneShotValue<Census::Walk>>();
    const double budget = Census::walkBudget;
    platform::dispatchGlobal(platform::QoS::UserInitiated, [bg, budget] { bg->signal(Census::walk(budget)); });
    const std::optional<Census::Walk> background = bg->waitFor(budget + 2);
    const bool inTime = background.has_value();
    const long bgMs = background ? long(background->ms) : -1;
    const int bgVisited = background ? background->visited : 0;
    c.check("a background walk lands within its budget (" + std::to_string(bgMs) + " ms, " + std::to_string(bgVisited) +
                " apps)",
            inTime && background && background->ms < budget * 1000 + 500);
    const auto bgApps = background ? appNames(background->items) : std::set<std::string>();
    int missing = 0;
    for (const auto& name : censusApps) missing += bgApps.count(name) ? 0 : 1;
    c.check("the background walk sees the apps the main-thread walk saw (" + std::to_string(bgApps.size()) + " of " +
                std::to_string(censusApps.size()) + ")",
            inTime && missing < 2);

    // Helpers the walk skips, as without the grant.
    skipRule(c);
    return c.summary();
}

int run() {
    return run([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

} // namespace orv::CensusSelfTest
