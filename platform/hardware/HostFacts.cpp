#include "platform/hardware/HostFacts.hpp"

#include <charconv>
#include <cmath>

#include "platform/runloop/Clock.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace platform::host {
namespace {

namespace ss = platform::simstate;

constexpr const char* kMarketingKey = "marketingName";
constexpr const char* kModelName = "hw.model";

// The fixture Mac: an M5 Max with four performance and six efficiency cores.
struct Default {
    const char* name;
    const char* value; // null: computed
};
constexpr Default kDefaults[] = {
    {"hw.model", nullptr},
    {"machdep.cpu.brand_string", "Apple M5 Max"},
    {"hw.perflevel0.physicalcpu", "4"},
    {"hw.perflevel1.physicalcpu", "6"},
    {"hw.ncpu", "10"},
    {"kern.osversion", "25B78"},
    {"kern.boottime", nullptr},
};

const Default* known(const std::string& name) {
    for (const auto& d : kDefaults)
        if (name == d.name) return &d;
    return nullptr;
}

std::string factKey(const std::string& name) { return "sysctl." + name; }

} // namespace

std::optional<std::string> deviceTreeProductName() {
    const auto stored = ss::machineText(kMarketingKey);
    const std::string name = stored ? *stored : std::string(kDefaultMarketingName);
    if (stored && stored->empty()) return std::nullopt;
    return name + std::string(1, '\0');
}

std::optional<std::string> sysctlString(const std::string& name) {
    const Default* d = known(name);
    if (!d) return std::nullopt;
    if (name == kModelName) return ss::modelIdentifier();
    const auto stored = ss::machineText(factKey(name));
    if (stored) {
        if (stored->empty()) return std::nullopt;
        return stored;
    }
    if (d->value) return std::string(d->value);
    // kern.boottime: the whole seconds of the simulated Mac's boot.
    return std::to_string(int64_t(std::floor(Clock::bootTime())));
}

std::optional<int64_t> sysctlInt(const std::string& name) {
    const auto text = sysctlString(name);
    if (!text) return std::nullopt;
    int64_t v = 0;
    const char* end = text->data() + text->size();
    const auto [at, ec] = std::from_chars(text->data(), end, v);
    if (ec != std::errc() || at != end) return std::nullopt;
    return v;
}

std::vector<std::string> sysctlNames() {
    std::vector<std::string> out;
    for (const auto& d : kDefaults) out.emplace_back(d.name);
    return out;
}

uint64_t physicalMemory() {
    const auto vm = sampler::vmStatistics();
    return vm ? vm->physicalBytes : 0;
}

bool setMarketingName(const std::optional<std::string>& bytes) {
    return ss::setMachineText(kMarketingKey, bytes.value_or(""));
}

bool setSysctl(const std::string& name, const std::optional<std::string>& value) {
    if (!known(name)) return false;
    if (name == kModelName) return ss::setMachineText("model", value.value_or(""));
    return ss::setMachineText(factKey(name), value.value_or(""));
}

bool resetHostFact(const std::string& name) {
    if (name == "marketing-name") return ss::removeMachineFact(kMarketingKey);
    if (!known(name)) return false;
    return ss::removeMachineFact(name == kModelName ? "model" : factKey(name));
}

std::optional<std::string> computerName() { return ss::computerName(); }

} // namespace platform::host
