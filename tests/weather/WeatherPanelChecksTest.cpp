// The weather's checks of the panels self test hold a panel to what a
// person sees: the real panel passes them all, and a panel that cuts the
// day's summary or leaves out daylight fails exactly those lines, which the
// run counts into its exit code.
#include "tests/panels/PanelsTestSupport.hpp"

#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/weather/WeatherPanelChecks.hpp"
#include "Orvelline/weather/WeatherPanelView.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
namespace PST = orv::PanelsSelfTest;

namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

Lines run(const WeatherPanelChecks::PanelMaker& make) {
    Lines lines;
    WeatherPanelChecks::panelWith([&](const std::string& label, bool ok) { lines.emplace_back(label, ok); }, make);
    return lines;
}

std::vector<std::string> failed(const Lines& lines) {
    std::vector<std::string> out;
    for (const auto& [label, ok] : lines)
        if (!ok) out.push_back(label);
    return out;
}

// The real panel with one change to what it is given.
WeatherPanelChecks::PanelMaker broken(std::function<void(std::optional<WeatherReading>&, std::optional<SunTimes::Texts>&)> change) {
    return [change](std::optional<WeatherReading> reading, const std::optional<std::string>& error,
                    std::optional<SunTimes::Texts> sun, const std::string& attribution) {
        change(reading, sun);
        return WeatherPanelChecks::realPanel()(reading, error, sun, attribution);
    };
}

using WeatherPanelChecksTest = paneltest::PanelsTest;

TEST_F(WeatherPanelChecksTest, TheRealPanelPassesAndABrokenOneFailsItsLines) {
    timetest::PinnedDefaults pinned{"America/New_York", "en_US"};
    const Lines real = run(WeatherPanelChecks::realPanel());
    EXPECT_GT(real.size(), 30u);
    EXPECT_TRUE(failed(real).empty()) << failed(real).front();

    const struct Case {
        const char* name;
        std::function<void(std::optional<WeatherReading>&, std::optional<SunTimes::Texts>&)> change;
        std::vector<std::string> fails;
    } cases[] = {
        {"a cut summary",
         [](std::optional<WeatherReading>& r, std::optional<SunTimes::Texts>&) {
             if (r && r->daySummary) r->daySummary = r->daySummary->substr(0, 30) + "\u2026";
         },
         {"the day summary sentence is drawn in full", "negative control: no row in the day section is truncated"}},
        {"no daylight", [](std::optional<WeatherReading>&, std::optional<SunTimes::Texts>& sun) { sun.reset(); },
         {"weather panel: the Daylight section shows both times"}},
    };
    for (const auto& c : cases) EXPECT_EQ(failed(run(broken(c.change))), c.fails) << c.name;

    // Registered in the weather's place, a broken panel fails the run.
    const PST::Group wired = PST::registerGroup(
        "weather", [&](const PST::Check& check) { WeatherPanelChecks::panelWith(check, broken(cases[1].change)); });
    ::testing::internal::CaptureStdout();
    const int code = PST::run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    PST::registerGroup("weather", wired);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("FAIL weather panel: the Daylight section shows both times\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("LEFT OUT weather"), std::string::npos);
}

} // namespace
