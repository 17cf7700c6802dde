// The weather's hot paths: the overflow note with an unchanged verdict (it
// runs after every census walk; target under 5 µs), sunrise and sunset for
// one place and day (target under 50 µs), and reading an hourly forecast of
// 156 periods (about 150 KB) and an observation into a reading (target
// under 5 ms); the places store's read of an unchanged file (target under
// 20 µs) and the active place with 20 saved places and a stale fix (target
// under 200 µs; the weather item and the clock's tooltip ask it per render);
// the places list with ten saved places and the Current Location row, built
// in a window and drawn to its first frame (target under 30 ms), and its
// reload after a click on a row, drawn again (target under 10 ms); the
// weather item's render with a reading (target under 1 ms), the main
// thread's part of starting a refresh (target under 0.5 ms) and the weather
// dropdown with a full reading and sun times to its first frame (target
// under 16 ms).
#include <cstdio>

#include <benchmark/benchmark.h>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/SunTimes.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/weather/WeatherLocationsView.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/Window.hpp"
#include "platform/defaults/Defaults.hpp"
#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "Orvelline/weather/WeatherPanelChecks.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherPanelView.hpp"
#include "platform/runloop/Clock.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/intl/Calendar.hpp"

using namespace orv;

namespace {

const std::vector<std::string>& walk() {
    static const std::vector<std::string> w{"orvelline.logo", "orvelline.clock", "orvelline.weather",
                                            "orvelline.battery"};
    return w;
}

// The census's call as it stands: the weather item's switches read.
void BM_OverflowNote(benchmark::State& state) {
    benchScratchMac("weather");
    WeatherOverflow::note(walk());
    for (auto _ : state) WeatherOverflow::note(walk());
}
BENCHMARK(BM_OverflowNote)->Unit(benchmark::kMicrosecond);

// The verdict itself, with the weather running and on the bar.
void BM_OverflowNoteUnchanged(benchmark::State& state) {
    benchScratchMac("weather");
    WeatherOverflow::noteWith(walk(), true);
    for (auto _ : state) WeatherOverflow::noteWith(walk(), true);
}
BENCHMARK(BM_OverflowNoteUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SunTimes(benchmark::State& state) {
    double t = *platform::intl::Calendar("America/New_York").date(2025, 6, 21, 12);
    for (auto _ : state) {
        auto times = SunTimes::compute(40.7128, -74.006, t, "America/New_York");
        benchmark::DoNotOptimize(times);
        t += 86400;
    }
}
BENCHMARK(BM_SunTimes)->Unit(benchmark::kMicrosecond);

// Periods as the public service words them, each about a kilobyte.
std::string hourlyForecast(int periods) {
    nlohmann::json list = nlohmann::json::array();
    for (int k = 0; k < periods; ++k) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-%02dT%02d:00:00-05:00", 15 + k / 24, k % 24);
        list.push_back({{"number", k + 1},
                        {"name", ""},
                        {"startTime", stamp},
                        {"endTime", stamp},
                        {"isDaytime", k % 24 > 6 && k % 24 < 18},
                        {"temperature", 40 + k % 20},
                        {"temperatureUnit", "F"},
                        {"temperatureTrend", ""},
                        {"probabilityOfPrecipitation", {{"unitCode", "wmoUnit:percent"}, {"value", k % 7}}},
                        {"dewpoint", {{"unitCode", "wmoUnit:degC"}, {"value", 1.6666666666666667}}},
                        {"relativeHumidity", {{"unitCode", "wmoUnit:percent"}, {"value", 60 + k % 30}}},
                        {"windSpeed", "5 mph"},
                        {"windDirection", "NW"},
                        {"icon", "https://api.weather.gov/icons/land/day/few,0?size=small"},
                        {"shortForecast", "Mostly Sunny"},
                        {"detailedForecast", std::string(600, ' ')}});
    }
    return nlohmann::json{{"properties", {{"units", "us"}, {"periods", list}}}}.dump();
}

void BM_ReadHourlyForecast(benchmark::State& state) {
    const std::string forecast = hourlyForecast(156);
    const std::string latest =
        R"({"properties":{"timestamp":"2026-12-15T14:51:00+00:00","textDescription":"Clear",)"
        R"("temperature":{"unitCode":"wmoUnit:degC","value":8.3},"relativeHumidity":{"value":56.2}}})";
    for (auto _ : state) {
        auto r = WeatherAnswers::hourly(WeatherAnswers::forecast(forecast), 1'797'372'000);
        auto o = WeatherAnswers::observation(WeatherAnswers::parse(latest), 1'797'372'000);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(o);
    }
    state.counters["bytes"] = double(forecast.size());
}
BENCHMARK(BM_ReadHourlyForecast)->Unit(benchmark::kMillisecond);

// Twenty saved places, none near Tokyo, the current location selected and a
// Greek fix stored.
void placesOnAScratchMac() {
    benchScratchMac("weather-places");
    fixProcessValues();
    for (int k = 0; k < 20; ++k)
        WeatherLocations::add(WeatherPlace::make("Place " + std::to_string(k), "", 30 + k, -120 + k));
    WeatherLocations::select(WeatherLocations::Selection::current());
    CurrentLocation::fixStore().set(
        CurrentLocation::fixKey,
        platform::ValueData{WeatherPlace{"current", "Kavala", "Greece", 40.94, 24.41, std::nullopt}.encode()});
}

void BM_PlacesReadUnchanged(benchmark::State& state) {
    placesOnAScratchMac();
    for (auto _ : state) benchmark::DoNotOptimize(WeatherLocations::read());
}
BENCHMARK(BM_PlacesReadUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ActivePlaceStaleFix(benchmark::State& state) {
    placesOnAScratchMac();
    for (auto _ : state) benchmark::DoNotOptimize(WeatherLocations::activePlace("Asia/Tokyo", 1'790'280'000));
}
BENCHMARK(BM_ActivePlaceStaleFix)->Unit(benchmark::kMicrosecond);

// Ten saved places, each with its temperature known (no fetch is started).
void tenPlacesOnAScratchMac() {
    benchScratchMac("weather-list");
    fixProcessValues();
    for (int k = 0; k < 10; ++k) {
        const auto place = WeatherPlace::make("Place " + std::to_string(k), "Region", 30 + k, -120 + k);
        WeatherLocations::add(place);
        WeatherLocationsView::tempCache()[WeatherLocationsView::temperatureKey(place)] = 60 + k;
    }
    WeatherLocationsView::temperatureFetch() = [](const WeatherLocation&) { return std::optional<int>(); };
}

std::shared_ptr<platform::ui::Window> placesWindow(std::shared_ptr<WeatherLocationsView>& view) {
    view = WeatherLocationsView::make({0, 0, 420, 700});
    auto window = platform::ui::Window::make({0, 0, 420, 700});
    window->setContentView(view);
    window->orderFront();
    return window;
}

void BM_PlacesListFirstFrame(benchmark::State& state) {
    tenPlacesOnAScratchMac();
    std::shared_ptr<WeatherLocationsView> view;
    placesWindow(view)->renderBitmap(); // the process's own first use
    for (auto _ : state) {
        auto window = placesWindow(view);
        auto frame = window->renderBitmap();
        benchmark::DoNotOptimize(frame->pixelWidth());
        window->close();
    }
}
BENCHMARK(BM_PlacesListFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PlacesListReloadAfterClick(benchmark::State& state) {
    tenPlacesOnAScratchMac();
    std::shared_ptr<WeatherLocationsView> view;
    auto window = placesWindow(view);
    window->renderBitmap();
    int row = 0;
    for (auto _ : state) {
        platform::ui::interact::clickRow(view->table(), 1 + row++ % 10);
        auto frame = window->renderBitmap();
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_PlacesListReloadAfterClick)->Unit(benchmark::kMillisecond);

WeatherReading fullReading() { return WeatherPanelChecks::fixtureReading(platform::Clock::wall()); }

// An item on a scratch Mac whose weather service answers at once with the
// full reading, that reading landed.
std::shared_ptr<WeatherItem> itemWithReading() {
    benchScratchMac("weather-item");
    platform::Clock::useVirtual(1'797'346'800.0);
    auto item = WeatherItem::make();
    WeatherSources::Clients clients;
    clients.nws = [](const WeatherLocation&) { return fullReading(); };
    clients.weatherKit = clients.nws;
    clients.weatherKitConfigured = [] { return false; };
    item->useClients(clients);
    item->sync();
    while (item->landed() == 0) platform::Clock::advance(0);
    return item;
}

void BM_WeatherItemRender(benchmark::State& state) {
    auto item = itemWithReading();
    for (auto _ : state) item->render();
    item->teardown();
}
BENCHMARK(BM_WeatherItemRender)->Unit(benchmark::kMicrosecond);

// The place taken and the fetch handed off; the answers land in between.
void BM_WeatherRefreshMainThread(benchmark::State& state) {
    auto item = itemWithReading();
    for (auto _ : state) {
        item->refresh();
        state.PauseTiming();
        platform::Clock::advance(0);
        state.ResumeTiming();
    }
    item->teardown();
}
BENCHMARK(BM_WeatherRefreshMainThread)->Unit(benchmark::kMicrosecond);

void BM_WeatherPanelFirstFrame(benchmark::State& state) {
    benchScratchMac("weather-panel");
    const WeatherReading reading = fullReading();
    const SunTimes::Texts sun{"7:35 AM", "5:31 PM"};
    auto target = std::make_shared<int>(0);
    for (auto _ : state) {
        auto panel = std::make_shared<WeatherPanelView>(reading, "Atlanta, GA", std::nullopt,
                                                        "NOAA / National Weather Service", sun, Panel::width, target,
                                                        PanelSelector(), PanelSelector());
        auto frame = panel->renderBitmap(2);
        benchmark::DoNotOptimize(frame->pixelWidth());
    }
}
BENCHMARK(BM_WeatherPanelFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
