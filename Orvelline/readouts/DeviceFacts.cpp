#include "Orvelline/readouts/DeviceFacts.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Orvelline/readouts/MacModel.hpp"
#include "Orvelline/readouts/OmbrelPresence.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {
namespace {

std::string formatted(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// "macOS 26.1 (25B78)": the patch only when it is 1 or more.
std::string systemVersion() {
    const std::string version = platform::ws::WindowServer::shared().osVersion();
    int part[3] = {0, 0, 0};
    const char* at = version.c_str();
    for (int i = 0; i < 3 && *at; ++i) {
        char* end = nullptr;
        part[i] = int(std::strtol(at, &end, 10));
        at = *end == '.' ? end + 1 : end + std::string(end).size();
    }
    std::string out = "macOS " + std::to_string(part[0]) + "." + std::to_string(part[1]);
    if (part[2] >= 1) out += "." + std::to_string(part[2]);
    if (const auto build = DeviceFacts::sysctlString("kern.osversion")) out += " (" + *build + ")";
    return out;
}

} // namespace

std::optional<std::string> DeviceFacts::sysctlString(const std::string& name) {
    auto v = platform::host::sysctlString(name);
    if (v && v->empty()) return std::nullopt;
    return v;
}

std::optional<int64_t> DeviceFacts::sysctlInt(const std::string& name) { return platform::host::sysctlInt(name); }

std::pair<std::optional<std::string>, std::optional<std::string>> DeviceFacts::primaryNetwork() {
    namespace net = platform::network;
    const auto global = net::ipv4Global();
    if (!global || !global->primaryInterface) return {};
    const std::string bsd = *global->primaryInterface;
    std::string name = bsd;
    if (const auto list = net::interfaces())
        for (const auto& i : *list)
            if (i.name == bsd && !i.displayName.empty()) name = i.displayName;
    const auto addresses = net::ipv4Addresses(bsd);
    return {name, addresses.empty() ? std::nullopt : std::optional(addresses.front().address)};
}

DeviceFacts DeviceFacts::read() {
    DeviceFacts f;
    f.model = MacModel::displayName();
    f.chip = sysctlString("machdep.cpu.brand_string");
    const auto p = sysctlInt("hw.perflevel0.physicalcpu"), e = sysctlInt("hw.perflevel1.physicalcpu");
    if (p && e)
        f.cores = std::to_string(*p + *e) + " (" + std::to_string(*p) + " + " + std::to_string(*e) + ")";
    else if (const auto n = sysctlInt("hw.ncpu"))
        f.cores = std::to_string(*n) + " cores";
    f.memoryTotal = platform::host::physicalMemory();
    if (const auto vm = platform::sampler::vmStatistics())
        f.memoryUsed = (vm->activePages + vm->wiredPages + vm->compressorPages) * vm->pageSize;
    if (const auto v = platform::sampler::volumeBlocks("/"); v && v->blockSize) {
        f.storageTotal = int64_t(v->total * v->blockSize);
        f.storageFree = int64_t(v->available * v->blockSize);
    }
    f.macOS = systemVersion();
    if (const auto boot = sysctlInt("kern.boottime")) f.uptime = platform::Clock::wall() - double(*boot);
    std::tie(f.network, f.address) = primaryNetwork();
    f.ombrelViewers = OmbrelPresence::viewers();
    return f;
}

std::string DeviceFacts::gb(uint64_t bytes) {
    const double g = double(bytes) / double(uint64_t(1) << 30);
    if (g >= 10) return formatted("%.0f GB", std::round(g));
    return formatted("%.1f GB", g);
}

std::string DeviceFacts::storage(int64_t bytes) {
    const double t = double(bytes) / 1e12;
    if (t >= 1) return formatted("%.1f TB", t);
    return formatted("%.0f GB", std::round(double(bytes) / 1e9));
}

std::string DeviceFacts::duration(double seconds) {
    const int64_t m = int64_t(seconds / 60);
    if (m < 60) return std::to_string(m) + " min";
    if (m < 1440) return std::to_string(m / 60) + " hr " + std::to_string(m % 60) + " min";
    const int64_t days = m / 1440;
    return std::to_string(days) + " day" + (days == 1 ? "" : "s") + ", " + std::to_string(m % 1440 / 60) + " hr";
}

std::vector<std::pair<std::string, std::string>> DeviceFacts::rows() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (cores) out.emplace_back("Cores", *cores);
    if (!macOS.empty()) out.emplace_back("System", macOS);
    if (uptime) out.emplace_back("Running for", duration(*uptime));
    if (network) out.emplace_back("Network", *network);
    if (address) out.emplace_back("Address", *address);
    return out;
}

std::vector<DeviceFacts::Meter> DeviceFacts::meters() const {
    std::vector<Meter> out;
    if (memoryTotal != 0 && memoryUsed) {
        std::string used = gb(*memoryUsed);
        used.resize(used.size() - 3); // " GB"
        out.push_back({"Memory in use", double(*memoryUsed) / double(memoryTotal), used + " of " + gb(memoryTotal)});
    }
    if (storageTotal && *storageTotal > 0 && storageFree)
        out.push_back({"Storage", 1 - double(*storageFree) / double(*storageTotal), storage(*storageFree) + " free"});
    return out;
}

std::optional<std::string> DeviceFacts::ombrelText() const {
    if (ombrelViewers <= 0) return std::nullopt;
    if (ombrelViewers == 1) return "Live through Ombrel \u00b7 1 viewer";
    return "Live through Ombrel \u00b7 " + std::to_string(ombrelViewers) + " viewers";
}

void DeviceFacts::selfTest(const Check& check) {
    const DeviceFacts live = read();
    auto hasMeter = [&](const std::string& prefix) {
        for (const auto& m : live.meters())
            if (m.label.rfind(prefix, 0) == 0) return true;
        return false;
    };
    bool system = false;
    for (const auto& [label, value] : live.rows()) system = system || label == "System";
    check(live.memoryTotal != 0 && hasMeter("Memory"), "overview: memory is read from this Mac (" + gb(live.memoryTotal) + ")");
    check(hasMeter("Storage") && system, "overview: storage and the macOS version are read");
    check(duration(273600) == "3 days, 4 hr" && duration(3900) == "1 hr 5 min" && storage(4'000'000'000'000) == "4.0 TB" &&
              gb(uint64_t(256) << 30) == "256 GB",
          "overview: durations and sizes read in plain words");
    DeviceFacts none;
    check(!none.ombrelText(), "negative control: with no viewer, the header shows no Ombrel pill");
    DeviceFacts one;
    one.ombrelViewers = 1;
    check(one.ombrelText() == "Live through Ombrel \u00b7 1 viewer",
          "overview: a connected viewer shows as a live pill in the header");
}

} // namespace orv
