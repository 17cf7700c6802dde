// The kit's date controls: laying out and drawing a month grid (target
// under 2 ms) and listing one day's times in 15-minute steps (target under
// 200 µs), on an ordinary day and on the day the clocks go back.
#include <benchmark/benchmark.h>

#include "QVMenuKit/CalendarView.hpp"
#include "QVMenuKit/Time.hpp"
#include "platform/runloop/MainLoop.hpp"

using namespace platform;
using namespace orv;

namespace {

// A new grid for another month each time (as a month button press does),
// laid out and drawn at 2x.
void BM_MonthGridLayoutAndDraw(benchmark::State& state) {
    MainLoop::adoptCurrentThread();
    const intl::Calendar cal("America/New_York", "en_US");
    QVEnvironment env;
    env.colorScheme = ColorScheme::Light;
    auto host = std::make_shared<QVEnvironmentHost>(env);
    host->setFlipped(true);
    int month = 0;
    for (auto _ : state) {
        QVCalendarView::Inputs in;
        in.calendar = cal;
        in.selection = cal.date(2024, 1 + month % 12, 14, 9, 30);
        in.now = cal.date(2024, 3, 20);
        auto view = std::make_shared<QVCalendarView>(std::move(in));
        host->addSubview(view);
        const Size s = view->fittingSize();
        host->setFrame(Rect(0, 0, s.width, s.height));
        view->setFrame(Rect(0, 0, s.width, s.height));
        host->layoutSubtreeIfNeeded();
        auto bitmap = host->renderBitmap(2);
        benchmark::DoNotOptimize(bitmap);
        view->removeFromSuperview();
        ++month;
    }
}
BENCHMARK(BM_MonthGridLayoutAndDraw)->Unit(benchmark::kMicrosecond);

void BM_SlotsOfOneDay(benchmark::State& state) {
    const intl::Calendar cal("America/New_York", "en_US");
    const double day = state.range(0) ? *cal.date(2024, 11, 3, 12) : *cal.date(2024, 6, 12, 12);
    for (auto _ : state) {
        auto slots = QVTime::slots(day, cal, 15, 0, 1439, std::nullopt);
        benchmark::DoNotOptimize(slots.data());
    }
}
BENCHMARK(BM_SlotsOfOneDay)->Arg(0)->Arg(1)->ArgName("clocksGoBack")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
