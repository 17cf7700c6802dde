#pragma once
// The metrics item's dropdown: the processor as its headline, the last few
// processor samples, meters for processor, memory and disk, the network
// rates, and the Activity Monitor and settings actions. Built afresh from
// one reading on every click; it keeps nothing but its subviews. Main thread.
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

    MetricsPanelView(const MetricsReading& reading, double width, std::weak_ptr<void> target,
                     PanelSelector settingsAction, PanelSelector activityAction);
    explicit MetricsPanelView(const MetricsReading& reading, double width = Panel::width)
        : MetricsPanelView(reading, width, {}, {}, {}) {}

    // A fraction as the panel prints it: "13%" for 0.125, "–" when absent.
    static std::string percentText(const std::optional<double>& fraction);
};

} // namespace orv
