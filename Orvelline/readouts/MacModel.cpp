#include "Orvelline/readouts/MacModel.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::MacModel {
namespace {

struct State {
    std::optional<std::string> identifier;
    bool resolving = false;
    bool asked = false; // never reset: a failed run is not retried
};

State& state() {
    static State s;
    return s;
}

} // namespace

const std::string& identifier() {
    auto& id = state().identifier;
    if (!id) id = platform::host::sysctlString("hw.model").value_or("");
    return *id;
}

std::string cacheKey() { return "macModelName." + identifier(); }

std::optional<std::string> deviceTreeName() {
    const auto raw = platform::host::deviceTreeProductName();
    if (!raw) return std::nullopt;
    const std::string junk(" \t\n\r\v\f\0", 7);
    const auto first = raw->find_first_not_of(junk);
    if (first == std::string::npos) return std::nullopt;
    return raw->substr(first, raw->find_last_not_of(junk) - first + 1);
}

std::optional<std::string> name() {
    if (auto tree = deviceTreeName()) return tree;
    return platform::Defaults::standard().getString(cacheKey());
}

std::string displayName() { return name().value_or("This Mac"); }

void resolveIfNeeded(std::function<void()> done) {
    if (deviceTreeName()) return;
    if (platform::Defaults::standard().getString(cacheKey())) return;
    State& s = state();
    if (s.resolving || s.asked) return;
    s.resolving = s.asked = true;
    const std::string key = cacheKey();
    platform::dispatchGlobal(platform::QoS::Utility, [key, done = std::move(done)] {
        auto answer = askSystemInformation();
        platform::MainLoop::post([key, done, answer = std::move(answer)] {
            state().resolving = false;
            if (!answer) return;
            (void)platform::Defaults::standard().set(key, platform::Value(*answer));
            if (done) done();
        });
    });
}

std::optional<std::string> askSystemInformation() {
    platform::SpawnOptions o;
    o.executable = "/usr/sbin/system_profiler";
    o.arguments = {"-json", "SPHardwareDataType"};
    o.err = platform::Stream::Null;
    o.keepOutputBytes = platform::jsonio::kMaxJsonBytes; // a longer answer is unreadable anyway
    const auto run = platform::runProcess(o);
    if (!run.status.started()) return std::nullopt;
    return machineName(run.output);
}

std::optional<std::string> machineName(std::string_view json) {
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto list = j.find("SPHardwareDataType");
    if (list == j.end() || !list->is_array() || list->empty() || !(*list)[0].is_object()) return std::nullopt;
    const auto& first = (*list)[0];
    const auto machine = first.find("machine_name");
    if (machine == first.end() || !machine->is_string() || machine->get<std::string>().empty()) return std::nullopt;
    return machine->get<std::string>();
}

std::string symbolName(const std::optional<std::string>& name) {
    // In this order: "MacBook Pro" is a laptop, never the Mac Pro tower.
    const std::string n = platform::intl::asciiLower(name.value_or(""));
    if (n.find("macbook") != std::string::npos) return "laptopcomputer";
    if (n.find("mac studio") != std::string::npos) return "macstudio";
    if (n.find("mac mini") != std::string::npos) return "macmini";
    if (n.find("mac pro") != std::string::npos) return "macpro.gen3";
    return "desktopcomputer";
}

std::string symbol() {
    const std::string s = symbolName(name());
    return platform::symbols::exists(s) ? s : "desktopcomputer";
}

void selfTest(const Check& check) {
    check(symbolName("Mac Studio") == "macstudio", "mac model: the Mac Studio draws the Mac Studio, not a battery");
    check(symbolName("Mac mini") == "macmini" && symbolName("Mac Pro") == "macpro.gen3",
          "mac model: a Mac mini and a Mac Pro draw themselves");
    check(symbolName("MacBook Pro (14-inch, M5 Max)") == "laptopcomputer",
          "negative control: \"MacBook Pro\" is a laptop, never the Mac Pro tower");
    check(symbolName(std::nullopt) == "desktopcomputer" && symbolName("iMac") == "desktopcomputer",
          "mac model: an unknown Mac and an iMac draw a desktop");
    const char* measured =
        R"({"SPHardwareDataType":[{"machine_name":"Mac Studio","machine_model":"Mac17,15","chip_type":"Apple M5 Ultra"}]})";
    check(machineName(measured) == "Mac Studio",
          "mac model: System Information's machine_name is read (the measured Mac Studio, Mac17,15)");
    check(!machineName("{}"), "negative control: an empty System Information answer names nothing");
}

namespace testing {
void reset() { state() = {}; }
bool resolving() { return state().resolving; }
} // namespace testing

} // namespace orv::MacModel
