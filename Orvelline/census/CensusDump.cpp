#include "Orvelline/census/CensusDump.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::CensusDump {

std::string dividerLine(const std::vector<BarItem>& items, bool collapsed, const BundleOf& bundleOf) {
    std::string line = std::string("collapsed: ") + (collapsed ? "true" : "false") + "  (separator span: ";
    // The app's divider by its bundle and autosave name: labels are for people.
    auto divider = std::find_if(items.begin(), items.end(), [&](const BarItem& i) {
        return i.identifier == OwnItems::separatorName && bundleOf(i.pid) == ORVELLINE_BUNDLE();
    });
    if (divider == items.end()) {
        line += "NOT MEASURED (the divider is not readable in this census)";
    } else {
        const double width = divider->frame.width();
        line += std::to_string(int64_t(width)) + "pt measured";
        const bool wide = width >= CurtainState::collapsedLength / 10;
        if (collapsed != wide)
            line += std::string("  << MISMATCH: the state says ") + (collapsed ? "collapsed" : "expanded") +
                    " and the item is " + (wide ? "wide" : "a hairline") +
                    ", so the state was stored and never applied to the item";
    }
    line += "; a collapsed bar pushes everything LEFT of the divider off-screen by design)";
    return line;
}

std::vector<std::string> itemLines(const std::vector<BarItem>& items, const BundleOf& bundleOf) {
    std::vector<const BarItem*> sorted;
    for (const auto& i : items) sorted.push_back(&i);
    std::stable_sort(sorted.begin(), sorted.end(), [](const BarItem* a, const BarItem* b) { return a->x() < b->x(); });
    const auto bands = OwnItems::barBands();
    std::vector<std::string> lines;
    for (const BarItem* i : sorted) {
        // Labels and ids come from other apps: shown as read, but a control
        // character never breaks the one-line-per-item layout.
        const std::string label = EventLog::escapeControls(i->label);
        const std::string id = EventLog::escapeControls(i->identifier);
        const std::string bundle = EventLog::escapeControls(bundleOf(i->pid));
        const char* parked = OwnItems::onABar(i->frame, bands) ? "" : "  PARKED (not on any menu bar)";
        const int n = std::snprintf(nullptr, 0, "x=%7.0f  %-38s label=[%s]  id=[%s]%s", i->x(), bundle.c_str(),
                                    label.c_str(), id.c_str(), parked);
        std::string line(size_t(std::max(n, 0)), '\0');
        std::snprintf(line.data(), line.size() + 1, "x=%7.0f  %-38s label=[%s]  id=[%s]%s", i->x(), bundle.c_str(),
                      label.c_str(), id.c_str(), parked);
        lines.push_back(std::move(line));
    }
    return lines;
}

int run(const Output& out) {
    Census::walkBudget = 20;
    if (!QVPermissionProbes::accessibility()) {
        out("Accessibility not granted; the census cannot run.");
        return 1;
    }
    std::vector<BarItem> items;
    std::vector<std::string> unanswered;
    const bool allowed = Census::mayWalk();
    if (allowed) {
        Census::Walk w = Census::walk(Census::walkBudget);
        Census::land(w);
        items = std::move(w.items);
        unanswered = std::move(w.unanswered);
    }
    if (Census::lastWalkRefusedForeign) {
        out("NOT MEASURED: this is the installed Orvelline run from a terminal, so macOS would charge a walk of other "
            "apps to that terminal and show Kelvaro an \"access data from other apps\" prompt whose Allow button "
            "cannot work. Run the census from a build copy (build.noindex) instead.");
        return 2;
    }
    if (!allowed) {
        // A bar that could not be read is not an empty bar.
        out("The menu bar could not be read: Accessibility is granted, but no other app's menu-bar items could be "
            "listed, so there is no census to print.");
        return 1;
    }
    std::string count = std::to_string(items.size()) + " items";
    if (Census::lastWalkTruncated)
        count += "  (TRUNCATED: " + std::to_string(Census::lastWalkSkipped) + " apps unread)";
    out(count);
    if (!unanswered.empty()) {
        std::string names;
        for (const auto& n : unanswered) names += (names.empty() ? "" : ", ") + n;
        out("NOT READ (did not answer Accessibility in time, so their items are missing): " + names);
    }
    const auto state = platform::ws::WindowServer::shared().state();
    const BundleOf bundleOf = [&](int pid) {
        const auto* app = state->app(pid);
        return app && app->spec.bundleId ? *app->spec.bundleId : std::string();
    };
    out(dividerLine(items, CurtainState::collapsed(), bundleOf));
    for (const auto& line : itemLines(items, bundleOf)) out(line);
    return 0;
}

int run() {
    return run([](const std::string& line) { std::printf("%s\n", line.c_str()); });
}

} // namespace orv::CensusDump
