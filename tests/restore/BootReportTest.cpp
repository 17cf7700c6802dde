// The boot reports: their lines, strips, marks, pruning and the three
// deliveries in virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/restore/BootReport.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/restore/RestoreTestSupport.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

platform::ws::ScreenInfo screen(const std::string& name, platform::Rect frame,
                                std::optional<platform::Rect> auxLeft = std::nullopt,
                                std::optional<platform::Rect> auxRight = std::nullopt) {
    platform::ws::ScreenInfo s;
    s.name = name;
    s.frame = frame;
    s.auxiliaryTopLeft = auxLeft;
    s.auxiliaryTopRight = auxRight;
    return s;
}

BarItem item(int pid, const std::string& label, platform::Rect frame) {
    BarItem i;
    i.pid = pid;
    i.label = label;
    i.app = label;
    i.frame = frame;
    return i;
}

std::vector<std::string> sortedNames(const std::string& folder) {
    auto names = fs::listNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

TEST(BootReportStrips, PerScreen) {
    using platform::Rect;
    const auto notched = screen("Built-in Retina Display", Rect(0, 0, 1512, 982), Rect(0, 945, 664, 37),
                                Rect(848, 945, 664, 37));
    struct Case {
        const char* what;
        std::vector<platform::ws::ScreenInfo> screens;
        std::vector<BootReport::Strip> want;
    };
    const std::vector<Case> cases = {
        {"no screens, no strips", {}, {}},
        {"a camera housing splits the bar; only the strip at the screen's edge is widened",
         {notched},
         {{"Built-in Retina Display", "auxLeft", -10000, 664, 0, 44, true},
          {"Built-in Retina Display", "auxRight", 848, 1512, 0, 44, false}}},
        {"one aux area alone is no camera housing",
         {screen("Odd", Rect(0, 0, 1000, 800), Rect(0, 760, 400, 40))},
         {{"Odd", "fullStrip", -10000, 1000, 0, 44, true}}},
        {"a second display: its own top, and its left edge widened too",
         {notched, screen("DELL U2723QE", Rect(1512, -100, 2560, 1440))},
         {{"Built-in Retina Display", "auxLeft", -10000, 664, 0, 44, true},
          {"Built-in Retina Display", "auxRight", 848, 1512, 0, 44, false},
          {"DELL U2723QE", "fullStrip", 1512 - 10000, 4072, 982 - 1340, 982 - 1340 + 44, true}}},
        {"an aux area starting a point in is not at the edge",
         {screen("Inset", Rect(0, 0, 1000, 800), Rect(1, 760, 400, 40), Rect(600, 760, 400, 40))},
         {{"Inset", "auxLeft", 1, 401, 0, 44, false}, {"Inset", "auxRight", 600, 1000, 0, 44, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(BootReport::strips(c.screens), c.want) << c.what;
}

class BootReportTest : public orvtest::PositionsTest {
protected:
    void TearDown() override {
        CurtainState::alwaysHiddenExpanded = false;
        PositionsTest::TearDown();
    }
    static std::vector<std::string> reportLines(const std::string& path) {
        std::vector<std::string> out;
        const auto text = fs::readFile(path).value_or("");
        size_t at = 0;
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
        out.push_back(text.substr(at));
        return out;
    }
    static std::pair<int, std::string> someApp() {
        for (const auto& a : server().runningApps())
            if (a.bundleId && *a.bundleId != orvtest::kProductId) return {a.pid, *a.bundleId};
        return {0, ""};
    }
};

TEST_F(BootReportTest, HeaderFlagsAndStrips) {
    CurtainState::alwaysHiddenExpanded = true;
    const auto lines = BootReport::lines("t60", std::vector<BarItem>{});
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Orvelline boot report t60 — 2026-05-28 20:26:40 +0000 — v" + APP_VERSION);
    EXPECT_TRUE(startsWith(lines[1], "displays: Built-in Retina Display 1512x982 at (0,0)")) << lines[1];
    EXPECT_EQ(lines[2], "collapsed: true  alwaysHiddenExpanded: true  closedAtLaunch: true");
    EXPECT_EQ(lines[3], "onABar strips (frames are raw kAXPositionAttribute, unconverted):");
    EXPECT_EQ(lines[4], "    Built-in Retina Display auxLeft: x -10000..664  y 0..44 (left-edge widened by 10,000)");
    EXPECT_EQ(lines[5], "    Built-in Retina Display auxRight: x 848..1512  y 0..44");
    EXPECT_EQ(lines.back(), "items: 0  stranded: 0");
}

TEST_F(BootReportTest, NoScreensNoStrips) {
    ASSERT_TRUE(server().applyPreset("headless"));
    const auto lines = BootReport::lines("t15", std::vector<BarItem>{});
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "displays: ");
    EXPECT_EQ(lines[3], "items: 0  stranded: 0");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return startsWith(l, "onABar"); }), 0);
}

TEST_F(BootReportTest, ItemsSortedAndMarked) {
    const auto [pid, bundle] = someApp();
    ASSERT_NE(pid, 0);
    using platform::Rect;
    const std::string longLabel(120, 'L');
    const std::vector<BarItem> items = {
        item(pid, "Healthy", Rect(1300, 4, 22, 24)),
        item(pid, "Stranded", Rect(2, 4, 22, 24)),
        // The same label parked below the bar: PARKED wins over STRAND.
        item(pid, "Stranded", Rect(500, 958, 22, 24)),
        item(999999, longLabel, Rect(1200, 4, 22, 24)), // no running app: no bundle
        item(pid, "Tie", Rect(1300, 4, 30, 24)),
    };
    const auto lines = BootReport::lines("t15", items);
    const auto at = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return startsWith(l, "items: "); });
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*at, "items: 5  stranded: 1");
    auto row = [](double x, double y, double w, const std::string& b, const std::string& label, const char* mark) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "x=%7.0f y=%5.0f w=%3.0f  %-40s [", x, y, w, b.c_str());
        return buf + label + "]" + mark;
    };
    const std::vector<std::string> want = {
        row(2, 4, 22, bundle, "Stranded", "  STRAND"),
        row(500, 958, 22, bundle, "Stranded", "  PARKED"),
        row(1200, 4, 22, "", longLabel.substr(0, BootReport::labelLimit), ""),
        row(1300, 4, 22, bundle, "Healthy", ""),
        row(1300, 4, 30, bundle, "Tie", ""), // equal edges keep census order
    };
    EXPECT_EQ(std::vector<std::string>(at + 1, lines.end()), want);
}

