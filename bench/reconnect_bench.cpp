// The reconnect page: six rows built into the window and drawn to its first
// frame (target under 30 ms), and one poll tick with nothing changed, the
// rows read and nothing redrawn (target under 1 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/migration/ReconnectView.hpp"
#include "Orvelline/migration/ReconnectWizard.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace {

std::vector<orv::QVReconnectItem> sixReconnectRows() {
    const std::pair<const char*, const char*> symbols[] = {
        {"Accessibility", "accessibility"}, {"Screen Recording", "rectangle.dashed.badge.record"},
        {"Location", "location"},           {"Calendars", "calendar"},
        {"Input Monitoring", "keyboard"},   {"Zentrova account", "person.crop.circle"}};
    std::vector<orv::QVReconnectItem> rows;
    int k = 0;
    for (const auto& [title, symbol] : symbols) {
        orv::QVReconnectItem row;
        row.id = "row-" + std::to_string(k);
        row.title = title;
        row.systemImage = symbol;
        row.actionLabel = "Allow";
        row.isOptional = k >= 3;
        row.group = k == 5 ? "Accounts" : "Permissions";
        const bool on = k % 2 == 0;
        row.check = [on] {
            return on ? orv::QVReconnectStatus::connected("Allowed") : orv::QVReconnectStatus::needsAction();
        };
        row.action = [] {};
        rows.push_back(row);
        ++k;
    }
    return rows;
}

void BM_ReconnectPageFirstFrame(benchmark::State& state) {
    benchScratchMac("reconnect-page");
    (void)platform::ui::Application::shared();
    const auto accent = platform::Color::srgb(0.506, 0.385, 0.206);
    const auto rows = sixReconnectRows();
    for (auto _ : state) {
        auto model = std::make_shared<orv::QVReconnectModel>(orv::QVReconnectProduct{"Orvelline", "orvelline"}, rows,
                                                             std::string("Old Mac"),
                                                             std::map<std::string, std::string>{});
        model->readRows();
        const double height = orv::QVReconnectView::height(*model, accent, false);
        auto window = platform::ui::Window::make({0, 0, orv::QVReconnectView::pageWidth, height},
                                                 platform::ui::style::titled | platform::ui::style::closable);
        window->setReleasedWhenClosed(false);
        window->setContentView(orv::QVReconnectView::make(model, accent, false, {}));
        auto frame = window->renderBitmap();
        benchmark::DoNotOptimize(frame);
        window->close();
    }
}
BENCHMARK(BM_ReconnectPageFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ReconnectPollTickUnchanged(benchmark::State& state) {
    benchScratchMac("reconnect-poll");
    (void)platform::ui::Application::shared();
    namespace W = orv::QVReconnectWizard;
    W::hostName = [] { return std::optional<std::string>("Bench Mac"); };
    // A record of another Mac, so the page opens as after a move.
    const std::string raw = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    (void)platform::fs::makeDirs(platform::fs::home() + "/Library/Application Support/Orvelline");
    if (!orv::QVDeviceMove::save({orv::QVDeviceMove::fingerprint(raw, "orvelline"), "Old Mac", 0, {}}, "orvelline"))
        std::abort();
    W::configure({"Orvelline", "orvelline"}, [](bool) { return platform::Color::srgb(0.5, 0.4, 0.2); },
                 sixReconnectRows());
    platform::ui::Application::shared().activate(true);
    W::presentIfMoved(true);
    platform::MainLoop::runFor(0);
    if (W::state().page != orv::QVReconnectPage::shown) std::abort();
    int redraws = 0;
    auto changed = W::state().model->changed;
    W::state().model->changed = [&redraws, changed] {
        ++redraws;
        if (changed) changed();
    };
    for (auto _ : state) W::pollTick();
    if (redraws) std::abort(); // nothing changed: nothing may be redrawn
    W::resetForTests();
}
BENCHMARK(BM_ReconnectPollTickUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
