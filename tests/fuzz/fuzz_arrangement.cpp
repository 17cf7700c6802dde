// arrangement-<id>.json: strict decoding, a round trip of whatever decodes,
// and the file as the keeper reads and saves it (a reader leaves a damaged
// file alone; a save keeps it aside whole and writes what reads back).
#include <cmath>

#include "Orvelline/restore/Arrangement.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"capturedAt":"2025-03-04T05:06:07Z","configurationID":"c56b841824fb0660","label":"Built-in Retina Display","positions":[{"domain":"com.getdropbox.dropbox","name":"Item-0","value":930.0},{"domain":"com.apple.controlcenter","name":"WiFi","value":1e308}]})",
            R"({"capturedAt":"2025-13-40T25:61:61Z","configurationID":"","positions":[{"domain":"a","name":"b","value":-0.5}],"extra":[[{}]]})"};
}
std::vector<std::string> dictionary() {
    return {"\"capturedAt\"", "\"configurationID\"", "\"label\"", "\"positions\"", "\"domain\"", "\"name\"",
            "\"value\"", "1e999", "-1e999", "null", "\"2025-03-04T05:06:07Z\"", "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    using orv::Arrangement;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto decoded = Arrangement::decode(input);
    if (decoded) {
        for (const auto& p : decoded->positions)
            orvfuzz::require(std::isfinite(p.value), "a position that is not a finite number was read", input);
        orvfuzz::require(Arrangement::decode(decoded->encode()) == decoded, "an arrangement does not survive a round trip",
                         input);
    }

    const std::string id = "c56b841824fb0660";
    const std::string path = Arrangement::path(id);
    (void)fs::writeAtomic(path, input);
    const auto loaded = Arrangement::load(id);
    orvfuzz::require(loaded == decoded, "the file was not read as it decodes", input);
    orvfuzz::require(fs::readFile(path) == input, "a reader moved or changed the file", input);

    const Arrangement next({{"com.getdropbox.dropbox", "Item-0", 930}}, 0, id);
    next.save();
    const auto copies = orvfuzz::takeDamagedCopies("arrangement-" + id + ".json");
    orvfuzz::require(Arrangement::load(id) == next, "a save did not read back", input);
    if (decoded)
        orvfuzz::require(copies.empty(), "a good file was kept aside", input);
    else
        orvfuzz::require(copies.size() == 1 && copies[0] == input, "a damaged file was not kept aside whole", input);
    fs::removeFile(path);
    return 0;
}
