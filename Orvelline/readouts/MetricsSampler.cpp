#include "Orvelline/readouts/MetricsSampler.hpp"

#include <algorithm>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/wifi/Network.hpp"

namespace orv::MetricsSampler {
namespace {

// The baselines: plain values, read and written on the main thread only.
std::optional<Ticks>& prevTicks() {
    static std::optional<Ticks> prev;
    return prev;
}

struct NetSample {
    NetCounters counters;
    double at = 0;
};

std::optional<NetSample>& prevNet() {
    static std::optional<NetSample> prev;
    return prev;
}

// What cpu() and netRates() reported last.
std::optional<double>& lastLoad() {
    static std::optional<double> last;
    return last;
}
std::optional<NetRates>& lastRates() {
    static std::optional<NetRates> last;
    return last;
}

constexpr double kMinRateInterval = 0.1; // seconds

} // namespace

std::optional<Ticks> cpuTicks() {
    const auto counters = platform::sampler::cpuTicks();
    if (!counters || counters->size() % 4 != 0) return std::nullopt;
    Ticks t;
    // Four counters per processor: user, system, idle, nice; summed in 64 bits.
    for (size_t i = 0; i < counters->size(); i += 4) {
        const uint64_t busy = uint64_t((*counters)[i]) + (*counters)[i + 1] + (*counters)[i + 3];
        t.busy += busy;
        t.total += busy + (*counters)[i + 2];
    }
    return t;
}

std::optional<double> cpuPercent(const Ticks& prev, const Ticks& curr) {
    // A busy count that went backwards (a wrapped 32-bit counter) costs one
    // reading instead of a wrapped difference.
    if (curr.total <= prev.total || curr.busy < prev.busy) return std::nullopt;
    return std::min(100.0, double(curr.busy - prev.busy) * 100.0 / double(curr.total - prev.total));
}

std::optional<double> cpu() {
    platform::assertMain("MetricsSampler::cpu");
    const auto now = cpuTicks();
    if (!now) return std::nullopt;
    std::optional<double> value;
    if (prevTicks() && prevTicks()->total < now->total) value = cpuPercent(*prevTicks(), *now);
    prevTicks() = now;
    if (value) lastLoad() = value;
    return value;
}

std::optional<double> memoryPercent() {
    const auto vm = platform::sampler::vmStatistics();
    if (!vm || vm->physicalBytes == 0) return std::nullopt;
    const double used = double(vm->activePages + vm->wiredPages + vm->compressorPages) * double(vm->pageSize);
    return used * 100.0 / double(vm->physicalBytes);
}

std::optional<double> diskPercent(const std::string& path) {
    const auto v = platform::sampler::volumeBlocks(path);
    if (!v || v->total == 0 || v->blockSize == 0) return std::nullopt;
    const double total = double(v->total) * double(v->blockSize);
    const double free = double(std::min(v->free, v->total)) * double(v->blockSize);
    return (total - free) * 100.0 / total;
}

std::optional<NetCounters> netCounters() {
    const auto list = platform::network::interfaces();
    if (!list) return std::nullopt;
    NetCounters sum;
    for (const auto& i : *list) {
        if (i.name.rfind("lo", 0) == 0) continue;
        // The 64-bit record: a fast link wraps the 32-bit counters within one sample.
        sum.rx += i.received64;
        sum.tx += i.sent64;
    }
    return sum;
}

std::optional<NetRates> netRates() {
    platform::assertMain("MetricsSampler::netRates");
    const auto now = netCounters();
    if (!now) return std::nullopt;
    const double at = platform::Clock::wall();
    std::optional<NetRates> rates;
    if (const auto& prev = prevNet()) {
        const double seconds = at - prev->at;
        if (seconds > kMinRateInterval && now->rx >= prev->counters.rx && now->tx >= prev->counters.tx)
            rates = NetRates{double(now->rx - prev->counters.rx) / seconds, double(now->tx - prev->counters.tx) / seconds};
    }
    prevNet() = NetSample{*now, at};
    if (rates) lastRates() = rates;
    return rates;
}

std::optional<double> lastCpu() { return lastLoad(); }
std::optional<NetRates> lastNetRates() { return lastRates(); }

void resetForTests() {
    prevTicks().reset();
    prevNet().reset();
    lastLoad().reset();
    lastRates().reset();
}

} // namespace orv::MetricsSampler
