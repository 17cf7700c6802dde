// The census printout: its divider check, its item lines and its verdicts.
#include "Orvelline/census/CensusDump.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "platform/host/Host.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;

namespace {

BarItem barItem(const std::string& label, double x, double width, double y = 6, int pid = 42) {
    BarItem b;
    b.pid = pid;
    b.app = "App";
    b.label = label;
    b.frame = platform::Rect(x, y, width, 24);
    return b;
}

class CensusDumpTest : public orvtest::BarTest {
protected:
    std::vector<std::string> lines;
    CensusDump::Output out = [this](const std::string& l) { lines.push_back(l); };
};

TEST_F(CensusDumpTest, DividerLineComparesTheStoredStateWithTheMeasuredWidth) {
    const std::string tail = "; a collapsed bar pushes everything LEFT of the divider off-screen by design)";
    const std::string unread = "(separator span: NOT MEASURED (the divider is not readable in this census)" + tail;
    // The divider is ours by bundle and autosave name, whatever it is labelled.
    auto divider = [](double x, double width, const std::string& label = "Orvelline divider", int pid = 42) {
        BarItem b = barItem(label, x, width, 6, pid);
        b.identifier = OwnItems::separatorName;
        return b;
    };
    BarItem lookalike = barItem("Orvelline divider", 900, 8);
    const CensusDump::BundleOf bundleOf = [](int pid) {
        return pid == 42 ? std::string(orvtest::kProductId) : std::string("com.example.lookalike");
    };
    struct Case {
        std::vector<BarItem> items;
        bool collapsed;
        std::string want;
    };
    const Case cases[] = {
        {{divider(900, 8)}, true,
         "collapsed: true  (separator span: 8pt measured  << MISMATCH: the state says collapsed and the item is a "
         "hairline, so the state was stored and never applied to the item" + tail},
        {{divider(-9100, 10000, "")}, true, "collapsed: true  (separator span: 10000pt measured" + tail},
        {{divider(0, 1000, "Renamed")}, false,
         "collapsed: false  (separator span: 1000pt measured  << MISMATCH: the state says expanded and the item is "
         "wide, so the state was stored and never applied to the item" + tail},
        {{barItem("Dropbox", 10, 36)}, false, "collapsed: false  " + unread},
        // Our label without our autosave name, or our autosave name in another app: not the divider.
        {{lookalike, divider(900, 8, "Orvelline divider", 7)}, false, "collapsed: false  " + unread},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CensusDump::dividerLine(c.items, c.collapsed, bundleOf), c.want);
    }
}

TEST_F(CensusDumpTest, ItemLinesRunLeftToRightAndMarkParkedItems) {
    std::vector<BarItem> items = {barItem("Right", 1196, 36), barItem("Hidden", -1234, 20),
                                  barItem("Parked", 300, 30, 958), barItem("Twin", 1196, 36)};
    items[0].identifier = "odd\nid";
    auto got = CensusDump::itemLines(items, [](int) { return std::string("com.example.app"); });
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "x=  -1234  com.example.app                        label=[Hidden]  id=[]");
    EXPECT_EQ(got[1], "x=    300  com.example.app                        label=[Parked]  id=[]  PARKED (not on any menu bar)");
    EXPECT_EQ(got[2], "x=   1196  com.example.app                        label=[Right]  id=[odd\\nid]")
        << "an id of unexpected shape is shown as read, on its own line";
    EXPECT_EQ(got[3].find("label=[Twin]") != std::string::npos, true) << "equal x keeps walk order";
}

TEST_F(CensusDumpTest, PrintsTheDefaultBar) {
    EXPECT_EQ(CensusDump::run(out), 0);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(Census::walkBudget, 20);
    const size_t count = lines.size() - 2;
    EXPECT_EQ(lines[0], std::to_string(count) + " items");
    EXPECT_EQ(lines[1].rfind("collapsed: true  (separator span: NOT MEASURED", 0), 0u);
    bool dropbox = false;
    for (const auto& l : lines) dropbox = dropbox || l.find("com.getdropbox.dropbox") != std::string::npos;
    EXPECT_TRUE(dropbox);
}

TEST_F(CensusDumpTest, WithoutTheGrantItSaysSoAndFails) {
    revokeAccessibility();
    EXPECT_EQ(CensusDump::run(out), 1);
    EXPECT_EQ(lines, std::vector<std::string>{"Accessibility not granted; the census cannot run."});
}

TEST_F(CensusDumpTest, ABarThatCouldNotBeReadIsNotReportedAsEmpty) {
    for (const auto& a : server().runningApps())
        ASSERT_TRUE(server().setAxLatency(a.bundleId ? *a.bundleId : a.executablePath, {1.0}));
    EXPECT_EQ(CensusDump::run(out), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("The menu bar could not be read", 0), 0u);
}

TEST_F(CensusDumpTest, AnAppThatDoesNotAnswerIsNamed) {
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {1.0}));
    EXPECT_EQ(CensusDump::run(out), 0);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[1], "NOT READ (did not answer Accessibility in time, so their items are missing): Dropbox");
    for (const auto& l : lines) EXPECT_EQ(l.find("com.getdropbox.dropbox"), std::string::npos) << l;
}

TEST_F(CensusDumpTest, TheInstalledCopyUnderATerminalIsNotMeasured) {
    platform::privacy::setIdentityForTests(std::nullopt);
    platform::privacy::grant(platform::privacy::Service::Accessibility, platform::privacy::ownClient());
    ASSERT_TRUE(platform::privacy::setResponsibleOverride(platform::host::pid(), std::string("com.apple.Terminal")));
    BarPositions::setExecutablePathForTests("/Applications/Orvelline.app/Contents/MacOS/orvelline");
    EXPECT_EQ(CensusDump::run(out), 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("show Kelvaro an \"access data from other apps\" prompt whose Allow button cannot work."),
              std::string::npos);
    BarPositions::setExecutablePathForTests(std::nullopt);
    platform::privacy::setResponsibleOverride(platform::host::pid(), std::nullopt);
}

} // namespace
