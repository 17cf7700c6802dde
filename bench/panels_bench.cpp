// Dropdown panels: a panel of 12 rows built and drawn to its first frame
// (target under 8 ms), and the presenter from the mouse-down on an item to
// the panel's first drawn frame (target under 16 ms); a 248-character device
// name fitted to a row and the Mac's name split and drawn from a
// 12,000-character text (each target under 1 ms); the open panel's picture
// for the simulated screen, the main thread's part and the queue's.
#include <benchmark/benchmark.h>

#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/readouts/MacNameLook.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/graphics/RecordedBitmap.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/RecordedFrame.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"

using namespace platform;
using namespace orv;

namespace {

Panel::ViewPtr twelveRowPanel(const std::shared_ptr<void>& target) {
    auto noop = [](const std::shared_ptr<void>&, ui::View&) {};
    std::vector<Panel::ViewPtr> bands = {Panel::heroDate("Monday, December 14", std::string("Week 51"), Panel::width),
                                         Panel::sectionHeader("Devices", Panel::width)};
    for (int i = 0; i < 12; ++i)
        bands.push_back(Panel::row(std::nullopt, "Jane's Keyboard K" + std::to_string(i) + "-Pro",
                                   std::to_string(40 + i) + "%", Panel::width, FontWeight::Medium, std::nullopt, true));
    bands.push_back(Panel::footer(Panel::width, {{"Refresh", target, noop}, {"Settings\u2026", target, noop}}));
    return Panel::stack(bands, Panel::width);
}

void BM_TwelveRowPanelFirstFrame(benchmark::State& state) {
    MainLoop::adoptCurrentThread();
    auto target = std::make_shared<int>(0);
    for (auto _ : state) {
        auto panel = twelveRowPanel(target);
        auto frame = panel->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_TwelveRowPanelFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PresenterPressToFirstFrame(benchmark::State& state) {
    MainLoop::adoptCurrentThread();
    auto target = std::make_shared<int>(0);
    auto item = ui::StatusBar::system().statusItem(ui::StatusItem::variableLength, "bench.panel");
    item->button()->setTitle("12:00");
    std::weak_ptr<ui::StatusBarButton> weak = item->button();
    item->button()->action = [weak, &target](ui::Control&) {
        PanelPresenter::shared().present(twelveRowPanel(target), weak.lock());
    };
    PanelPresenter::opensOnPress(item->button().get());
    auto& app = ui::Application::shared();
    const Point at = item->button()->convertToWindow({5, 5});
    for (auto _ : state) {
        app.sendEvent(ui::Event::mouse(ui::EventType::LeftMouseDown, at, item->window()));
        auto frame = PanelPresenter::shared().popover()->window()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
        state.PauseTiming();
        PanelPresenter::shared().resetForTests();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PresenterPressToFirstFrame)->Unit(benchmark::kMillisecond);

// The open panel's picture for the simulated screen: the main thread's part
// (the view tree walked and its drawing recorded, arg 0; drawn straight into
// pixels as before, arg 1) and the queue's part (the recording made into
// pixels, arg 2).
void BM_PanelPictureForTheScreen(benchmark::State& state) {
    MainLoop::adoptCurrentThread();
    auto target = std::make_shared<int>(0);
    auto item = ui::StatusBar::system().statusItem(ui::StatusItem::variableLength, "bench.picture");
    item->button()->setTitle("12:00");
    PanelPresenter::shared().present(twelveRowPanel(target), item->button());
    auto window = PanelPresenter::shared().popover()->window();
    const auto recorded = ui::recordedFrame(*window);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(ui::recordedFrame(*window)->pixelWidth()); break;
        case 1: benchmark::DoNotOptimize(window->renderBitmap(2)->pixelWidth()); break;
        default: benchmark::DoNotOptimize(recorded::rasterized(*recorded)->pixelWidth()); break;
        }
    }
    PanelPresenter::shared().resetForTests();
}
BENCHMARK(BM_PanelPictureForTheScreen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

// Bluetooth's own limit for a device name, words of five letters.
static std::string longName(size_t characters) {
    std::string name;
    while (name.size() < characters) name += name.size() % 6 == 5 ? ' ' : char('a' + name.size() % 26);
    return name.substr(0, characters);
}

static void BM_FitA248CharacterName(benchmark::State& state) {
    const std::string name = longName(248);
    const Font font = Theme::ui(13);
    for (auto _ : state) benchmark::DoNotOptimize(Panel::fitName(name, font, Panel::width - 80));
}
BENCHMARK(BM_FitA248CharacterName)->Unit(benchmark::kMicrosecond);

static void BM_MacNameFromA12000CharacterText(benchmark::State& state) {
    const std::string name = longName(12000);
    for (auto _ : state) benchmark::DoNotOptimize(MacNameLook::image(name, MacNameLook::Style::stacked, true, 0, false));
}
BENCHMARK(BM_MacNameFromA12000CharacterText)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
