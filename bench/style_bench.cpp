// Drawing every divider style (main and always-hidden) and every toggle style
// (shut and open, stages 1 and 2) once, at the backing scale: what the
// settings pickers and the style self test pay for a full catalogue.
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

} // namespace

BENCHMARK_MAIN();
