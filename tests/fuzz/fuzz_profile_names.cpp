// profile-names.json, the labels of the display setups: only configuration
// ids with labels from the file are read, a reader leaves the file alone, and
// a new label lands whatever the file held, keeping the labels it had (a
// damaged file kept aside whole by the writer).
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"0123456789abcdef":"Built-in Retina Display","fedcba9876543210":"LG UltraFine + Built-in"})", "{}",
            R"({"not-an-id":"x","0123456789ABCDEF":"upper"})",
            R"({"baf449a3a015f97b":"Built-in Retina Display + DELL U2723QE","c56b841824fb0660":"Built-in Retina Display"})",
            R"({"not-an-id":"x","c56b841824fb0660":7,"":[{"a":null}]})"};
}
std::vector<std::string> dictionary() {
    return {"\"0123456789abcdef\"", "\"c56b841824fb0660\"", "\"baf449a3a015f97b\"", "\"Ombrel Virtual Display\"",
            "\"Unknown Display\"", " + ", "[", "]", "{", "}", "\"\\ud800\"", "\"\\u0000\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace dp = orv::DisplayProfiles;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto tree = platform::jsonio::parseJson(input);
    const bool object = tree.value && tree.value->is_object();
    const std::string id = "c56b841824fb0660";
    std::map<std::string, std::string> index;
    orvfuzz::checkOwnFile(
        dp::labelIndexPath(), input, object,
        [&] {
            index = dp::labelIndex();
            for (const auto& [key, label] : index) {
                orvfuzz::require(dp::isConfigurationID(key), "a label under no setup's id", input);
                orvfuzz::require(tree.value && (*tree.value)[key] == label, "a label that is not in the file", input);
            }
        },
        [&] {
            // The input's own bytes as a label: a name the screens report is outside input too.
            dp::rememberLabel(input.empty() ? std::string("Desk") : input, id);
            platform::fs::WriteBehind::drain(); // landed before the next input replaces the file
            const auto after = dp::labelIndex();
            const auto it = after.find(id);
            orvfuzz::require(it != after.end() && !it->second.empty(), "a new label did not land", input);
            orvfuzz::require(!input.empty() || it->second == "Desk", "a remembered label does not read back", input);
            for (const auto& [key, label] : index)
                if (key != id)
                    orvfuzz::require(after.count(key) && after.at(key) == label, "a label already kept was lost", input);
        });
    return 0;
}
