// The metrics item on virtual time with fixed readings: creation and removal
// by its switches, the bar text of each design, the 5 s tick that touches
// the bar only on a change, the processor history, the preview hook and the
// dropdown with its actions.
#include "MetricsTestSupport.hpp"

#include <set>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/readouts/MetricsItem.hpp"
#include "Orvelline/readouts/MetricsSampler.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/wifi/Network.hpp"

using namespace orv;
using platform::Clock;
using platform::Defaults;
using platform::Value;

namespace {

class MetricsItemTest : public metricstest::MetricsTest {
protected:
    void SetUp() override {
        MetricsTest::SetUp();
        Defaults::standard().set(MetricsItem::enabledKey, Value(true));
        ASSERT_TRUE(platform::network::setRate("en0", 85'000, 4'000));
        item = MetricsItem::make();
    }
    void TearDown() override {
        item.reset();
        ReadoutStore::clear(Readouts::metrics());
        Defaults::standard().remove(MetricsItem::enabledKey);
        Defaults::standard().remove(CombinedSwitch::key);
        MetricsTest::TearDown();
    }
    // One 5 s tick at the given load.
    void tick(uint32_t percent) {
        load(percent);
        Clock::advance(MetricsItem::interval);
    }
    std::string bar() const { return item->previewText(); }
    size_t ownItems() const { return platform::ui::StatusBar::system().items().size(); }

