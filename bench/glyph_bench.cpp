// Item photographs: one refresh of a bar of 60 items (window pass, band pass
// and storing; target under 60 ms of the app's own time), storing 60
// photographs alone, and a refreshIfStale that finds nothing stale (target
// under 100 us). The refresh's main_cpu_ms counter is the main thread's CPU
// time per refresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <thread>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace {

using platform::ws::WindowServer;

// The calling thread's CPU time.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void scratchMac() {
    static bool done = [] {
        benchScratchMac("glyph");
        orv::fixProcessValues();
        return true;
    }();
    (void)done;
}

void crowd() {
    benchCrowdBar("glyph", 60, [](int k) {
        platform::ws::ItemSpec item;
        item.content = 16;
        item.description = "Bench item " + std::to_string(k);
        item.art.kind = platform::ws::Art::Kind::Glyph;
        item.art.value = "wifi";
        return item;
    });
}

// state.range(0): whether the archive is written (the app's first refresh).
void BM_GlyphRefreshSixtyItems(benchmark::State& state) {
    scratchMac();
    crowd();
    orv::GlyphArchive::claimLiveFolder(state.range(0) != 0);
    const auto items = orv::Census::menuBarItems();
    double mainCpuMs = 0;
    for (auto _ : state) {
        const double cpuBefore = threadCpuMs();
        orv::GlyphStore store;
        bool done = false;
        store.refresh(items, false, [&] { done = true; });
        // The captures run on real threads: on the virtual clock a turn of
        // the loop returns at once, so the wait sleeps between turns instead
        // of spinning on the main thread's CPU.
        while (!done) {
            platform::MainLoop::runFor(0.001);
            if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        mainCpuMs += threadCpuMs() - cpuBefore;
        state.counters["stored"] = double(store.count());
    }
    state.counters["items"] = double(items.size());
    state.counters["main_cpu_ms"] = mainCpuMs / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_GlyphRefreshSixtyItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GlyphStoreSixty(benchmark::State& state) {
    scratchMac();
    orv::GlyphArchive::claimLiveFolder(false);
    auto b = platform::Bitmap::make({20, 22});
    {
        platform::Context ctx(*b);
        ctx.setFillColor(platform::Color::black());
        ctx.fillRect({4, 4, 12, 14});
    }
    const auto image = platform::Image::fromBitmap(*b);
    for (auto _ : state) {
        orv::GlyphStore store;
        store.archiveLoaded = true;
        for (int i = 0; i < 60; ++i)
            store.store(orv::GlyphStore::glyphKey("com.bench\x01" + std::to_string(i), i * 30.0),
                        "com.bench\x01" + std::to_string(i), i * 30.0, image);
        benchmark::DoNotOptimize(store.count());
    }
}
BENCHMARK(BM_GlyphStoreSixty)->Unit(benchmark::kMillisecond);

void BM_RefreshIfStaleNothingStale(benchmark::State& state) {
    scratchMac();
    platform::Defaults::standard().set(orv::GlyphCapture::validatedKey, platform::Value(true));
    orv::GlyphStore store;
    store.lastRefresh = platform::Clock::wall();
    for (auto _ : state) store.refreshIfStale(std::nullopt, false, true);
    benchmark::DoNotOptimize(store.refreshing);
}
BENCHMARK(BM_RefreshIfStaleNothingStale)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
