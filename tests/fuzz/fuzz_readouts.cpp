// readouts-<id>.json, a display setup's own readout switches: read as any run
// reads them and kept aside by the writer when refused.
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"batteryEnabled":false,"clockEnabled":true,"metricsEnabled":true,"weatherEnabled":false})", "{}"};
}
std::vector<std::string> dictionary() {
    return {"\"clockEnabled\"", "\"weatherEnabled\"", "\"batteryEnabled\"", "\"metricsEnabled\"", "true", "false",
            "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    namespace fs = platform::fs;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string id = "00112233aabbccdd";
    // What the file must hold to be taken: an object of on/off switches.
    const auto tree = platform::jsonio::parseJson(input);
    bool switches = tree.value && tree.value->is_object() && input.size() <= (size_t(64) << 10);
    if (switches)
        for (const auto& [k, v] : tree.value->items()) switches = switches && v.is_boolean();
    std::optional<ReadoutSwitches::Overrides> seen;
    orvfuzz::checkOwnFile(
        ReadoutSwitches::path(id), input, switches, [&] { seen = ReadoutSwitches::overrides(id); },
        [&] { ReadoutSwitches::enableOverride(id, seen.value_or(ReadoutSwitches::Overrides{})); });
    orvfuzz::require(seen.has_value() == switches, "the switches were read otherwise", input);
    if (seen) {
        orvfuzz::require(seen->size() == tree.value->size(), "a switch was lost", input);
        ReadoutSwitches::enableOverride(id, *seen);
        orvfuzz::require(ReadoutSwitches::overrides(id) == seen, "written switches do not read back", input);
        fs::removeFile(ReadoutSwitches::path(id));
    }
    return 0;
}
