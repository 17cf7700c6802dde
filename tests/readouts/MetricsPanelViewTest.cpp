// The metrics dropdown built from fixed readings: the headline, the strip of
// recent samples, the meters, the network rows and the footer's actions.
#include "MetricsTestSupport.hpp"

#include <algorithm>

#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/readouts/MetricsPanelView.hpp"

using namespace orv;

namespace {

std::vector<std::string> textsOf(const MetricsReading& r) {
    MetricsPanelView view(r);
    return PanelsSelfTest::probes::texts(view);
}

bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

using MetricsPanel = metricstest::MetricsTest;

TEST_F(MetricsPanel, TheEmptyReadingShowsDashesAndEverySectionButTheStrip) {
    const auto texts = textsOf(MetricsReading{});
    const std::vector<std::string> expected = {
        "\u2013", "%", "Processor in use right now",
        "USING THE MOST", "Processor", "\u2013", "Memory", "\u2013", "Disk", "\u2013",
        "NETWORK", "\u2193", "\u2013", "Down", "\u2191", "\u2013", "Up",
        "Open Activity Monitor"};
    EXPECT_EQ(texts, expected);
}

TEST_F(MetricsPanel, PercentsRoundToWholeNumbersAndRatesPrintAsTheBarDoes) {
    EXPECT_EQ(MetricsPanelView::percentText(0.125), "12%") << "a half rounds to even, as the bar's %.0f does";
    MetricsReading r;
    r.cpu = 0.127;
    r.memory = 0.004;
    r.disk = 0.995;
    r.down = 1600;
    r.up = 2'500'000;
    const auto texts = textsOf(r);
    EXPECT_EQ(texts.front(), "13") << "the hero";
    const std::vector<std::string> meters(texts.begin() + 4, texts.begin() + 10);
    EXPECT_EQ(meters, (std::vector<std::string>{"Processor", "13%", "Memory", "0%", "Disk", "100%"}));
    EXPECT_TRUE(has(texts, "2K"));
    EXPECT_TRUE(has(texts, "2.5M"));
}

TEST_F(MetricsPanel, TheStripShowsTheNewestFiveSamplesOnceThereAreTwo) {
    struct Case {
        size_t samples;
        std::string title; // what the cells span, five seconds each
        std::vector<std::string> cells; // top and middle lines, oldest first
    } cases[] = {
        {1, "", {}},
        {2, "LAST 10 SECONDS", {"", "1%", "now", "2%"}},
        {12, "LAST 25 SECONDS", {"", "8%", "", "9%", "", "10%", "", "11%", "now", "12%"}},
    };
    for (const auto& c : cases) {
        MetricsReading r;
        for (size_t i = 1; i <= c.samples; ++i) r.cpuHistory.push_back(double(i) / 100);
        const auto texts = textsOf(r);
        const auto header = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("LAST ", 0) == 0; });
        if (c.cells.empty()) {
            EXPECT_EQ(header, texts.end()) << c.samples;
            continue;
        }
        ASSERT_NE(header, texts.end()) << c.samples;
        EXPECT_EQ(*header, c.title) << "never a minute it does not show";
        ASSERT_NE(header, texts.end()) << c.samples;
        std::vector<std::string> cells;
        for (auto it = header + 1; it != texts.end() && *it != "USING THE MOST"; it += 3) {
            cells.push_back(*it);
            cells.push_back(*(it + 1));
            EXPECT_EQ(*(it + 2), "") << "the bottom line stays empty";
        }
        EXPECT_EQ(cells, c.cells) << c.samples;
    }
}

TEST_F(MetricsPanel, TheFooterSendsEachActionToItsTarget) {
    auto target = std::make_shared<std::vector<std::string>>();
    auto record = [](const char* what) {
        return [what](const std::shared_ptr<void>& t, platform::ui::View&) {
            static_cast<std::vector<std::string>*>(t.get())->push_back(what);
        };
    };
    MetricsPanelView view(MetricsReading{}, Panel::width, target, record("settings"), record("activity"));
    EXPECT_DOUBLE_EQ(view.frame().size.width, Panel::width);
    std::vector<platform::ui::Button*> buttons;
    std::function<void(platform::ui::View&)> walk = [&](platform::ui::View& v) {
        if (auto* b = dynamic_cast<platform::ui::Button*>(&v)) buttons.push_back(b);
        for (const auto& s : v.subviews()) walk(*s);
    };
    walk(view);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->title(), "Open Activity Monitor");
    EXPECT_EQ(buttons[1]->toolTip(), "Metrics Settings\u2026") << "the gear";
    for (auto* b : buttons) b->performClick();
    EXPECT_EQ(*target, (std::vector<std::string>{"activity", "settings"}));
}

} // namespace
