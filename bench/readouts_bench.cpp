// Readouts: one 5 s render tick of the metrics item with the default design
// and an unchanged text, so the bar is not touched (target under 100 µs of
// the main thread); the metrics dropdown with a 12-sample history built and
// drawn to its first frame (target under 8 ms, the 12-row panel's); the
// galleries' order of both modules with every text measured afresh (target
// under 1 ms); the Mac's name drawn once in each style, as every battery-item
// render does (target under 0.5 ms each); the device overview pane built
// and drawn to its first frame (target under 20 ms); the combined item's bar
// line with a reading (the battery read, the clock format rendered with its
// glyph; target under 0.5 ms, once a minute); the combined dropdown of the
// sample with its switches built and drawn to its first frame (target under
// 15 ms); a press on the combined item to its dropdown's first frame (target
// under 16 ms); the renderer's five designs and the no-weather view built
// and drawn into bitmaps (target under 100 ms in all); the battery composer
// sheet after one edit (stored, applied, rebuilt with four rows of six chips)
// to its first drawn frame (target under 16 ms, one frame); a readout
// gallery of the five metrics presets and the design gallery of the nine
// battery designs built and drawn at 520 points (target under 10 ms each);
// the readout composer after one edit (stored, synced, rebuilt, focused:
// target under 10 ms).
#include <benchmark/benchmark.h>

#include "BenchSupport.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/readouts/MetricsItem.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/readouts/CombinedPanelVariants.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "platform/ui/StatusBar.hpp"
#include "Orvelline/readouts/ComposerSheet.hpp"
#include "Orvelline/readouts/DesignGallery.hpp"
#include "Orvelline/readouts/DeviceOverviewView.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "Orvelline/readouts/MetricsPanelView.hpp"
#include "Orvelline/readouts/ReadoutComposer.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/wifi/Network.hpp"

using namespace orv;

