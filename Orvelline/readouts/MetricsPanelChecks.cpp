#include "Orvelline/readouts/MetricsPanelChecks.hpp"

#include <algorithm>

#include "Orvelline/readouts/MetricsPanelView.hpp"

namespace orv::MetricsPanelChecks {
namespace {

namespace probes = PanelsSelfTest::probes;

MetricsReading fixtureReading() {
    MetricsReading r;
    r.cpu = 0.34;
    r.memory = 0.61;
    r.disk = 0.44;
    r.down = 1'500'000;
    r.up = 90'000;
    r.cpuHistory = {0.2, 0.5, 0.3, 0.9, 0.34};
    return r;
}

std::shared_ptr<MetricsPanelView> panelOf(const MetricsReading& r) {
    return std::make_shared<MetricsPanelView>(r, Panel::width, std::weak_ptr<void>(), PanelSelector(), PanelSelector());
}

bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

} // namespace

void panel(const PanelsSelfTest::Check& check) {
    auto view = panelOf(fixtureReading());
    const auto texts = probes::texts(*view);
    const double height = view->frame().size.height;
    check("metrics panel has height (" + std::to_string(int(height)) + "pt)", height > 220);
    check("metrics panel leads with CPU as the hero", has(texts, "34"));
    check("metrics panel carries all three sections",
          has(texts, "LAST 25 SECONDS") && has(texts, "USING THE MOST") && has(texts, "NETWORK"));
    check("metrics panel meters every resource", has(texts, "61%") && has(texts, "44%"));
    const auto unsampled = probes::texts(*panelOf(MetricsReading{}));
    check("negative control: unsampled metrics read as unknown, not as 0%",
          std::count(unsampled.begin(), unsampled.end(), "\u2013") >= 4 && !has(unsampled, "0%"));
}

void drawing(const PanelsSelfTest::Check& check) { probes::rasterise(*panelOf(fixtureReading()), "metrics", check); }

void registerWithPanels() {
    PanelsSelfTest::registerGroup("metrics", &panel);
    PanelsSelfTest::registerGroup("metrics drawing", &drawing);
}

} // namespace orv::MetricsPanelChecks
