// persona-<id>.json: strict decoding, a round trip of whatever decodes, and
// the file as any run but the app reads it (a damaged one left where it is).
#include "Orvelline/profiles/Personas.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"appliedAt":1.5e9,"handEdited":true,"laptop":false,"mainOrder":["orvelline#button","com.getdropbox.dropbox"],"persona":"glance","personaName":"At a glance","version":3})",
            R"({"appliedAt":1e999,"laptop":true,"mainOrder":[],"persona":"","personaName":"","version":4294967296,"handEdited":null})"};
}
std::vector<std::string> dictionary() {
    return {"\"appliedAt\"", "\"handEdited\"", "\"laptop\"", "\"mainOrder\"", "\"persona\"", "\"personaName\"",
            "\"version\"", "true", "null", "1e999", "-2147483649", "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    namespace ps = orv::Personas;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto decoded = ps::decodeStamp(input);
    if (decoded) {
        const auto bytes = ps::encode(*decoded);
        orvfuzz::require(bytes && ps::decodeStamp(*bytes) == decoded, "a stamp does not survive a round trip", input);
    }
    const std::string id = "c56b841824fb0660";
    const std::string path = *ps::stampPath(id);
    (void)fs::writeAtomic(path, input);
    orvfuzz::require(ps::stamp(id) == decoded, "the file was not read as it decodes", input);
    orvfuzz::require(fs::readFile(path) == input, "a reader moved or changed the file", input);
    fs::removeFile(path);
    return 0;
}
