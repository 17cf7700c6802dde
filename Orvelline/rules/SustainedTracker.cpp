#include "Orvelline/rules/SustainedTracker.hpp"

#include <cmath>
#include <charconv>

namespace orv {

std::string SustainedTracker::key(const std::string& metric, double threshold) {
    // The shortest text that reads back to the same number, with at least one
    // digit after the point: 80 gives "80.0", 80.5 gives "80.5".
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, threshold).ptr;
    std::string number(buf, end);
    if (std::isfinite(threshold) && number.find_first_of(".e") == std::string::npos) number += ".0";
    return metric + "@" + number;
}

void SustainedTracker::feed(const std::string& metric, double value, double threshold, double now) {
    const std::string k = key(metric, threshold);
    auto fed = lastFed_.find(k);
    if (fed != lastFed_.end() && now - fed->second > maxGap) since_.erase(k); // a gap ends the run
    lastFed_[k] = now;
    if (value > threshold) since_.try_emplace(k, now); // NaN is never above
    else since_.erase(k);
}

long long SustainedTracker::secondsAbove(const std::string& metric, double threshold, double now) const {
    const std::string k = key(metric, threshold);
    auto since = since_.find(k);
    auto fed = lastFed_.find(k);
    if (since == since_.end() || fed == lastFed_.end()) return 0;
    if (now - fed->second > maxGap) return 0; // a clock nobody feeds reads 0
    const double s = std::trunc(now - since->second);
    return s > 0 ? static_cast<long long>(std::fmin(s, 1e15)) : 0;
}

void SustainedTracker::reset(const std::string& metric) {
    const std::string prefix = metric + "@";
    for (auto it = since_.begin(); it != since_.end();)
        it = it->first.rfind(prefix, 0) == 0 ? since_.erase(it) : std::next(it);
}

} // namespace orv
