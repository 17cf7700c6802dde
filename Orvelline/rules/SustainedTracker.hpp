#pragma once
// How long each metric has stayed above each threshold a rule uses, from the
// readings the runner feeds it. A gap of more than 15 s between readings (a
// sleep) ends a run. Main thread.
#include <map>
#include <string>

namespace orv {

class SustainedTracker {
public:
    static constexpr double maxGap = 15; // seconds

    // A reading (percent) for a metric and threshold at `now` (seconds).
    void feed(const std::string& metric, double value, double threshold, double now);
    // Whole seconds the metric has stayed strictly above the threshold.
    long long secondsAbove(const std::string& metric, double threshold, double now) const;
    // No reading was available: every clock of the metric stops.
    void reset(const std::string& metric);

    // "cpu@80.0": one clock per metric and threshold.
    static std::string key(const std::string& metric, double threshold);

private:
    std::map<std::string, double> since_;
    std::map<std::string, double> lastFed_;
};

} // namespace orv