TEST_F(BootReportTest, WithoutTrustNoCensus) {
    revokeAccessibility();
    const auto lines = BootReport::lines("t15", std::nullopt);
    EXPECT_EQ(lines.back(), "census: NOT MEASURED (Accessibility not granted)");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return startsWith(l, "x="); }), 0);
}

TEST_F(BootReportTest, PrunesToTheNewestFifteen) {
    struct Case {
        int before;
        size_t deleted; // the alphabetically first entries
        int persons;    // files of the person's own, never pruned
    };
    for (const Case c : {Case{14, 0, 0}, Case{15, 1, 0}, Case{20, 6, 0}, Case{14, 0, 20}, Case{20, 6, 20}}) {
        fs::removeTree(BootReport::dir());
        ASSERT_TRUE(fs::makeDirs(BootReport::dir()));
        std::vector<std::string> persons;
        for (int i = 0; i < c.persons; ++i) {
            const std::string name = i % 2 ? "0000-notes-" + std::to_string(i) + ".txt"
                                           : "2019-01-01-000000-t15 copy " + std::to_string(i) + ".txt";
            persons.push_back(name);
            ASSERT_TRUE(fs::writeAtomic(fs::join(BootReport::dir(), name), "mine"));
        }
        std::vector<std::string> planted;
        for (int i = 0; i < c.before; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "2020-01-01-0000%02d-t15.txt", i);
            planted.push_back(name);
            ASSERT_TRUE(fs::writeAtomic(fs::join(BootReport::dir(), name), "old"));
        }
        {
            // The report is the writer's to put on disk: the caller never waits for it.
            orvtest::WriteBehindGate gate;
            BootReport::capture("t180", std::vector<BarItem>{});
            EXPECT_EQ(sortedNames(BootReport::dir()).size(), size_t(c.persons + c.before));
        }
        auto names = sortedNames(BootReport::dir());
        for (const auto& p : persons) {
            EXPECT_EQ(std::count(names.begin(), names.end(), p), 1) << p;
            std::erase(names, p);
        }
        ASSERT_EQ(names.size(), std::min<size_t>(c.before + 1, BootReport::keepCount)) << c.before;
        std::vector<std::string> kept(planted.begin() + long(c.deleted), planted.end());
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end() - 1), kept) << c.before;
        EXPECT_TRUE(names.back().ends_with("-t180.txt")) << names.back();
    }
}

TEST_F(BootReportTest, ThreeReportsInVirtualTime) {
    const double t0 = platform::Clock::uptime();
    BootReport::arm();
    // To a moment after arming; settling may already have moved the clock on.
    auto until = [&](double t) { platform::Clock::advance(std::max(0.0, t0 + t - platform::Clock::uptime())); };
    auto tags = [] {
        std::vector<std::string> out;
        // Whole reports only: the writer's temporary file is not one yet.
        for (const auto& n : sortedNames(BootReport::dir()))
            if (BootReport::isReportName(n)) out.push_back(n.substr(n.rfind('-') + 1));
        return out;
    };
    until(14.9);
    EXPECT_TRUE(tags().empty());
    until(15.1);
    ASSERT_TRUE(settle([&] { return tags().size() == 1; }));
    until(59.9);
    EXPECT_EQ(tags().size(), 1u);
    until(60.1);
    ASSERT_TRUE(settle([&] { return tags().size() == 2; }));
    until(179.9);
    EXPECT_EQ(tags().size(), 2u);
    until(180.1);
    ASSERT_TRUE(settle([&] { return tags().size() == 3; }));
    // Names sort by their date, so the order is the delivery order.
    EXPECT_EQ(tags(), (std::vector<std::string>{"t15.txt", "t60.txt", "t180.txt"}));
    const auto lines = reportLines(fs::join(BootReport::dir(), sortedNames(BootReport::dir()).back()));
    EXPECT_TRUE(startsWith(lines[0], "Orvelline boot report t180 — ")) << lines[0];
    EXPECT_TRUE(startsWith(lines.back(), "x=") || startsWith(lines.back(), "items: ")) << lines.back();
}
