#pragma once
// What the rules ask of later subsystems, filled by the app at start
// (wireServices). Unset, a metric has no reading. Main thread.
// Filled in `app/Wiring.cpp`.
#include <functional>
#include <optional>
#include <string>

namespace orv::RulesServices {

// A metric's reading in percent: "cpu" the processor load since the last
// reading, "memory" the memory in use, "disk" the use of the volume holding
// "/". None when it cannot be read or the metric is unknown.
inline std::function<std::optional<double>(const std::string& metric)> sampleMetric;

} // namespace orv::RulesServices
