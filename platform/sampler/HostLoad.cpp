#include "platform/sampler/HostLoad.hpp"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace platform::sampler {
namespace {

std::mutex& scriptLock() {
    static std::mutex m;
    return m;
}

std::optional<testing::Script>& script() {
    static std::optional<testing::Script> s;
    return s;
}

// The scripted field, when a script is set.
template <typename T>
std::optional<std::optional<T>> scripted(std::optional<T> testing::Script::*field) {
    std::lock_guard<std::mutex> hold(scriptLock());
    if (!script()) return std::nullopt;
    return (*script()).*field;
}

} // namespace

void testing::setScript(std::optional<Script> s) {
    std::lock_guard<std::mutex> hold(scriptLock());
    script() = std::move(s);
}

std::optional<std::vector<uint32_t>> cpuTicks() {
    if (auto fixed = scripted(&testing::Script::ticks)) return *fixed;
    const auto text = fs::readFile("/proc/stat");
    if (!text) return std::nullopt;
    std::vector<uint32_t> ticks;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // "cpuN user nice system idle iowait irq softirq ..."; the bare "cpu"
        // line is the sum and is left out.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line);
        std::string name;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        fields >> name >> user >> nice >> system >> idle;
        if (!fields) return std::nullopt;
        fields >> iowait >> irq >> softirq; // absent on very old kernels
        ticks.push_back(static_cast<uint32_t>(user));
        ticks.push_back(static_cast<uint32_t>(system + irq + softirq));
        ticks.push_back(static_cast<uint32_t>(idle + iowait));
        ticks.push_back(static_cast<uint32_t>(nice));
    }
    if (ticks.empty()) return std::nullopt;
    return ticks;
}

int activeProcessorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<double> loadAverage1() {
    double load[1];
    if (getloadavg(load, 1) < 1) return std::nullopt;
    return load[0];
}

std::optional<double> ownRunQueueWait() {
    uint64_t ns = 0;
    bool any = false;
    for (const auto& task : fs::listNames("/proc/self/task")) {
        // "<on cpu ns> <waiting ns> <slices>"; a thread that ended meanwhile is skipped.
        const auto text = fs::readFile("/proc/self/task/" + task + "/schedstat");
        if (!text) continue;
        std::istringstream in(*text);
        uint64_t onCpu = 0, waiting = 0;
        if (!(in >> onCpu >> waiting)) continue;
        ns += waiting;
        any = true;
    }
    if (!any) return std::nullopt;
    return double(ns) / 1e9;
}

std::optional<VmStatistics> vmStatistics() {
    if (auto fixed = scripted(&testing::Script::vm)) return *fixed;
    const auto text = fs::readFile("/proc/meminfo");
    if (!text) return std::nullopt;
    // "Name:   1234 kB" lines; every field read here is in kB.
    const std::string padded = "\n" + *text;
    auto kb = [&](const char* name) -> std::optional<uint64_t> {
        const std::string key = std::string("\n") + name + ":";
        const auto at = padded.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtoull(padded.c_str() + at + key.size(), nullptr, 10);
    };
    const auto total = kb("MemTotal");
    const auto active = kb("Active");
    if (!total || !active || *total == 0) return std::nullopt;
    const long page = sysconf(_SC_PAGESIZE);
    const uint64_t pageSize = page > 0 ? uint64_t(page) : 4096;
    const uint64_t pageKb = pageSize / 1024 ? pageSize / 1024 : 1;
    VmStatistics s;
    s.pageSize = pageSize;
    s.physicalBytes = *total * 1024;
    s.activePages = *active / pageKb;
    // The kernel's own memory stands for the wired pages, zswap for the compressor.
    const uint64_t wiredKb = kb("Unevictable").value_or(0) + kb("SUnreclaim").value_or(0) +
                             kb("KernelStack").value_or(0) + kb("PageTables").value_or(0);
    s.wiredPages = wiredKb / pageKb;
    s.compressorPages = kb("Zswap").value_or(0) / pageKb;
    return s;
}

std::optional<VolumeBlocks> volumeBlocks(const std::string& path) {
    if (auto fixed = scripted(&testing::Script::volume)) return *fixed;
    struct statvfs st{};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    return VolumeBlocks{uint64_t(st.f_blocks), uint64_t(st.f_bfree), uint64_t(st.f_frsize ? st.f_frsize : st.f_bsize),
                        uint64_t(st.f_bavail)};
}

bool debuggerAttached() {
    const auto text = fs::readFile("/proc/self/status");
    if (!text) return false;
    const auto at = text->find("TracerPid:");
    if (at == std::string::npos) return false;
    return std::atol(text->c_str() + at + 10) != 0;
}

} // namespace platform::sampler
