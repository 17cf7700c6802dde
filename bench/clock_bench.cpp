// The clock's hot paths: one boundary fire (the guard's check, the lateness
// record, an empty redraw and the re-arm of the wall timer; target under
// 20 µs), the plain text of the default format (the redraw key; target
// under 5 µs), its bar text with the glyph drawn at scale 2 (target under
// 1 ms), one month grid (target under 100 µs), a six-row month grid view
// with week numbers drawn at scale 2 (target under 2 ms) and the events of
// the next 14 days from a calendars file of 500 events (target under 5 ms);
// the clock dropdown with six world clocks, a six-row month and six events
// built and drawn to its first frame (target under 25 ms) and rebuilt after
// a day is picked (target under 15 ms); a clock item render whose redraw key
// did not change (target under 10 µs) and one that did (target under 1 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/ClockItem.hpp"
#include "Orvelline/clock/ClockPanelView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/clock/MonthGrid.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"

using namespace orv;

namespace {

void BM_BoundaryFire(benchmark::State& state) {
    benchScratchMac("clock");
    LaunchPriority::clearForTheRunningApp(false);
    auto ticker = BoundaryTicker::make("clock", [] { return 60.0; }, [] {});
    ticker->arm();
    for (auto _ : state) ticker->tick();
    ticker->stop();
}
BENCHMARK(BM_BoundaryFire)->Unit(benchmark::kMicrosecond);

void BM_PlainText(benchmark::State& state) {
    const platform::intl::Calendar cal("America/New_York", "en_US");
    const ClockFormat fmt = ClockFormat::kelvaroDefault();
    double t = *cal.date(2026, 7, 26, 11, 54);
    for (auto _ : state) {
        auto text = fmt.plainText(t, cal);
        benchmark::DoNotOptimize(text);
        t += 60;
    }
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMicrosecond);

void BM_BarTextDrawn(benchmark::State& state) {
    const platform::intl::Calendar cal("America/New_York", "en_US");
    const ClockFormat fmt = ClockFormat::kelvaroDefault();
    const double t = *cal.date(2026, 7, 26, 11, 54);
    for (auto _ : state) {
        const auto bar = fmt.attributedText(t, cal);
        auto bitmap = platform::Bitmap::make({160, 24}, 2);
        platform::Context ctx(*bitmap);
        ctx.drawText(bar, platform::Point{4, 18});
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_BarTextDrawn)->Unit(benchmark::kMicrosecond);

void BM_MonthGridBuild(benchmark::State& state) {
    int month = 0;
    for (auto _ : state) {
        auto grid = MonthGrid::build(2026, 1 + month++ % 12, 2);
        benchmark::DoNotOptimize(grid);
    }
}
BENCHMARK(BM_MonthGridBuild)->Unit(benchmark::kMicrosecond);

void BM_MonthGridViewDrawn(benchmark::State& state) {
    MonthGridView view(MonthGrid::build(2026, 8, 1), true, 1);
    view.todayOverride = MonthGridView::Day{2026, 8, 9};
    view.selectedDay = 20;
    for (auto _ : state) {
        auto bitmap = view.renderBitmap(2);
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_MonthGridViewDrawn)->Unit(benchmark::kMicrosecond);

void BM_EventsNext14(benchmark::State& state) {
    benchScratchMac("calendar");
    platform::privacy::setIdentityForTests("com.zentrova.orvelline");
    (void)platform::privacy::grant(platform::privacy::Service::Calendars, "com.zentrova.orvelline");
    const double now = platform::Clock::wall();
    platform::calendar::Contents contents = platform::calendar::contents();
    contents.events.clear();
    for (int i = 0; i < 500; ++i) {
        platform::calendar::Event e;
        e.identifier = "event-" + std::to_string(i + 1);
        e.calendar = contents.calendars[size_t(i) % contents.calendars.size()].identifier;
        e.title = "Meeting " + std::to_string(i);
        e.start = now + (i - 100) * 3 * 3600.0;
        e.end = *e.start + 1800;
        contents.events.push_back(std::move(e));
    }
    (void)platform::calendar::setContents(contents);
    for (auto _ : state) {
        auto events = CalendarStore::shared().events(EventWindow::next14, now);
        benchmark::DoNotOptimize(events);
    }
    platform::privacy::setIdentityForTests(std::nullopt);
}
BENCHMARK(BM_EventsNext14)->Unit(benchmark::kMicrosecond);

// Six events today in a granted calendar; the built-in six world clocks.
void clockPanelMachine() {
    benchScratchMac("clock-panel");
    platform::privacy::setIdentityForTests("com.zentrova.orvelline");
    (void)platform::privacy::grant(platform::privacy::Service::Calendars, "com.zentrova.orvelline");
    const double now = platform::Clock::wall();
    platform::calendar::Contents contents = platform::calendar::contents();
    contents.events.clear();
    for (int i = 0; i < 6; ++i) {
        platform::calendar::Event e;
        e.identifier = "today-" + std::to_string(i + 1);
        e.calendar = contents.calendars.front().identifier;
        e.title = "Meeting " + std::to_string(i);
        e.start = platform::intl::Calendar::current().startOfDay(now) + (9 + i) * 3600.0;
        e.end = *e.start + 1800;
        contents.events.push_back(std::move(e));
    }
    (void)platform::calendar::setContents(contents);
}

void BM_ClockPanelFirstFrame(benchmark::State& state) {
    clockPanelMachine();
    auto target = std::make_shared<int>(0);
    for (auto _ : state) {
        auto panel = std::make_shared<ClockPanelView>(Panel::width, target, PanelSelector());
        auto frame = panel->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
    platform::privacy::setIdentityForTests(std::nullopt);
}
BENCHMARK(BM_ClockPanelFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ClockPanelPickDay(benchmark::State& state) {
    clockPanelMachine();
    auto panel = std::make_shared<ClockPanelView>(Panel::width, std::make_shared<int>(0), PanelSelector());
    int day = 1;
    for (auto _ : state) {
        panel->pick(day);
        day = day % 28 + 1;
    }
    platform::privacy::setIdentityForTests(std::nullopt);
}
BENCHMARK(BM_ClockPanelPickDay)->Unit(benchmark::kMillisecond);

// The item's render: through its ticker within one minute it draws nothing;
// after its key was emptied (a reload of the format) it draws the text and
// the glyph.
void BM_ClockRender(benchmark::State& state, bool changed) {
    benchScratchMac("clock-item");
    platform::Clock::useVirtual(1'795'959'000.0); // a whole minute, held still
    auto item = ClockItem::make();
    item->sync();
    for (auto _ : state) {
        if (changed) item->reloadFormat();
        else item->ticker()->poke();
    }
    item->teardown();
}
BENCHMARK_CAPTURE(BM_ClockRender, unchanged, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClockRender, changed, true)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