namespace {

void BM_MetricsTickUnchanged(benchmark::State& state) {
    benchScratchMac("readouts");
    platform::Defaults::standard().set(MetricsItem::enabledKey, platform::Value(true));
    (void)platform::network::setRate("en0", 85'000, 4'000);
    // A steady machine: 12 % busy every tick, memory and disk fixed.
    platform::sampler::testing::Script script;
    script.ticks = std::vector<uint32_t>{0, 0, 0, 0};
    script.vm = platform::sampler::VmStatistics{600, 20, 10, 4096, 4096 * 1000};
    script.volume = platform::sampler::VolumeBlocks{1000, 290, 4096};
    auto steady = [&script] {
        (*script.ticks)[0] += 12;
        (*script.ticks)[2] += 88;
        platform::sampler::testing::setScript(script);
    };
    auto item = MetricsItem::make();
    item->sync();
    steady();
    platform::Clock::advance(MetricsItem::interval); // the first full text
    for (auto _ : state) {
        state.PauseTiming();
        steady();
        state.ResumeTiming();
        platform::Clock::advance(MetricsItem::interval); // one tick: samples, walks the design, draws nothing
    }
    benchmark::DoNotOptimize(item->lastRendered());
    item->teardown();
    platform::sampler::testing::setScript(std::nullopt);
}
BENCHMARK(BM_MetricsTickUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MetricsPanelFirstFrame(benchmark::State& state) {
    platform::MainLoop::adoptCurrentThread();
    MetricsReading reading;
    reading.cpu = 0.42;
    reading.memory = 0.63;
    reading.disk = 0.71;
    reading.down = 85'000;
    reading.up = 4'000;
    for (int i = 0; i < 12; ++i) reading.cpuHistory.push_back(0.1 + 0.05 * i);
    for (auto _ : state) {
        MetricsPanelView view(reading);
        auto frame = view.renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_MetricsPanelFirstFrame)->Unit(benchmark::kMillisecond);

void BM_GalleriesByWidthMeasuredAfresh(benchmark::State& state) {
    platform::MainLoop::adoptCurrentThread();
    for (auto _ : state) {
        platform::text::forgetMeasurements();
        for (const auto& m : Readouts::all()) benchmark::DoNotOptimize(m.presetsByWidth());
    }
}
BENCHMARK(BM_GalleriesByWidthMeasuredAfresh)->Unit(benchmark::kMicrosecond);

void BM_MacNameImageDrawn(benchmark::State& state) {
    platform::MainLoop::adoptCurrentThread();
    const auto style = state.range(0) == 0 ? MacNameLook::Style::stacked : MacNameLook::Style::line;
    const auto target = platform::Bitmap::make({160, 22});
    for (auto _ : state) {
        const auto image = MacNameLook::image("Kelvaro\u2019s Mac Studio", style, true, 0, false);
        platform::Context ctx(*target);
        ctx.drawImage(image, {{0, 0}, image.size()});
        benchmark::DoNotOptimize(image.size().width);
    }
}
BENCHMARK(BM_MacNameImageDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DeviceOverviewFirstFrame(benchmark::State& state) {
    benchScratchMac("readouts");
    DeviceFacts facts;
    facts.memoryTotal = uint64_t(32) << 30;
    facts.memoryUsed = uint64_t(12) << 30;
    facts.storageTotal = 1'000'000'000'000;
    facts.storageFree = 400'000'000'000;
    facts.cores = "10 (4 + 6)";
    facts.macOS = "macOS 26.1 (25B78)";
    facts.uptime = 273600;
    facts.network = "Wi-Fi";
    facts.address = "192.168.1.20";
    for (auto _ : state) {
        DeviceOverviewView pane(300, facts, true, "Kelvaro\u2019s Mac Studio");
        auto frame = pane.renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_DeviceOverviewFirstFrame)->Unit(benchmark::kMillisecond);

void BM_CombinedBarText(benchmark::State& state) {
    benchScratchMac("readouts");
    WeatherReading reading;
    reading.tempF = 72;
    reading.shortForecast = "Sunny";
    const auto cal = platform::intl::Calendar::current();
    for (auto _ : state) {
        auto line = CombinedItem::barText(reading, cal, CombinedStyle::load(), CombinedSections::load());
        benchmark::DoNotOptimize(line.length());
    }
}
BENCHMARK(BM_CombinedBarText)->Unit(benchmark::kMicrosecond);

void BM_CombinedPanelFirstFrame(benchmark::State& state) {
    benchScratchMac("readouts");
    const CombinedPanelFixture sample;
    const CombinedPanelVariants::Chrome chrome{[] {}, [] {}, [](platform::ui::Button&) {}};
    for (auto _ : state) {
        auto panel = CombinedPanelVariants::stageCards(sample, chrome);
        auto frame = panel->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_CombinedPanelFirstFrame)->Unit(benchmark::kMillisecond);

void BM_CombinedPressToFirstFrame(benchmark::State& state) {
    benchScratchMac("readouts");
    platform::Defaults::standard().set(CombinedSwitch::key, platform::Value(true));
    auto item = CombinedItem::make();
    item->sync();
    for (auto _ : state) {
        PanelPresenter::shared().resetForTests();
        item->clicked();
        auto frame = PanelPresenter::shared().popover()->contentView()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
    PanelPresenter::shared().resetForTests();
    item->teardown();
    platform::Defaults::standard().remove(CombinedSwitch::key);
}
BENCHMARK(BM_CombinedPressToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_CombinedDesignsDrawn(benchmark::State& state) {
    benchScratchMac("readouts");
    const CombinedPanelFixture sample;
    CombinedPanelFixture noWeather;
    noWeather.hasWeather = false;
    for (auto _ : state) {
        for (const auto& v : CombinedPanelVariants::all()) {
            auto frame = v.build(sample)->renderBitmap();
            benchmark::DoNotOptimize(frame->pixelWidth());
        }
        auto frame = CombinedPanelVariants::stageCards(noWeather)->renderBitmap();
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_CombinedDesignsDrawn)->Unit(benchmark::kMillisecond);

void BM_ComposerSheetEditToFirstFrame(benchmark::State& state) {
    benchScratchMac("readouts");
    using E = BarElement;
    const BarElements six{E::icon, E::percent, E::timeRemaining, E::pauseMark, E::label, E::spacer};
    (void)CompositionStore::setBattery(ItemComposition::eachState(six, six, six, six));
    ComposerSheet sheet;
    (void)sheet.initialResponderForSelfTest();
    for (auto _ : state) {
        sheet.move(PowerState::charging, 0, 1);
        auto frame = sheet.window()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
    CompositionStore::clear(CompositionStore::batteryKey);
}
BENCHMARK(BM_ComposerSheetEditToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_GalleryFirstFrame(benchmark::State& state) {
    benchScratchMac("readouts");
    const bool battery = state.range(0) == 0;
    for (auto _ : state) {
        std::shared_ptr<platform::ui::View> gallery;
        if (battery) gallery = std::make_shared<DesignGallery>(520, CompositionStore::battery(), nullptr);
        else gallery = std::make_shared<ReadoutGallery>(Readouts::metrics(), 520, nullptr);
        auto frame = gallery->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_GalleryFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadoutComposerEdit(benchmark::State& state) {
    benchScratchMac("readouts");
    ReadoutStore::set(Readouts::metrics(), {"cpu", "memory", "netdown"});
    ReadoutComposer composer;
    composer.show(Readouts::metrics(), nullptr, {});
    for (auto _ : state) {
        // Each reset is one edit: stored, synced, counted and rebuilt.
        composer.resetToDefault();
        benchmark::DoNotOptimize(composer.ids().size());
    }
    ReadoutStore::clear(Readouts::metrics());
}
BENCHMARK(BM_ReadoutComposerEdit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
