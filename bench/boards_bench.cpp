// The board: the model from a 60-item census with photographs, laying out
// and drawing a zone of 40 tiles (one frame), the Command-drag listener's
// cost per event and the Row 1 panel's opening.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchSupport.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/boards/ZoneView.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"

using namespace orv;

namespace {

std::vector<BarItem> gCensus;

platform::Image photo(double width) {
    return *platform::Image::withHandler({width, 18}, false, [](platform::Context& ctx, const platform::Rect& r) {
        ctx.setFillColor(platform::Color::srgb(0.2, 0.4, 0.8));
        ctx.fill(platform::Path::roundedRect(r.insetBy(1, 2), 4));
        return true;
    });
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    benchScratchMac("boards");
    SUPPORT_DIR = platform::fs::tempDir() + "orv-boards-bench-support";
    platform::fs::makeDirs(SUPPORT_DIR, 0700);
    benchCrowdBar("boards", 60, [](int k) {
        platform::ws::ItemSpec s;
        s.description = k == 0 ? "Bench main" : "Bench extra";
        s.content = 22;
        return s;
    });
    gCensus = Census::menuBarItems();
    GlyphSetting::override = true;
    for (const auto& item : gCensus) {
        const std::string id = GlyphStore::identity(item);
        GlyphStore::shared().store(GlyphStore::glyphKey(item), id, item.frame.minX(), photo(item.frame.width()));
    }
}

// What a board derives from one census: tiles, captions, strips, pending
// instructions, arrivals and the photograph count.
void BM_ModelFromCensus(benchmark::State& state) {
    setUp();
    IconPlan plan;
    plan.hide = {IconPlan::catchAllId};
    for (auto _ : state) {
        const auto placed = BucketModel::placed(gCensus);
        const auto anchors = BucketModel::zoneAnchors(placed);
        const auto tiles = BucketModel::build(placed, plan, anchors.dividerX, anchors.alwaysX, false, {"com.bench.boards3"});
        const auto captions = BucketModel::captions(tiles);
        const auto strips = BucketModel::stripRoute(tiles);
        const auto pending = BucketModel::pendingInstructions(tiles);
        const auto arrivals = BucketModel::arrivals(tiles);
        const auto missing = BucketModel::unphotographed(tiles, [](const BucketTile& t) {
            return GlyphStore::shared().glyph(BucketModel::identity(t.item), t.item.x).has_value();
        });
        benchmark::DoNotOptimize(captions.size() + strips.off.size() + pending.size() + arrivals.size() + missing.size());
    }
    state.counters["items"] = double(gCensus.size());
}
BENCHMARK(BM_ModelFromCensus)->Unit(benchmark::kMicrosecond);

// The parts: placing and building the tiles, and one photograph lookup per tile.
void BM_PlaceAndBuild(benchmark::State& state) {
    setUp();
    IconPlan plan;
    plan.hide = {IconPlan::catchAllId};
    for (auto _ : state) {
        const auto placed = BucketModel::placed(gCensus);
        benchmark::DoNotOptimize(BucketModel::build(placed, plan, std::nullopt, std::nullopt));
    }
}
BENCHMARK(BM_PlaceAndBuild)->Unit(benchmark::kMicrosecond);

void BM_PhotographLookups(benchmark::State& state) {
    setUp();
    const auto tiles = BucketModel::build(BucketModel::placed(gCensus), {}, std::nullopt, std::nullopt);
    for (auto _ : state)
        for (const auto& t : tiles)
            benchmark::DoNotOptimize(GlyphStore::shared().glyph(BucketModel::identity(t.item), t.item.x));
}
BENCHMARK(BM_PhotographLookups)->Unit(benchmark::kMicrosecond);

// A zone of 40 tiles built, laid out and drawn into a bitmap.
void BM_ZoneOf40Tiles(benchmark::State& state) {
    setUp();
    const auto tiles = BucketModel::build(BucketModel::placed(gCensus), {}, std::nullopt, std::nullopt);
    for (auto _ : state) {
        auto zone = std::make_shared<ZoneView>(PlanSide::keep, std::weak_ptr<TileHost>());
        zone->drawsTray = true;
        double x = 8, y = 4;
        for (size_t i = 0; i < 40 && i < tiles.size(); ++i) {
            auto view = std::make_shared<TileView>(tiles[i], std::weak_ptr<TileHost>());
            if (x + view->frame().width() > 640) {
                x = 8;
                y += 34;
            }
            view->setFrameOrigin({x, y});
            zone->addSubview(view);
            zone->tileFrames.push_back(view->frame());
            x += view->frame().width() + 4;
        }
        zone->setFrame({0, 0, 660, y + 38});
        auto bitmap = zone->renderBitmap(2);
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_ZoneOf40Tiles)->Unit(benchmark::kMillisecond);

// The Command-drag listener's main-thread cost of one event: a plain press
// and release anywhere (what almost every event is), a Command-press and
// release in the bar that is no click (held too long is not measured: the
// same path), and a drag without Command.
void BM_ListenerEvent(benchmark::State& state) {
    setUp();
    using platform::ws::EventType;
    auto& drag = RowDrag::shared();
    const platform::Point inBar{1000, 12}, below{1000, 400};
    const uint64_t command = platform::events::kFlagCommand;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            drag.handle(EventType::LeftMouseDown, below, 0);
            drag.handle(EventType::LeftMouseUp, below, 0);
            break;
        case 1:
            drag.handle(EventType::LeftMouseDown, inBar, command);
            drag.handle(EventType::LeftMouseUp, {inBar.x + 20, inBar.y}, command);
            break;
        default: drag.handle(EventType::LeftMouseDragged, below, 0); break;
        }
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) == 2 ? 1 : 2));
}
BENCHMARK(BM_ListenerEvent)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

