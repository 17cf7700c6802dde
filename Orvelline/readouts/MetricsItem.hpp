#pragma once
// The metrics status item: a short text in the bar (the person's metrics
// design, "C 12%  M 63%  ↓85K" by default) redrawn every 5 s, and on a
// press the metrics dropdown, which follows each tick while open. The shell owns the one item; sync() creates
// or removes its status item as the readout switch and the combined item
// say. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/readouts/MetricsSampler.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
class StatusItem;
}

namespace orv {

class MetricsPanelView;

class MetricsItem : public std::enable_shared_from_this<MetricsItem> {
public:
    static constexpr const char* autosaveName = "orvelline.metrics";
    static constexpr const char* toolTip = "Orvelline metrics";
    static constexpr const char* emptyText = "\u2013"; // no element gave a value
    static constexpr const char* enabledKey = "metricsEnabled";
    static constexpr const char* activityMonitorPath = "/System/Applications/Utilities/Activity Monitor.app";
    static constexpr double interval = 5;
    static constexpr double tolerance = 1;
    static constexpr size_t historyLength = 12;

    static std::shared_ptr<MetricsItem> make();
    ~MetricsItem();
    MetricsItem(const MetricsItem&) = delete;
    MetricsItem& operator=(const MetricsItem&) = delete;

    // The readout switch ("metricsEnabled", off unless set, through rules and
    // the display setup) while the combined item is off.
    static bool isEnabled();
    // Creates the status item when enabled and absent, removes it when disabled.
    void sync();
    void teardown() { stop(); }
    // The text the bar shows now; "" without an item.
    std::string previewText() const;
    // One tick: samples, walks the design, touches the bar only on a change.
    void render();
    // The button's action: the dropdown with the tick's reading.
    void clicked();
    // After each tick: the open dropdown shows the reading the bar shows.
    void followPanel();
    // The dropdown's actions.
    void openPrefs();
    void openActivityMonitor();

    // ---- State (read by tests)
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    bool timerRunning() const { return timer_ != 0 && platform::MainLoop::isPending(timer_); }
    const std::string& lastRendered() const { return lastRendered_; }
    const std::vector<double>& cpuHistory() const { return cpuHistory_; }

private:
    MetricsItem() = default;
    void start();
    void stop();

    std::shared_ptr<platform::ui::StatusItem> item_;
    std::weak_ptr<MetricsPanelView> panel_; // the dropdown, while it is open
    platform::TimerId timer_ = 0;
    std::string lastRendered_;
    std::vector<double> cpuHistory_; // fractions, oldest first; kept across stops
    // The last tick's processor reading (percent): the one the bar, the
    // dropdown's headline and its strip's "now" all show.
    std::optional<double> lastCpu_;
    // The last tick's network rates, for the dropdown.
    std::optional<MetricsSampler::NetRates> lastNet_;
};

} // namespace orv
