#include "Orvelline/readouts/MetricsPanelView.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/readouts/MetricsSampler.hpp"

namespace orv {
namespace {

const char* const kNone = "\u2013";

// Rounded as the bar's "%.0f" rounds (a half to even), so both read alike.
std::string wholePercent(double fraction) { return std::to_string(std::lround(std::nearbyint(fraction * 100))); }

std::string rateText(const std::optional<double>& rate) { return rate ? MetricsSampler::fmtRate(*rate) : kNone; }

} // namespace

std::string MetricsPanelView::percentText(const std::optional<double>& fraction) {
    return fraction ? wholePercent(*fraction) + "%" : kNone;
}

MetricsPanelView::MetricsPanelView(const MetricsReading& r, double w, std::weak_ptr<void> target,
                                   PanelSelector settingsAction, PanelSelector activityAction)
    : View(platform::Rect{0, 0, w, 10}), target_(std::move(target)), settingsAction_(std::move(settingsAction)),
      activityAction_(std::move(activityAction)) {
    setIdentifier("metrics-panel");
    update(r);
}

std::string MetricsPanelView::stripTitle(size_t cells) {
    return "Last " + std::to_string(cells * size_t(sampleSeconds)) + " seconds";
}

void MetricsPanelView::update(const MetricsReading& r) {
    removeAllSubviews();
    const double w = frame().size.width;
    std::vector<Panel::ViewPtr> bands;
    bands.push_back(Panel::hero("cpu", r.cpu ? wholePercent(*r.cpu) : kNone, "%", "Processor in use right now", w));

    if (r.cpuHistory.size() > 1) {
        bands.push_back(Panel::divider(w));
        // One sample a tick, the newest few, oldest first: the title says how long they span.
        const size_t first = r.cpuHistory.size() - std::min(stripCells, r.cpuHistory.size());
        bands.push_back(Panel::sectionHeader(stripTitle(r.cpuHistory.size() - first), w));
        std::vector<Panel::StripItem> cells;
        for (size_t i = first; i < r.cpuHistory.size(); ++i)
            cells.push_back({i + 1 == r.cpuHistory.size() ? "now" : "", percentText(r.cpuHistory[i]), ""});
        bands.push_back(Panel::strip(cells, w));
    }

    bands.push_back(Panel::divider(w));
    bands.push_back(Panel::sectionHeader("Using the most", w));
    for (const auto& [label, value] : {std::pair{"Processor", r.cpu}, {"Memory", r.memory}, {"Disk", r.disk}})
        bands.push_back(Panel::meter(label, value.value_or(0), percentText(value), w));

    bands.push_back(Panel::divider(w));
    bands.push_back(Panel::sectionHeader("Network", w));
    bands.push_back(Panel::row("\u2193", "Down", rateText(r.down), w));
    bands.push_back(Panel::row("\u2191", "Up", rateText(r.up), w));

    bands.push_back(Panel::footer(w, {{"Open Activity Monitor", target_, activityAction_},
                                      {"Metrics Settings\u2026", target_, settingsAction_}}));
    Panel::mount(bands, *this, w);
}

} // namespace orv
