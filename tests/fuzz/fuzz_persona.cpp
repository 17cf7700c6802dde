// persona-<id>.json, the stamp of a setup a persona arranged: strict
// decoding, a round trip of whatever decodes, and the file as command-line
// runs and the running app read it (a damaged one kept aside by the app only).
#include "Orvelline/profiles/Personas.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"appliedAt":1797000000.5,"laptop":false,"mainOrder":["com.a.b-Item-0","com.c.d-Item-1"],"persona":"focus","personaName":"Focus","version":3})",
            R"({"appliedAt":0,"handEdited":true,"laptop":true,"mainOrder":[],"persona":"own","personaName":"","version":-2147483648})",
            R"({"appliedAt":1.5e9,"handEdited":true,"laptop":false,"mainOrder":["orvelline#button","com.getdropbox.dropbox"],"persona":"glance","personaName":"At a glance","version":3})",
            R"({"appliedAt":1e999,"laptop":true,"mainOrder":[],"persona":"","personaName":"","version":4294967296,"handEdited":null})"};
}
std::vector<std::string> dictionary() {
    return {"\"persona\"", "\"personaName\"", "\"version\"", "\"laptop\"", "\"mainOrder\"", "\"appliedAt\"",
            "\"handEdited\"", "true", "null", "1e999", "-2147483649", "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ps = orv::Personas;
    const std::string id = "0123456789abcdef";
    orvfuzz::checkDecodedFile(
        *ps::stampPath(id), std::string(reinterpret_cast<const char*>(data), size), "a stamp",
        [](const std::string& text) { return ps::decodeStamp(text); }, [](const auto& s) { return ps::encode(s); },
        [&] { return ps::stamp(id); });
    return 0;
}
