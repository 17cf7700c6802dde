#include "platform/sampler/HostLoad.hpp"

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace platform::sampler {

std::optional<std::vector<uint32_t>> cpuTicks() {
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

bool debuggerAttached() {
    const auto text = fs::readFile("/proc/self/status");
    if (!text) return false;
    const auto at = text->find("TracerPid:");
    if (at == std::string::npos) return false;
    return std::atol(text->c_str() + at + 10) != 0;
}

} // namespace platform::sampler