    std::shared_ptr<MetricsItem> item;
};

TEST_F(MetricsItemTest, SyncCreatesOneItemWhileTheSwitchIsOnAndTheCombinedItemOff) {
    EXPECT_EQ(bar(), "") << "no item yet";
    item->sync();
    item->sync();
    ASSERT_TRUE(item->item());
    EXPECT_EQ(ownItems(), 1u) << "two syncs make one item";
    EXPECT_TRUE(item->timerRunning());
    EXPECT_EQ(item->item()->autosaveName(), "orvelline.metrics");
    EXPECT_EQ(item->item()->button()->identifier(), "orvelline.metrics");
    EXPECT_EQ(item->item()->button()->toolTip(), "Orvelline metrics");
    EXPECT_EQ(bar(), "M 63%") << "right after creation the baselines are a moment old";

    Defaults::standard().set(CombinedSwitch::key, Value(true));
    item->sync();
    EXPECT_FALSE(item->item()) << "the combined item took over";
    EXPECT_FALSE(item->timerRunning());
    EXPECT_EQ(item->lastRendered(), "");
    EXPECT_EQ(ownItems(), 0u);

    Defaults::standard().set(CombinedSwitch::key, Value(false));
    item->sync();
    ASSERT_TRUE(item->item());
    Defaults::standard().set(MetricsItem::enabledKey, Value(false));
    item->sync();
    EXPECT_FALSE(item->item()) << "switched off";

    Defaults::standard().set(MetricsItem::enabledKey, Value(true));
    item->sync();
    item->teardown();
    EXPECT_FALSE(item->item());
    EXPECT_FALSE(item->timerRunning());
}

TEST_F(MetricsItemTest, EachTickPrintsTheStoredDesignFromOneSampleOfEachReading) {
    struct Case {
        std::optional<ElementIDs> design; // none: the default
        std::string text;
    } cases[] = {
        {std::nullopt, "C 12%  M 63%  \u219385K"},
        {ElementIDs{"netdown", "netup"}, "\u219385K  \u21914K"}, // one network sample serves both
        {ElementIDs{"spacer"}, "\u2013"},
        {ElementIDs{"cpu", "spacer", "memory"}, "C 12%  M 63% "},
        {ElementIDs{"disk", "not-an-element", "cpu"}, "D 71%  C 12%"},
    };
    item->sync();
    for (const auto& c : cases) {
        if (c.design) ReadoutStore::set(Readouts::metrics(), *c.design);
        else ReadoutStore::clear(Readouts::metrics());
        tick(12);
        EXPECT_EQ(bar(), c.text);
        EXPECT_EQ(item->lastRendered(), c.text);
    }
}

TEST_F(MetricsItemTest, AnUnchangedTextLeavesTheBarAlone) {
    item->sync();
    tick(12);
    ASSERT_EQ(bar(), "C 12%  M 63%  \u219385K");
    auto button = item->item()->button();
    button->setAttributedTitle(platform::AttributedString("untouched"));
    tick(12);
    EXPECT_EQ(bar(), "untouched") << "the same text is not drawn again";
    tick(40);
    EXPECT_EQ(bar(), "C 40%  M 63%  \u219385K");
    ASSERT_TRUE(button->attributedTitle());
    EXPECT_EQ(button->attributedTitle()->runs().front().attributes.font.pointSize(),
              BarText::font().pointSize()) << "drawn in the bar font";
}

TEST_F(MetricsItemTest, EachReadingKeepsTheRoomOfItsWidestSoTheItemHoldsItsWidth) {
    // Every element, its readings from one digit to their widest (the rates
    // up to 99.9 MB/s, as the Wi-Fi item's column): the text changes, the
    // item's width does not.
    ReadoutStore::set(Readouts::metrics(), ElementIDs{"cpu", "memory", "disk", "netdown", "netup"});
    item->sync();
    struct Reading {
        uint32_t load;
        double down, up;
    };
    const Reading readings[] = {{5, 0, 0},         {100, 999'999, 400},       {55, 85'000, 4'000},
                                {9, 45'000'000, 9'900'000}, {100, 1'200'000, 340'000}, {0, 99'900'000, 12'000'000}};
    std::set<std::string> texts;
    std::set<double> widths;
    for (const auto& r : readings) {
        ASSERT_TRUE(platform::network::setRate("en0", r.down, r.up));
        tick(r.load);
        texts.insert(bar());
        widths.insert(item->item()->button()->intrinsicContentSize().width);
    }
    EXPECT_GE(texts.size(), 5u);
    EXPECT_EQ(widths.size(), 1u) << *widths.begin() << " to " << *widths.rbegin();
    // The text itself reads as before: the room is space, not characters.
    EXPECT_EQ(bar().rfind("C 0%  M ", 0), 0u) << bar();
}

TEST_F(MetricsItemTest, AnItemMadeAnewOrReadTooSoonShowsTheLastReadingsAtItsWidth) {
    // A rebuild of the bar makes the item anew, and its first drawing comes
    // a moment after the baselines; another reader of the load may come just
    // before a tick. Either way the parts keep their last reading.
    item->sync();
    tick(12);
    const std::string full = bar();
    ASSERT_EQ(full, "C 12%  M 63%  \u219385K");
    const double width = item->item()->button()->intrinsicContentSize().width;

    item->teardown();
    item->sync();
    EXPECT_EQ(bar(), full) << "made anew";
    EXPECT_DOUBLE_EQ(item->item()->button()->intrinsicContentSize().width, width);

    load(30);
    Clock::advance(MetricsItem::interval);
    EXPECT_EQ(bar(), "C 30%  M 63%  \u219385K") << "the next tick reads afresh";
    const auto history = item->cpuHistory().size();
    (void)MetricsSampler::cpu(); // another reader, just before the tick
    (void)MetricsSampler::netRates();
    item->render();
    EXPECT_EQ(bar(), "C 30%  M 63%  \u219385K") << "read too soon";
    EXPECT_EQ(item->cpuHistory().size(), history) << "a stand-in is not history";
}

TEST_F(MetricsItemTest, TheHistoryKeepsTheLastTwelveLoadsAsFractionsOldestFirst) {
    item->sync();
    EXPECT_TRUE(item->cpuHistory().empty());
    for (uint32_t p = 1; p <= 13; ++p) tick(p);
    std::vector<double> expected;
    for (int p = 2; p <= 13; ++p) expected.push_back(p / 100.0);
    ASSERT_EQ(item->cpuHistory().size(), 12u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(item->cpuHistory()[i], expected[i]) << i;
    item->teardown();
    EXPECT_EQ(item->cpuHistory().size(), 12u) << "a stop keeps the history";
}

TEST_F(MetricsItemTest, APressOpensTheDropdownWhoseActionsOpenActivityMonitorAndTheSettingsPane) {
    item->sync();
    tick(25);
    tick(30);
    const auto barBefore = bar();
    ASSERT_TRUE(platform::ui::StatusBar::system().press(item->item()->handle()));
    auto& presenter = PanelPresenter::shared();
    ASSERT_TRUE(presenter.isShown());
    auto panel = presenter.popover()->contentView();
    EXPECT_EQ(panel->identifier(), "metrics-panel");
    const auto texts = PanelsSelfTest::probes::texts(*panel);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "LAST 10 SECONDS"), texts.end()) << "two samples";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "63%"), texts.end());
    EXPECT_EQ(bar(), barBefore) << "the press does not redraw the bar";

    std::vector<std::string> panes;
    SettingsBridge::showSettingsPane = [&panes](const std::string& pane) { panes.push_back(pane); };
    item->openPrefs();
    SettingsBridge::showSettingsPane = nullptr;
    item->openPrefs(); // nothing fills the hook yet: nothing happens
    EXPECT_EQ(panes, std::vector<std::string>{"metrics"});

    item->openActivityMonitor();
    const auto front = platform::ws::WindowServer::shared().frontmostApp();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleId.value_or(""), "com.apple.ActivityMonitor");
}

