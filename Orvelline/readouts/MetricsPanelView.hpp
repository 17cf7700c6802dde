#pragma once
// The metrics item's dropdown: the processor as its headline, the last few
// processor samples, meters for processor, memory and disk, the network
// rates, and the Activity Monitor and settings actions. Built from one
// reading, and built again from each later one while it is open. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/panels/HoverRow.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/ui/View.hpp"

namespace orv {

struct MetricsReading {
    std::optional<double> cpu;    // fractions 0...1
    std::optional<double> memory;
    std::optional<double> disk;   // the volume at "/"
    std::optional<double> down;   // bytes per second
    std::optional<double> up;
    std::vector<double> cpuHistory; // fractions, oldest first
};

class MetricsPanelView : public platform::ui::View {
public:
    static constexpr size_t stripCells = 5;
    static constexpr double sampleSeconds = 5; // the item's tick, one sample each

    MetricsPanelView(const MetricsReading& reading, double width, std::weak_ptr<void> target,
                     PanelSelector settingsAction, PanelSelector activityAction);
    explicit MetricsPanelView(const MetricsReading& reading, double width = Panel::width)
        : MetricsPanelView(reading, width, {}, {}, {}) {}

    // Every band again from a newer reading, at the same width.
    void update(const MetricsReading& reading);

    // A fraction as the panel prints it, rounded as the bar rounds: "13%"
    // for 0.127, "12%" for 0.125, "–" when absent.
    static std::string percentText(const std::optional<double>& fraction);
    // The strip's title for that many cells: "Last 25 seconds".
    static std::string stripTitle(size_t cells);

private:
    std::weak_ptr<void> target_;
    PanelSelector settingsAction_, activityAction_;
};

} // namespace orv
