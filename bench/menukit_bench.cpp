// The kit's hot paths: filtering a 2,000-option list as each character of
// a query is typed (target under 1 ms a character), and opening a popup
// of 50 rows up to its first drawn frame (target under 8 ms).
#include <benchmark/benchmark.h>

#include "QVMenuKit/MenuList.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/Window.hpp"

using namespace platform;
using namespace orv;

namespace {

std::vector<QVMenuOption<int>> manyOptions(int n) {
    static const char* words[] = {"North", "Harbour", "Silver", "Maple", "Quarry", "Linden", "Ashford", "Bay"};
    std::vector<QVMenuOption<int>> out;
    for (int i = 0; i < n; ++i) {
        std::string label = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i);
        out.emplace_back(label, i, i % 3 == 0 ? std::optional<std::string>("Station " + std::to_string(i)) : std::nullopt);
    }
    return out;
}

// One typed character: the query changes, the visible rows, the highlight
// and the row lines are worked out again, the row area laid out.
void BM_FilterPerCharacter(benchmark::State& state) {
    MainLoop::adoptCurrentThread();
    auto window = ui::Window::make({0, 0, 400, 500});
    auto list = std::make_shared<QVMenuList<int>>(manyOptions(2000), std::nullopt, "Stops", [](int) {}, [] {});
    list->setFrame(Rect(0, 0, 400, 480));
    window->contentView()->addSubview(list);
    const std::string query = "maple bay 1";
    size_t i = 0;
    for (auto _ : state) {
        const size_t n = i % (query.size() + 1);
        list->setQuery(query.substr(0, n));
        list->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(list->lines().size());
        ++i;
    }
    window->close();
}
BENCHMARK(BM_FilterPerCharacter)->Unit(benchmark::kMicrosecond);

// Present a 50-row list beside a field, then draw the popup's first frame.
void BM_OpenPopupFirstFrame(benchmark::State& state) {
    MainLoop::adoptCurrentThread();
    ui::DisplayOptions::setReduceMotion(true);
    auto parent = ui::Window::make({200, 300, 500, 400});
    parent->makeKeyAndOrderFront();
    auto field = std::make_shared<ui::View>(Rect(30, 320, 220, 38));
    parent->contentView()->addSubview(field);
    QVAnchor anchor;
    anchor.view = field;
    const auto options = manyOptions(50);
    auto& presenter = QVPopupPresenter::shared();
    for (auto _ : state) {
        presenter.present(anchor, QVMenuStyle::quelmar(), ui::ColorScheme::Light, 220, {}, [&] {
            return std::make_shared<QVMenuList<int>>(options, std::optional<int>(7), "Stops", [](int) {}, [] {});
        });
        auto frame = presenter.panel()->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
        presenter.close(QVPopupClose::dismissed);
    }
    parent->close();
}
BENCHMARK(BM_OpenPopupFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