// One reading is "now" everywhere: the bar's, the headline's and the last
// cell of the strip, however busy the processor got since the tick.
TEST_F(MetricsItemTest, TheDropdownShowsTheBarsReadingAsNow) {
    item->sync();
    tick(25);
    tick(33);
    load(90); // the load moved on after the tick: a press samples nothing new
    ASSERT_EQ(bar().rfind("C 33%", 0), 0u) << bar();
    ASSERT_TRUE(platform::ui::StatusBar::system().press(item->item()->handle()));
    auto panel = PanelPresenter::shared().popover()->contentView();
    const auto texts = PanelsSelfTest::probes::texts(*panel);
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t); };
    ASSERT_NE(at("33"), texts.end()) << "the headline is the bar's reading";
    EXPECT_EQ(at("90"), texts.end());
    const auto now = at("now");
    ASSERT_NE(now, texts.end());
    EXPECT_EQ(*std::next(now), "33%") << "the strip's now is the same reading";
    EXPECT_NE(at("LAST 10 SECONDS"), texts.end()) << "two five-second samples";
}

// An open dropdown follows each tick as the bar does; once closed, nothing is built.
TEST_F(MetricsItemTest, AnOpenDropdownFollowsEachTick) {
    item->sync();
    tick(25);
    tick(33);
    ASSERT_TRUE(platform::ui::StatusBar::system().press(item->item()->handle()));
    auto& presenter = PanelPresenter::shared();
    auto panel = presenter.popover()->contentView();
    const auto textsNow = [&] { return PanelsSelfTest::probes::texts(*panel); };
    ASSERT_EQ(textsNow().front(), "33");
    const double opened = panel->frame().size.height;
    for (uint32_t percent : {18u, 100u, 7u, 64u}) {
        tick(percent);
        ASSERT_EQ(bar().rfind("C " + std::to_string(percent) + "%", 0), 0u) << bar();
        const auto texts = textsNow();
        EXPECT_EQ(texts.front(), std::to_string(percent)) << "the headline is the bar's new reading";
        const auto now = std::find(texts.begin(), texts.end(), "now");
        ASSERT_NE(now, texts.end());
        EXPECT_EQ(*std::next(now), std::to_string(percent) + "%");
    }
    auto last = textsNow();
    EXPECT_NE(std::find(last.begin(), last.end(), "LAST 25 SECONDS"), last.end());
    EXPECT_NE(std::find(last.begin(), last.end(), "85K"), last.end()) << "the tick's download rate";
    ASSERT_TRUE(platform::network::setRate("en0", 2'000'000, 4'000));
    tick(64);
    tick(64);
    const std::string down = MetricsSampler::fmtRate(2'000'000);
    ASSERT_NE(bar().find("\u2193" + down), std::string::npos) << bar();
    last = textsNow();
    EXPECT_NE(std::find(last.begin(), last.end(), down), last.end()) << "the Down row follows the bar's rate";
    EXPECT_DOUBLE_EQ(panel->frame().size.height, opened) << "the strip was already there: the same height";
    presenter.popover()->close();
    tick(50);
    EXPECT_EQ(textsNow().front(), "64") << "a closed dropdown is left as it was";
}

TEST_F(MetricsItemTest, ThePreviewHookAnswersTheBarTextOrNothing) {
    EXPECT_EQ(SettingsBridge::previewMetrics(), "") << "nothing wired";
    std::weak_ptr<MetricsItem> weak = item;
    SettingsBridge::previewMetrics = [weak] {
        auto self = weak.lock();
        return self ? self->previewText() : std::string();
    };
    item->sync();
    tick(12);
    EXPECT_EQ(SettingsBridge::previewMetrics(), "C 12%  M 63%  \u219385K");
    item.reset();
    EXPECT_EQ(SettingsBridge::previewMetrics(), "");
    SettingsBridge::previewMetrics = SettingsBridge::noPreview;
}

} // namespace
