// The Settings window's costs as a person meets them: the first open (the
// window built, the General pane built and its first frame drawn; target
// under 80 ms), a sidebar click to the new pane's first frame (General,
// Arrangement; under 40 ms), a General switch flipped to the re-rendered
// pane's first frame with its hook left out (under 30 ms), and one tick of
// the preview ticker over three strips whose text did not change (under
// 0.1 ms).
#include <benchmark/benchmark.h>

#include <functional>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace {

using Controller = orv::SettingsWindowController;

void firstFrame(Controller& c) {
    auto frame = c.window->renderBitmap();
    benchmark::DoNotOptimize(frame->pixelWidth());
}

orv::BoundSwitch* boundSwitch(platform::ui::View& root, const std::string& key) {
    for (const auto& sub : root.subviews()) {
        if (auto* s = dynamic_cast<orv::BoundSwitch*>(sub.get()); s && s->key == key) return s;
        if (auto* s = boundSwitch(*sub, key)) return s;
    }
    return nullptr;
}

void setUp(const std::string& tag) {
    benchScratchMac(tag);
    orv::OrvellineDefaults::registerAtlas();
    // The hooks apply a switch to the running items: not the window's cost.
    orv::SettingsBridge::syncMetrics = [] {};
}

void BM_SettingsFirstShow(benchmark::State& state) {
    setUp("settings-first-show");
    auto& c = Controller::shared();
    c.show(Controller::Pane::general); // the process's own first use: fonts, the simulated Mac's state
    for (auto _ : state) {
        state.PauseTiming();
        c.resetForTests();
        platform::text::forgetMeasurements();
        state.ResumeTiming();
        c.show(Controller::Pane::general);
        firstFrame(c);
    }
    c.resetForTests();
}
BENCHMARK(BM_SettingsFirstShow)->Unit(benchmark::kMillisecond);

// range(0): the sidebar row clicked (0 General, 2 Arrangement).
void BM_SettingsSidebarClick(benchmark::State& state) {
    setUp("settings-sidebar");
    auto& c = Controller::shared();
    c.show(Controller::Pane::general);
    const int row = int(state.range(0));
    const int away = row == 0 ? 2 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.sidebar->selectRow(away);
        platform::MainLoop::runFor(0);
        state.ResumeTiming();
        c.sidebar->selectRow(row);
        firstFrame(c);
    }
    c.resetForTests();
}
BENCHMARK(BM_SettingsSidebarClick)->ArgName("row")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SettingsSwitchFlip(benchmark::State& state) {
    setUp("settings-switch");
    auto& c = Controller::shared();
    c.show(Controller::Pane::general);
    for (auto _ : state) {
        state.PauseTiming();
        platform::MainLoop::runFor(0); // the replaced pane's views go
        state.ResumeTiming();
        auto* sw = boundSwitch(*c.container, "metricsEnabled");
        if (!sw) {
            state.SkipWithError("no Metrics switch on the General pane");
            break;
        }
        sw->performClick(); // as a person's click: the state flips, then the switch's action
        firstFrame(c);
    }
    c.resetForTests();
}
BENCHMARK(BM_SettingsSwitchFlip)->Unit(benchmark::kMillisecond);

void BM_SettingsPreviewTick(benchmark::State& state) {
    setUp("settings-ticker");
    auto& c = Controller::shared();
    c.show(Controller::Pane::general);
    for (int i = 0; i < 3; ++i) {
        auto strip = platform::ui::TextField::label("12% · 3.1 GB · 41°");
        c.container->subviews().front()->addSubview(strip);
        c.previewSources.emplace_back(strip, [] { return std::string("12% · 3.1 GB · 41°"); });
    }
    for (auto _ : state) c.tickPreviews();
    c.resetForTests();
}
BENCHMARK(BM_SettingsPreviewTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
