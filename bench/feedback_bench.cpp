// The feedback hub's hot paths: building and serialising one report with its
// bundle (target under 200 us), listing an outbox of 50 waiting reports
// (under 2 ms), capturing a 460 x 580 pt window at scale 2 on the main thread
// (under 25 ms), and preparing a 2880 x 1800 PNG down to its first fitting
// JPEG (under 150 ms, off the main thread); the screenshot offer, from the
// file query's handing over of one new capture to the banner's first drawn
// frame with the window's picture (under 40 ms of the main thread), and an
// update the watcher drops because another app was in front (under 0.5 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackOutbox.hpp"
#include "Orvelline/feedback/FeedbackBannerPanel.hpp"
#include "Orvelline/feedback/FeedbackReport.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "Orvelline/feedback/FeedbackScreenshotWatcher.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace {

void BM_BuildAndSerialiseReport(benchmark::State& state) {
    benchScratchMac("feedback-report");
    orv::Feedback::setAppKey("trovanel");
    orv::Feedback::setVersion("2.1");
    orv::Feedback::setBuild("88");
    const std::string message(600, 'w');
    for (auto _ : state) {
        auto bytes = orv::Feedback::serializeReport(orv::Feedback::reportPayload(
            orv::FeedbackIntent::bug, message, "ana@example.com", "", std::nullopt));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BuildAndSerialiseReport)->Unit(benchmark::kMicrosecond);

void BM_PendingOfFifty(benchmark::State& state) {
    benchScratchMac("feedback-outbox");
    orv::FeedbackOutbox::setDirectory(platform::fs::home() + "/Library/Application Support/FeedbackOutbox");
    for (int i = 0; i < 50; ++i)
        if (!orv::FeedbackOutbox::save(std::string(2000, 'r'))) std::abort();
    const double now = platform::Clock::wall();
    for (auto _ : state) benchmark::DoNotOptimize(orv::FeedbackOutbox::pending(now));
}
BENCHMARK(BM_PendingOfFifty)->Unit(benchmark::kMillisecond);

void BM_CaptureWindow(benchmark::State& state) {
    benchScratchMac("feedback-capture");
    platform::MainLoop::adoptCurrentThread();
    auto window = platform::ui::Window::make({100, 100, 460, 580});
    auto content = std::make_shared<platform::ui::View>(platform::Rect{0, 0, 460, 580});
    content->drawHandler = [](platform::ui::View& v, platform::Context& ctx) {
        ctx.setFillColor(platform::Color::srgb(0.96, 0.95, 0.93, 1));
        ctx.fillRect(v.bounds());
    };
    for (int i = 0; i < 12; ++i) {
        auto field = std::make_shared<platform::ui::TextField>(platform::Rect{20, 20 + 44.0 * i, 420, 28});
        field->setText("A line of the form, number " + std::to_string(i));
        content->addSubview(field);
    }
    window->setContentView(content);
    for (auto _ : state) {
        auto bytes = orv::Feedback::captureWindowSnapshot(window.get());
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_CaptureWindow)->Unit(benchmark::kMillisecond);

void BM_PrepareLargePng(benchmark::State& state) {
    platform::PixelData px{2880, 1800, std::vector<uint8_t>(size_t(2880) * 1800 * 4)};
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            uint8_t* p = &px.rgba[(size_t(y) * px.width + x) * 4];
            p[0] = uint8_t(x / 12), p[1] = uint8_t(y / 8), p[2] = uint8_t((x ^ y) & 0x3F), p[3] = 255;
        }
    const std::string png = *platform::Bitmap::fromPixels(px)->pngData();
    for (auto _ : state) {
        auto bytes = orv::Feedback::preparedScreenshot(png);
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PrepareLargePng)->Unit(benchmark::kMillisecond);

// A settings-sized window in front, and a watcher whose workspace says
// whether the app was in front.
struct OfferScene {
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<orv::FeedbackScreenshotWatcher> watcher;
    platform::metadata::Item capture;
    bool appActive = true;

    explicit OfferScene(const std::string& tag) {
        benchScratchMac(tag);
        window = platform::ui::Window::make({200, 200, 600, 400},
                                            platform::ui::style::titled | platform::ui::style::closable);
        auto content = std::make_shared<platform::ui::View>(platform::Rect{0, 0, 600, 400});
        for (int i = 0; i < 8; ++i) {
            auto field = std::make_shared<platform::ui::TextField>(platform::Rect{20, 20 + 44.0 * i, 560, 28});
            field->setText("A setting of the pane, number " + std::to_string(i));
            content->addSubview(field);
        }
        window->setContentView(content);
        window->makeKeyAndOrderFront();
        orv::FeedbackScreenshotWatcher::System system;
        system.runningBundleIDs = [] { return std::vector<std::string>{}; };
        system.frontmostPID = [this] { return appActive ? std::optional<int>(::getpid()) : std::optional<int>(1); };
        system.appIsActive = [this] { return appActive; };
        system.screenshotFolder = [] { return std::string("/Users/ada/Desktop"); };
        watcher = orv::FeedbackScreenshotWatcher::make(system);
        watcher->onScreenshot = [] { orv::FeedbackReporter::shared().offer(orv::FeedbackReporter::Trigger::screenshot); };
        capture.screenCapture = true;
        capture.path = "/Users/ada/Desktop/Screenshot 2026-12-17 at 9.41.07 AM.png";
        capture.contentTypes = std::vector<std::string>{"public.png", "public.image", "public.data", "public.item",
                                                        "public.content"};
    }
    std::vector<platform::metadata::Item> fresh() {
        capture.created = platform::Clock::wall();
        return {capture};
    }
};

void BM_ScreenshotToBannerFrame(benchmark::State& state) {
    OfferScene scene("feedback-offer");
    for (auto _ : state) {
        scene.watcher->handleAdded(scene.fresh());
        auto frame = orv::FeedbackBannerPanel::panel() ? orv::FeedbackBannerPanel::panel()->renderBitmap() : std::nullopt;
        if (!frame || !orv::FeedbackReporter::shared().snapshot()) std::abort();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        orv::FeedbackReporter::shared().resetForTesting();
        platform::Clock::advance(orv::FeedbackScreenshotWatcher::debounceSeconds + 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenshotToBannerFrame)->Unit(benchmark::kMillisecond);

void BM_ScreenshotOfAnotherApp(benchmark::State& state) {
    OfferScene scene("feedback-dropped");
    scene.appActive = false;
    for (auto _ : state) {
        scene.watcher->handleAdded(scene.fresh());
        if (orv::FeedbackReporter::shared().offering()) std::abort();
    }
}
BENCHMARK(BM_ScreenshotOfAnotherApp)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
