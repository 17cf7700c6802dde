// Drawing costs: a 22-pt status-item image with a symbol and text (drawn on
// every bar refresh), and a settings-sized window rendered to PNG (what the
// renderers and self tests pay per picture).
#include <benchmark/benchmark.h>

#include "Orvelline/foundation/ChromeHost.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/RecordedFrame.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

using namespace platform;

namespace {

void BM_StatusItemImage(benchmark::State& state) {
    Font font = Font::system(Font::menuBarFontSize);
    auto wifi = symbols::symbol("wifi", 14, FontWeight::Semibold);
    for (auto _ : state) {
        AttributedString title("82% 12:30", {font, Color::black()});
        TextLayout layout(title);
        double w = wifi->size().width + 4 + layout.size().width;
        auto bm = Bitmap::make({w, 22}, 2);
        Context ctx(*bm);
        ctx.drawImage(*wifi, {0, (22 - wifi->size().height) / 2, wifi->size().width, wifi->size().height});
        layout.draw(ctx, {wifi->size().width + 4, (22 - layout.size().height) / 2});
        benchmark::DoNotOptimize(bm->pixelWidth());
    }
}
BENCHMARK(BM_StatusItemImage);

std::shared_ptr<ui::Window> settingsSizedWindow() {
    MainLoop::adoptCurrentThread();
    auto window = ui::Window::make({0, 0, 660, 500});
    window->setTitle("Orvelline Settings");
    auto host = std::make_shared<orv::ChromeHost>(Rect{0, 0, 660, 500});
    auto content = std::make_shared<ui::View>(Rect{0, 0, 660, 480});
    for (int i = 0; i < 12; ++i) {
        auto label = ui::TextField::label("Row " + std::to_string(i) + ": Bluetooth headphones, 82%");
        label->setFrame({24, 440 - i * 34.0, 400, 18});
        content->addSubview(label);
        content->addSubview(orv::Theme::card({440, 436 - i * 34.0, 180, 26}));
    }
    host->setContent(content);
    window->setContentView(host);
    return window;
}

// Drawing alone, then drawing and PNG encoding (zlib is a large share).
void BM_WindowRender(benchmark::State& state) {
    auto window = settingsSizedWindow();
    for (auto _ : state) benchmark::DoNotOptimize(window->renderBitmap(2)->pixelWidth());
}
BENCHMARK(BM_WindowRender)->Unit(benchmark::kMillisecond);

void BM_WindowToPng(benchmark::State& state) {
    auto window = settingsSizedWindow();
    for (auto _ : state) benchmark::DoNotOptimize(window->renderBitmap(2)->pngData()->size());
}
BENCHMARK(BM_WindowToPng)->Unit(benchmark::kMillisecond);

// A window's picture as the window server is sent it: recorded on the main
// thread, made into pixels and encoded a band at a time on the sending queue.
void BM_RecordedWindowToPng(benchmark::State& state) {
    auto window = settingsSizedWindow();
    for (auto _ : state) benchmark::DoNotOptimize(ui::recordedFrame(*window)->pngData()->size());
}
BENCHMARK(BM_RecordedWindowToPng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
