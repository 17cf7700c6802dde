// persona-before-<id>.json, the way back from a persona's arrangement: strict
// decoding, and the file as command-line runs and the running app read it.
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"mainOrder":["com.a.b-Item-0"],"orderPending":true,"plan":{"alwaysHide":[],"hide":["d.e.f-Item-0"],"importedAt":"","show":["a.b.c-Item-0"],"source":""},"savedAt":1797000000})",
            R"({"plan":{"show":[],"hide":[],"alwaysHide":[],"source":"the incumbent","importedAt":"2026-12-12 20:15"},"savedAt":0,"mainOrder":null})"};
}
std::vector<std::string> dictionary() {
    return {"\"plan\"", "\"savedAt\"", "\"mainOrder\"", "\"orderPending\"", "\"show\"", "\"hide\"", "\"alwaysHide\"",
            "[", "]", "{", "}", "null", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string id = "fedcba9876543210";
    const auto decoded = Personas::decodeBefore(input);
    if (decoded)
        if (const auto bytes = Personas::encode(*decoded))
            orvfuzz::require(Personas::decodeBefore(*bytes) == decoded, "a way back does not survive a round trip",
                             input);
    orvfuzz::checkOwnFile(
        *Personas::backupPath(id), input, decoded.has_value(),
        [&] { orvfuzz::require(Personas::before(id) == decoded, "a run read the way back otherwise", input); },
        [&] {
            AccountGate::isOpen = true;
            orvfuzz::require(Personas::before(id) == decoded, "the app read the way back otherwise", input);
            AccountGate::isOpen = false;
        });
    return 0;
}
