// persona-<id>.json, the stamp of a setup a persona arranged: strict
// decoding, and the file as command-line runs and the running app read it.
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"appliedAt":1797000000.5,"laptop":false,"mainOrder":["com.a.b-Item-0","com.c.d-Item-1"],"persona":"focus","personaName":"Focus","version":3})",
            R"({"appliedAt":0,"handEdited":true,"laptop":true,"mainOrder":[],"persona":"own","personaName":"","version":-2147483648})"};
}
std::vector<std::string> dictionary() {
    return {"\"persona\"", "\"personaName\"", "\"version\"", "\"laptop\"", "\"mainOrder\"", "\"appliedAt\"",
            "\"handEdited\"", "[", "]", "{", "}", "null", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string id = "0123456789abcdef";
    const auto decoded = Personas::decodeStamp(input);
    if (decoded)
        if (const auto bytes = Personas::encode(*decoded))
            orvfuzz::require(Personas::decodeStamp(*bytes) == decoded, "a stamp does not survive a round trip", input);
    orvfuzz::checkOwnFile(
        *Personas::stampPath(id), input, decoded.has_value(),
        [&] { orvfuzz::require(Personas::stamp(id) == decoded, "a run read the stamp otherwise", input); },
        [&] {
            AccountGate::isOpen = true;
            orvfuzz::require(Personas::stamp(id) == decoded, "the app read the stamp otherwise", input);
            AccountGate::isOpen = false;
        });
    return 0;
}
