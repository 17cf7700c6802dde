// The simulated Mac's power.json as another process or a person left it.
#include "platform/power/PowerSources.hpp"
#include "tests/fuzz/SimStateFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {R"({"information":true,"providing":"Battery Power","sources":[{"Type":"InternalBattery","Current Capacity":76,"Max Capacity":100,"Power Source State":"Battery Power","Is Charging":false,"Is Charged":false}]})",
            R"({"information":false,"providing":null,"sources":[]})"};
}
std::vector<std::string> dictionary() {
    return {"\"information\"", "\"providing\"", "\"sources\"", "\"Type\"", "\"Current Capacity\"",
            "\"Max Capacity\"", "\"Power Source State\"", "\"AC Power\"", "\"Battery Power\"", "\"Is Charging\"",
            "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace pw = platform::power;
    const std::string input(reinterpret_cast<const char*>(data), size);
    orvfuzz::checkStateFile(
        "power.json", input,
        [&] {
            if (const auto s = pw::sources())
                for (const auto& src : s->list)
                    orvfuzz::require(src.state == pw::kACPower || src.state == pw::kBatteryPower,
                                     "a source in an unknown state", input);
        },
        pw::lastProblem, [] { return pw::setProviding(std::string(pw::kACPower)); });
    return 0;
}
