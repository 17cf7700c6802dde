// persona-before-<id>.json, the way back from a persona's arrangement: strict
// decoding, a round trip of whatever decodes, and the file as command-line
// runs and the running app read it (a damaged one kept aside by the app only).
#include "Orvelline/profiles/Personas.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"mainOrder":["com.a.b-Item-0"],"orderPending":true,"plan":{"alwaysHide":[],"hide":["d.e.f-Item-0"],"importedAt":"","show":["a.b.c-Item-0"],"source":""},"savedAt":1797000000})",
            R"({"plan":{"show":[],"hide":[],"alwaysHide":[],"source":"the incumbent","importedAt":"2026-12-12 20:15"},"savedAt":0,"mainOrder":null})",
            R"({"mainOrder":["orvelline#button","com.getdropbox.dropbox"],"orderPending":true,"plan":{"alwaysHide":[],"hide":["a.b.c-Item-0"],"importedAt":"","show":[],"source":""},"savedAt":1.5e9})",
            R"({"mainOrder":null,"orderPending":null,"plan":{"show":[],"hide":[],"alwaysHide":[],"source":"","importedAt":""},"savedAt":-1e999})"};
}
std::vector<std::string> dictionary() {
    return {"\"plan\"", "\"savedAt\"", "\"mainOrder\"", "\"orderPending\"", "\"show\"", "\"hide\"", "\"alwaysHide\"",
            "\"source\"", "\"importedAt\"", "true", "null", "1e999", "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ps = orv::Personas;
    const std::string id = "fedcba9876543210";
    orvfuzz::checkDecodedFile(
        *ps::backupPath(id), std::string(reinterpret_cast<const char*>(data), size), "a way back",
        [](const std::string& text) { return ps::decodeBefore(text); }, [](const auto& b) { return ps::encode(b); },
        [&] { return ps::before(id); });
    return 0;
}
