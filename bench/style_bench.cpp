// Drawing every divider style (main and always-hidden) and every toggle style
// (shut and open, stages 1 and 2) once, at the backing scale: what the
// settings pickers and the style self test pay for a full catalogue; a
// settings card redrawn unchanged and drawn at a new size.
#include <benchmark/benchmark.h>

#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/StyleSheets.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/TextField.hpp"

using namespace orv;

namespace {

void BM_EveryStyleOnce(benchmark::State& state) {
    const auto automatic = SeparatorStyle::swatches().front();
    for (auto _ : state) {
        size_t pixels = 0;
        for (const auto& s : SeparatorStyle::all())
            for (bool hidden : {false, true}) pixels += s.image(hidden, "d", automatic).tiffRepresentation().rgba.size();
        for (const auto& t : ToggleStyle::all())
            for (bool shut : {true, false})
                for (int stage : {1, 2})
                    if (auto img = t.image(shut, stage, automatic)) pixels += img->tiffRepresentation().rgba.size();
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(BM_EveryStyleOnce)->Unit(benchmark::kMillisecond);

// The two contact sheets drawn (not encoded or written).
void BM_ContactSheets(benchmark::State& state) {
    for (auto _ : state) {
        auto a = SeparatorSheet::image().rasterize();
        auto b = ChevronSheet::image().rasterize();
        benchmark::DoNotOptimize(a->pixelWidth() + b->pixelWidth());
    }
}
BENCHMARK(BM_ContactSheets)->Unit(benchmark::kMillisecond);

// A settings card with a wrapping label on it drawn again unchanged at 2x, as
// a window redraws it for a change elsewhere: the card's shadow and the
// label's layout are the ones the first draw made.
void BM_CardAndLabelRedrawnUnchanged(benchmark::State& state) {
    auto host = std::make_shared<platform::ui::View>(platform::Rect{0, 0, 520, 260});
    auto card = Theme::card({20, 20, 480, 220});
    auto label = platform::ui::TextField::wrappingLabel(
        "Items you hide stay in the menu bar's hidden section until you open it again; the ones you keep "
        "shown sit beside the clock, in the order you dragged them into.");
    label->setFrame({16, 16, 440, 80});
    card->addSubview(label);
    host->addSubview(card);
    auto bitmap = platform::Bitmap::make({520, 260}, 2);
    platform::Context ctx(*bitmap);
    host->drawHierarchy(ctx);
    for (auto _ : state) host->drawHierarchy(ctx);
}
BENCHMARK(BM_CardAndLabelRedrawnUnchanged)->Unit(benchmark::kMicrosecond);

// A settings card drawn at a size it was never drawn at, at 2x, as a pane
// laid out anew or a window resized draws it: its picture made afresh, the
// shadow with it. Sizes cycle through more than the remembered pictures
// and shadows hold, so none is found kept. Args: the card's width, height.
void BM_CardOfANewSize(benchmark::State& state) {
    const double w = double(state.range(0)), h = double(state.range(1));
    auto host = std::make_shared<platform::ui::View>(platform::Rect{0, 0, w + 240, h + 240});
    auto card = Theme::card({20, 20, w, h});
    host->addSubview(card);
    auto bitmap = platform::Bitmap::make({w + 240, h + 240}, 2);
    platform::Context ctx(*bitmap);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 400;
        card->setFrameSize({w + step % 200, h + double(step / 200) * 10});
        host->drawHierarchy(ctx);
    }
}
BENCHMARK(BM_CardOfANewSize)->Args({480, 220})->Args({900, 600})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
