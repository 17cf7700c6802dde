#pragma once
// A byte rate as the bar prints it: one short token in decimal units with
// one letter and no "B/s" ("0K", "85K", "2.5M", "1.1G"). The metrics
// sampler's formatter; it sits here so the readout samples print rates
// exactly as the bar does.
#include <string>

namespace orv::MetricsSampler {

// Below 1000 "0K", never a byte count; "%.0fK", "%.1fM", "%.1fG" above,
// always with a "." whatever the locale.
std::string fmtRate(double bytesPerSecond);

} // namespace orv::MetricsSampler
