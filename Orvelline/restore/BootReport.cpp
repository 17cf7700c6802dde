#include "Orvelline/restore/BootReport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/restore/LaunchStage.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::BootReport {
namespace {

namespace fs = platform::fs;

std::string format(const char* pattern, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, args...);
    return buf;
}

std::string timeText(double seconds, bool local, const char* pattern) {
    const std::time_t t = std::time_t(std::floor(seconds));
    std::tm tm{};
    local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, pattern, &tm);
    return text;
}

// A frame value as the report prints it: the fraction dropped.
std::string whole(double v) { return wholeText(v); }

std::string flag(bool on) { return on ? "true" : "false"; }

std::string displaysLine(const std::vector<platform::ws::ScreenInfo>& screens) {
    std::vector<std::string> parts;
    for (const auto& s : screens)
        parts.push_back(s.name + " " + whole(s.frame.width()) + "x" + whole(s.frame.height()) + " at (" +
                        whole(s.frame.minX()) + "," + whole(s.frame.minY()) + ")");
    return "displays: " + ItemText::joined(parts, " · ");
}

// A value printed with "%.0f"-style columns; one out of range prints as 0.
double printable(double v) { return std::isfinite(v) && std::fabs(v) <= wholeNumberLimit ? v : 0; }

void censusLines(std::vector<std::string>& out, const std::vector<BarItem>& items) {
    std::set<std::string> stranded;
    for (const auto& r : StrandedItems::live(items)) stranded.insert(r.label);
    std::map<int, std::string> bundles;
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId) bundles[a.pid] = *a.bundleId;
    out.push_back("items: " + std::to_string(items.size()) + "  stranded: " + std::to_string(stranded.size()));
    std::vector<const BarItem*> sorted;
    for (const auto& i : items) sorted.push_back(&i);
    std::stable_sort(sorted.begin(), sorted.end(), [](const BarItem* a, const BarItem* b) { return a->x() < b->x(); });
    const auto bands = OwnItems::barBands();
    for (const auto* i : sorted) {
        const bool onBar = OwnItems::onABar(i->frame, bands);
        const char* mark = !onBar ? "  PARKED" : stranded.count(i->label) ? "  STRAND" : "";
        const auto b = bundles.find(i->pid);
        const std::string bundle = b == bundles.end() ? "" : b->second;
        out.push_back(format("x=%7.0f y=%5.0f w=%3.0f  %-40s [", printable(i->frame.minX()),
                             printable(i->frame.minY()), printable(i->frame.width()), bundle.c_str()) +
                      ItemText::clipped(i->label, labelLimit) + "]" + mark);
    }
}

} // namespace

std::string dir() { return SUPPORT_DIR + "/boot-reports"; }

std::string tagFor(double seconds) { return "t" + whole(seconds); }

std::vector<Strip> strips(const std::vector<platform::ws::ScreenInfo>& screens) {
    std::vector<Strip> out;
    if (screens.empty()) return out;
    const double primaryMaxY = screens.front().frame.maxY();
    for (const auto& s : screens) {
        const double top = primaryMaxY - s.frame.maxY();
        std::vector<std::pair<std::string, platform::Rect>> spans;
        if (s.auxiliaryTopLeft && s.auxiliaryTopRight)
            spans = {{"auxLeft", *s.auxiliaryTopLeft}, {"auxRight", *s.auxiliaryTopRight}};
        else
            spans = {{"fullStrip", s.frame}};
        for (const auto& [name, area] : spans) {
            Strip strip{s.name, name, area.minX(), area.maxX(), top, top + OwnItems::barStripHeight, false};
            if (std::fabs(strip.minX - s.frame.minX()) < 1) {
                strip.minX -= 10000;
                strip.widened = true;
            }
            out.push_back(std::move(strip));
        }
    }
    return out;
}

std::vector<std::string> lines(const std::string& tag, const std::optional<std::vector<BarItem>>& items) {
    std::vector<std::string> out;
    out.push_back("Orvelline boot report " + tag + " — " +
                  timeText(platform::Clock::wall(), false, "%Y-%m-%d %H:%M:%S +0000") + " — v" + APP_VERSION);
    const auto screens = platform::ws::WindowServer::shared().screens();
    out.push_back(displaysLine(screens));
    out.push_back("collapsed: " + flag(CurtainState::collapsed()) +
                  "  alwaysHiddenExpanded: " + flag(CurtainState::alwaysHiddenExpanded) +
                  "  closedAtLaunch: " + flag(LaunchStage::closedAtLaunch()));
    if (!screens.empty()) {
        out.push_back("onABar strips (frames are raw kAXPositionAttribute, unconverted):");
        for (const auto& s : strips(screens))
            out.push_back(format("    %s %s: x %.0f..%.0f  y %.0f..%.0f%s", s.screen.c_str(), s.name.c_str(),
                                 printable(s.minX), printable(s.maxX), printable(s.minY), printable(s.maxY),
                                 s.widened ? " (left-edge widened by 10,000)" : ""));
    }
    if (QVPermissionProbes::accessibility())
        censusLines(out, items ? *items : Census::menuBarItems());
    else
        out.push_back("census: NOT MEASURED (Accessibility not granted)");
    return out;
}

bool isReportName(std::string_view name) {
    // "yyyy-MM-dd-HHmmss-t<seconds>.txt", as write() names them
    static constexpr std::string_view shape = "dddd-dd-dd-dddddd-t";
    if (name.size() < shape.size() + 5 || !name.ends_with(".txt")) return false;
    for (size_t i = 0; i < name.size() - 4; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (i >= shape.size() ? !digit : shape[i] == 'd' ? !digit : name[i] != shape[i]) return false;
    }
    return true;
}

void prune(const std::string& folder, size_t keep) {
    // Only the app's own reports: a file of another name is the person's.
    auto names = fs::listNames(folder);
    std::erase_if(names, [](const std::string& n) { return !isReportName(n); });
    if (names.size() <= keep) return;
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i + keep < names.size(); ++i) fs::removeFile(fs::join(folder, names[i]));
}

void write(const std::vector<std::string>& report, const std::string& tag) {
    const std::string folder = dir();
    const std::string name = timeText(platform::Clock::wall(), true, "%Y-%m-%d-%H%M%S") + "-" + tag + ".txt";
    // The disk is the writer's: a busy one never holds up the main thread.
    fs::WriteBehind::post([folder, name, text = ItemText::joined(report, "\n")] {
        // A folder that is a link or not this user's is refused: nothing is written there.
        if (!fs::makePrivateDir(SUPPORT_DIR) || !fs::makePrivateDir(folder)) return;
        (void)fs::writeOwnFile(fs::join(folder, name), text);
        prune(folder);
    });
}

void capture(const std::string& tag, const std::optional<std::vector<BarItem>>& items) {
    write(lines(tag, items), tag);
}

void arm() {
    for (const double seconds : {15.0, 60.0, 180.0})
        platform::MainLoop::postAfter(seconds, [tag = tagFor(seconds)] {
            if (!QVPermissionProbes::accessibility() || !Census::mayWalk()) return capture(tag);
            // The shared off-main walk: the process waits for it before it ends.
            Census::walkOffMain([tag](std::optional<Census::Walk> walk) {
                capture(tag, walk ? std::optional(std::move(walk->items)) : std::nullopt);
            });
        });
}

} // namespace orv::BootReport
