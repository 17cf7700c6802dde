#include "Orvelline/items/RateText.hpp"

#include <charconv>

namespace orv::MetricsSampler {

std::string fmtRate(double x) {
    if (!(x >= 1000)) return "0K"; // NaN too
    double value = x / 1000;
    int decimals = 0;
    char unit = 'K';
    if (x >= 1'000'000'000) {
        value = x / 1'000'000'000;
        decimals = 1;
        unit = 'G';
    } else if (x >= 1'000'000) {
        value = x / 1'000'000;
        decimals = 1;
        unit = 'M';
    }
    // to_chars rounds as printf does but never reads the locale.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr;
    return std::string(buf, end) + unit;
}

} // namespace orv::MetricsSampler
