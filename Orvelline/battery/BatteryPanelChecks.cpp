#include "Orvelline/battery/BatteryPanelChecks.hpp"

#include <cstdio>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::BatteryPanelChecks {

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
    std::printf("LEFT OUT the history section of the battery panel: the battery panel is not built yet\n");
}

void registerWithPanels() { PanelsSelfTest::registerGroup("battery history", &history); }

} // namespace orv::BatteryPanelChecks