// Opening the Row 1 panel with 20 hidden items to its first drawn frame:
// from the cached board snapshot, as a reveal gesture opens it (target
// under 30 ms).
void BM_RowPanelOpen(benchmark::State& state) {
    setUp();
    auto items = gCensus;
    for (size_t k = 0; k < items.size() && k < 20; ++k) items[k].frame.origin.x = -4000 - double(k) * 30;
    (void)BucketModel::snapshot(items);
    const auto screen = platform::ui::Screen::main();
    auto& row = SecondRowController::shared();
    for (auto _ : state) {
        row.show(*screen, false);
        auto frame = row.panel()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
        state.PauseTiming();
        row.hide();
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(row.tiles().size());
}
BENCHMARK(BM_RowPanelOpen)->Unit(benchmark::kMillisecond);

// The process's resident memory in kilobytes.
double residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
    return 0;
}

// 2,000 openings and closings of the Row 1 panel, each drawn: resident
// memory after the first 200 and after all of them (target: within 10 %).
void BM_RowPanelCyclesMemory(benchmark::State& state) {
    setUp();
    auto items = gCensus;
    for (size_t k = 0; k < items.size() && k < 20; ++k) items[k].frame.origin.x = -4000 - double(k) * 30;
    (void)BucketModel::snapshot(items);
    const auto screen = platform::ui::Screen::main();
    auto& row = SecondRowController::shared();
    double early = 0, late = 0;
    for (auto _ : state) {
        for (int i = 1; i <= 2000; ++i) {
            row.show(*screen, false);
            benchmark::DoNotOptimize(row.panel()->renderBitmap(2)->pixelWidth());
            row.hide();
            platform::MainLoop::runFor(0);
            if (i == 200) early = residentKb();
        }
        late = residentKb();
    }
    state.counters["rss_mb_after_200"] = early / 1024;
    state.counters["rss_mb_after_2000"] = late / 1024;
    state.counters["growth_percent"] = early > 0 ? (late - early) / early * 100 : -1;
}
BENCHMARK(BM_RowPanelCyclesMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
