// The item panes of the Settings window, each from a sidebar click to its
// first frame: Clock with its preview, chips and calendar card (under 40 ms),
// Combined (under 25 ms), Battery with its cards and design gallery (under
// 60 ms), Weather with ten places and its gallery (under 50 ms). One tick of
// the clock's dropdown preview, a full rebuild with six world clocks and a
// month (under 5 ms); one refresh of the combined bar preview with a reading
// (under 1 ms); a preview-ticker tick over three strips whose texts changed
// (under 1 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/settings/panes/ClockDropdownPreview.hpp"
#include "Orvelline/settings/panes/CombinedPreview.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace {

using Controller = orv::SettingsWindowController;
using Pane = Controller::Pane;

void setUp(const std::string& tag) {
    static bool once = [&] {
        benchScratchMac(tag);
        orv::OrvellineDefaults::registerAtlas();
        // The hooks apply a change to the running items: not the window's cost.
        orv::SettingsBridge::syncMetrics = [] {};
        orv::SettingsBridge::syncClock = [] {};
        const auto& cities = orv::WorldClockCatalog::all();
        orv::WorldClocks::save(std::vector<orv::WorldClock>(cities.begin(), cities.begin() + 6));
        for (int i = 0; i < 10; ++i)
            orv::WeatherLocations::add(orv::WeatherPlace::make("Place " + std::to_string(i), "Oregon", 44.0 + i * 0.1,
                                                               -123.0 - i * 0.1, std::string("America/Los_Angeles")));
        orv::WeatherReading reading;
        reading.tempF = 61;
        reading.shortForecast = "Partly Cloudy";
        reading.fetchedAt = 1797480000;
        orv::WeatherMirror::publish(reading);
        return true;
    }();
    (void)once;
}

int rowOf(Pane pane) {
    const auto& all = Controller::allPanes();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == pane) return int(i);
    return 0;
}

// range(0): the pane, as its place in the sidebar.
void BM_PaneFirstFrame(benchmark::State& state) {
    setUp("settings-panes");
    auto& c = Controller::shared();
    c.show(Pane::general);
    const int row = int(state.range(0));
    const int away = rowOf(Pane::general);
    for (auto _ : state) {
        state.PauseTiming();
        c.sidebar->selectRow(away);
        platform::MainLoop::runFor(0); // the replaced pane's views go
        state.ResumeTiming();
        c.sidebar->selectRow(row);
        benchmark::DoNotOptimize(c.window->renderBitmap()->pixelWidth());
    }
    c.resetForTests();
}
BENCHMARK(BM_PaneFirstFrame)
    ->ArgName("pane")
    ->Arg(rowOf(Pane::clock))
    ->Arg(rowOf(Pane::combined))
    ->Arg(rowOf(Pane::battery))
    ->Arg(rowOf(Pane::weather))
    ->Unit(benchmark::kMillisecond);

void BM_ClockDropdownPreviewRebuild(benchmark::State& state) {
    setUp("settings-panes");
    auto preview = orv::ClockDropdownPreview::make({0, 0, orv::ClockDropdownPreview::width, 400});
    for (auto _ : state) preview->build();
}
BENCHMARK(BM_ClockDropdownPreviewRebuild)->Unit(benchmark::kMillisecond);

void BM_CombinedBarPreviewRefresh(benchmark::State& state) {
    setUp("settings-panes");
    orv::CombinedBarPreview preview({0, 0, 300, orv::CombinedBarPreview::totalHeight});
    for (auto _ : state) {
        preview.refresh();
        benchmark::DoNotOptimize(preview.text);
    }
}
BENCHMARK(BM_CombinedBarPreviewRefresh)->Unit(benchmark::kMicrosecond);

void BM_PreviewTickChangedTexts(benchmark::State& state) {
    setUp("settings-panes");
    auto& c = Controller::shared();
    c.show(Pane::general);
    auto turn = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i) {
        auto strip = platform::ui::TextField::label("12% · 3.1 GB · 41°");
        c.container->subviews().front()->addSubview(strip);
        c.previewSources.emplace_back(strip, [turn] { return std::to_string(*turn) + "% · 3.1 GB · 41°"; });
    }
    for (auto _ : state) {
        ++*turn;
        c.tickPreviews();
    }
    c.resetForTests();
}
BENCHMARK(BM_PreviewTickChangedTexts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
