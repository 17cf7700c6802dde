#include "Orvelline/battery/BatteryPanelChecks.hpp"

#include <algorithm>
#include <cstdio>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::BatteryPanelChecks {
namespace {

namespace probes = PanelsSelfTest::probes;

// The fixture reading: the Mac at 82 % with three accessories beside it.
BatteryReading baseReading() {
    MacBattery mac;
    mac.percent = 82;
    mac.minutesRemaining = 245;
    mac.cycleCount = 118;
    mac.healthPercent = 96;
    mac.condition = "Normal";
    BatteryReading r{mac, {}, platform::Clock::wall()};
    for (auto [name, level] : {std::pair{"TEST Headphones", 70}, {"TEST Mouse", 40}, {"TEST Keyboard", 55}}) {
        BTDevice d;
        d.name = name;
        d.main = level;
        r.devices.push_back(d);
    }
    return r;
}

// 48 hourly samples falling from 96 to 38, then charging up to 87.
BatteryHistory::History historyFixture() {
    BatteryHistory::History h;
    const double start = platform::Clock::wall() - 165600;
    for (int n = 0; n < 48; ++n)
        h.push_back({start + 3600.0 * n, std::min<int64_t>(100, n <= 29 ? 96 - 2 * n : 3 * n - 54), n >= 30});
    return h;
}

std::shared_ptr<BatteryPanelView> panelOf(const BatteryReading& reading, const BatteryHistory::History& history) {
    return std::make_shared<BatteryPanelView>(reading, history, DrainReading{}, Panel::width,
                                              std::weak_ptr<void>{}, nullptr, nullptr);
}

bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

void panel(const PanelsSelfTest::Check& check) {
    const BatteryReading reading = baseReading();
    const auto view = panelOf(reading, historyFixture());
    const auto texts = probes::texts(*view);
    const double height = view->frame().size.height;
    check("battery panel has height (" + std::to_string(int(height)) + "pt)", height > 180);
    check("battery panel leads with the percentage", has(texts, "82"));
    check("battery panel carries This Mac and the device list", has(texts, "THIS MAC") && has(texts, "CONNECTED DEVICES"));
    const auto top = BatteryPanelView::heroDevices(reading);
    const auto header = std::find(texts.begin(), texts.end(), "CONNECTED DEVICES");
    check("the top row holds the two lowest accessories; the list holds the third",
          top.size() == 2 && top[0].name == "TEST Mouse" && top[1].name == "TEST Keyboard" &&
              std::count(texts.begin(), texts.end(), "TEST Headphones") == 1 &&
              std::count(texts.begin(), texts.end(), "TEST Mouse") == 1 &&
              std::find(header, texts.end(), "TEST Headphones") != texts.end());
    check("battery panel converts minutes to hours and minutes", has(texts, "4h 5m"));
    check("battery panel names the connected device", has(texts, "TEST Headphones"));
    std::printf("LEFT OUT full names, not-connected devices, no battery and the Mac's name of the battery panel: "
                "they come with the device names and the Mac model\n");
}

void history(const PanelsSelfTest::Check& check) {
    namespace H = BatteryHistory;
    const double now = platform::Clock::wall();
    const auto sample = [](double at, int64_t percent, bool charging = false) {
        return BatterySample{at, percent, charging};
    };
    const BatterySample last = sample(now, 50);
    check("the very first sample is always recorded", H::shouldRecord(std::nullopt, now, 50, false));
    check("negative control: a sample inside the cadence with nothing changed is SKIPPED",
          !H::shouldRecord(last, now + 60, 50, false));
    check("the cadence elapsing records", H::shouldRecord(last, now + 301, 50, false));
    check("plugging in records IMMEDIATELY, whatever the cadence says", H::shouldRecord(last, now + 5, 50, true));

    H::History many;
    for (int i = 0; i < 900; ++i) many = H::appending(sample(now + 300.0 * i, 50), many);
    check("the history is bounded by COUNT (" + std::to_string(many.size()) + " <= " + std::to_string(H::maxSamples) +
              ")",
          many.size() <= H::maxSamples);
    check("samples older than the window are dropped",
          H::appending(sample(now, 70), {sample(now - 60 * 3600.0, 90), sample(now - 50 * 3600.0, 80)}).size() == 1);
    check("negative control: samples INSIDE the window are kept",
          H::appending(sample(now, 70), {sample(now - 3600, 90), sample(now - 1800, 80)}).size() == 3);
    check("a sample dated before the last one is refused, never threaded in",
          H::appending(sample(now - 600, 99), {last}) == H::History{last});

    check("negative control: too little history yields NO series at all",
          !H::series({last, sample(now + 300, 49)}));
    H::History forty;
    for (int n = 0; n < 40; ++n) forty.push_back(sample(now + 300.0 * n, 100 - n));
    const auto series = H::series(forty, 24);
    check("a real history yields a series of the asked-for length", series && series->size() == 24);
    const double first = series && !series->empty() ? series->front() : 0;
    const double lastValue = series && !series->empty() ? series->back() : 100;
    check("the series runs oldest-first and follows the data down", first > lastValue);
    const auto span = H::spanText(forty);
    check("the span is stated in words so a short history cannot read as two full days",
          span && span->find("hour") != std::string::npos);
    check("negative control: a history with no span states nothing", !H::spanText({last}));

    const auto withHistory = probes::texts(*panelOf(baseReading(), historyFixture()));
    check("the battery panel carries the history section", has(withHistory, "LAST 48 HOURS"));
    const auto without = probes::texts(*panelOf(baseReading(), {}));
    check("negative control: with no history there is no history section", !has(without, "LAST 48 HOURS"));
}

void drawing(const PanelsSelfTest::Check& check) {
    probes::rasterise(*panelOf(baseReading(), historyFixture()), "battery", check);
}

void registerWithPanels() {
    PanelsSelfTest::registerGroup("battery panel", &panel);
    PanelsSelfTest::registerGroup("battery history", &history);
    PanelsSelfTest::registerGroup("battery drawing", &drawing);
}

} // namespace orv::BatteryPanelChecks
