// profile-names.json, the labels of the display setups: read as any run reads
// it and kept aside by the writer when refused.
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"0123456789abcdef":"Built-in Retina Display","fedcba9876543210":"LG UltraFine + Built-in"})", "{}",
            R"({"not-an-id":"x","0123456789ABCDEF":"upper"})"};
}
std::vector<std::string> dictionary() {
    return {"\"0123456789abcdef\"", "\"Ombrel Virtual Display\"", " + ", "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto tree = platform::simstate::parseJson(input);
    const bool object = tree.value && tree.value->is_object();
    const std::string id = "aaaabbbbccccdddd";
    orvfuzz::checkOwnFile(
        DisplayProfiles::labelIndexPath(), input, object,
        [&] {
            for (const auto& [key, label] : DisplayProfiles::labelIndex()) {
                orvfuzz::require(DisplayProfiles::isConfigurationID(key), "a label under no setup's id", input);
                orvfuzz::require(tree.value && (*tree.value)[key] == label, "a label that is not in the file", input);
            }
        },
        [&] {
            DisplayProfiles::rememberLabel("Desk", id);
            orvfuzz::require(DisplayProfiles::labelIndex()[id] == "Desk", "a remembered label does not read back",
                             input);
        });
    return 0;
}
