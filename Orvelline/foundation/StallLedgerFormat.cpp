// The few pure helpers the stall ledger's record format rests on.
#include "Orvelline/foundation/StallLedger.hpp"

#include <charconv>
#include <cmath>

#include "Orvelline/foundation/DoubleText.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv {

namespace {
std::string describe(double v) { return doubleDescription(v); }
} // namespace

namespace StallLedgerFormat {

double roundTo(double x, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(x * scale) / scale; // std::round: halves away from zero
}

std::optional<double> busyShare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    if (before.size() != after.size() || before.empty() || before.size() % 4 != 0) return std::nullopt;
    uint64_t busy = 0, idle = 0;
    for (size_t i = 0; i < before.size(); i += 4) {
        auto d = [&](size_t k) { return static_cast<uint64_t>(static_cast<uint32_t>(after[i + k] - before[i + k])); };
        busy += d(0) + d(1) + d(3);
        idle += d(2);
    }
    if (busy + idle == 0) return std::nullopt;
    return roundTo(static_cast<double>(busy) / static_cast<double>(busy + idle), 3);
}

std::string demangle(const std::string& symbol) {
    std::string text = symbol;
    const bool mangled = symbol.rfind("_Z", 0) == 0 || symbol.rfind("__Z", 0) == 0;
    if (mangled) {
        std::string d = platform::sampler::demangle(symbol[1] == '_' ? symbol.substr(1) : symbol);
        if (d != symbol && d != symbol.substr(1)) {
            // A trailing result type is noise in a frame name.
            const auto arrow = d.rfind(" -> ");
            if (arrow != std::string::npos) {
                const std::string after = d.substr(arrow + 4);
                const bool endsCall = d.size() >= 2 && d.compare(d.size() - 2, 2, "()") == 0;
                if (after.find('(') == std::string::npos || endsCall) d = d.substr(0, arrow);
            }
            text = d;
        }
    }
    if (text.size() > 160) text.resize(160);
    return text;
}

std::optional<std::string> validate(const StallLedgerConfig& c) {
    const double ping = c.pingInterval, thr = c.stallThreshold, beat = c.heartbeatInterval;
    if (!std::isfinite(ping) || !std::isfinite(thr) || !std::isfinite(beat))
        return "an interval is not a finite number";
    if (ping < 0.005 || ping > 1) return "pingInterval " + describe(ping) + " s is outside 0.005 to 1 s";
    if (thr < 2 * ping || thr > 10) return "stallThreshold " + describe(thr) + " s is outside two pings to 10 s";
    if (beat < 1 || beat > 86400)
        return "heartbeatInterval " + describe(beat) + " s is outside 1 s to a day";
    return std::nullopt;
}

std::string ourRoot(const std::string& executable) {
    const std::string mark = ".app/Contents/";
    const auto at = executable.find(mark);
    if (at == std::string::npos) return executable;
    return executable.substr(0, at + mark.size());
}

} // namespace StallLedgerFormat

} // namespace orv
