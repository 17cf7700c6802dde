// seen-apps.json: decoding (dates range-checked) and the file as loaded.
#include <cmath>

#include "Orvelline/census/NewItems.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"adopted":true,"firstSeen":{"a":-63114076800.0,"b":10.0,"app:Name":1e10}})",
            R"({"adopted":false,"firstSeen":{}})"};
}
std::vector<std::string> dictionary() {
    return {"\"adopted\"", "\"firstSeen\"", "true", "false", "1e300", "-63114076800.0", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto decoded = NewItems::decode(input, &why);
    orvfuzz::require(decoded.has_value() || !why.empty(), "a refused record without a sentence", input);
    if (decoded) {
        for (const auto& [key, at] : decoded->firstSeen)
            orvfuzz::require(std::isfinite(at), "a first-seen date out of range was read", input);
        orvfuzz::require(NewItems::decode(NewItems::encode(*decoded)).has_value(), "a record does not survive a round trip",
                         input);
    }
    (void)fs::writeAtomic(NewItems::path(), input);
    const SeenBar loaded = NewItems::load();
    const auto copies = orvfuzz::takeDamagedCopies("seen-apps.json");
    if (decoded) orvfuzz::require(copies.empty() && loaded.adopted == decoded->adopted, "a good record was not read", input);
    else orvfuzz::require(copies.size() == 1 && copies[0] == input && loaded == SeenBar(), "a damaged record was not kept aside whole", input);
    fs::removeFile(NewItems::path());
    return 0;
}
