// profile-names.json, the display setups' labels: only configuration ids
// with string labels are read, a reader leaves the file alone, and a new
// label lands whatever the file held (a damaged file kept aside whole).
#include <nlohmann/json.hpp>

#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "platform/simstate/JsonReader.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"baf449a3a015f97b":"Built-in Retina Display + DELL U2723QE","c56b841824fb0660":"Built-in Retina Display"})",
            R"({"not-an-id":"x","c56b841824fb0660":7,"":[{"a":null}]})"};
}
std::vector<std::string> dictionary() {
    return {"\"c56b841824fb0660\"", "\"baf449a3a015f97b\"", "\"Unknown Display\"", "\" + \"", "{", "}", "[", "]",
            "\"\\u0000\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    namespace dp = orv::DisplayProfiles;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = dp::labelIndexPath();
    (void)fs::writeAtomic(path, input);
    const auto index = dp::labelIndex();
    for (const auto& [id, label] : index)
        orvfuzz::require(dp::isConfigurationID(id), "a key that is not a configuration id was read", input);
    orvfuzz::require(fs::readFile(path) == input, "a reader moved or changed the file", input);
    if (input.empty()) return 0; // no label is remembered, so nothing is written
    const bool readable = platform::simstate::parseBounded(input).is_object();
    // The input's own bytes as a label: a name the screens report is outside input too.
    dp::rememberLabel(input, "c56b841824fb0660");
    const auto copies = orvfuzz::takeDamagedCopies("profile-names.json");
    const auto after = dp::labelIndex();
    const auto it = after.find("c56b841824fb0660");
    orvfuzz::require(it != after.end() && !it->second.empty(), "a new label did not land", input);
    for (const auto& [id, label] : index)
        if (id != "c56b841824fb0660")
            orvfuzz::require(after.count(id) && after.at(id) == label, "a label already kept was lost", input);
    if (readable)
        orvfuzz::require(copies.empty(), "a readable index was kept aside", input);
    else
        orvfuzz::require(copies.size() == 1 && copies[0] == input, "a damaged index was not kept aside whole", input);
    fs::removeFile(path);
    return 0;
}
