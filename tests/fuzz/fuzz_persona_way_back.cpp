// persona-before-<id>.json, the way back: strict decoding, a round trip of
// whatever decodes, and the file as any run but the app reads it.
#include "Orvelline/profiles/Personas.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"mainOrder":["orvelline#button","com.getdropbox.dropbox"],"orderPending":true,"plan":{"alwaysHide":[],"hide":["a.b.c-Item-0"],"importedAt":"","show":[],"source":""},"savedAt":1.5e9})",
            R"({"mainOrder":null,"orderPending":null,"plan":{"show":[],"hide":[],"alwaysHide":[],"source":"","importedAt":""},"savedAt":-1e999})"};
}
std::vector<std::string> dictionary() {
    return {"\"mainOrder\"", "\"orderPending\"", "\"plan\"", "\"savedAt\"", "\"show\"", "\"hide\"", "\"alwaysHide\"",
            "\"source\"", "\"importedAt\"", "true", "null", "1e999", "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    namespace ps = orv::Personas;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto decoded = ps::decodeBefore(input);
    if (decoded) {
        const auto bytes = ps::encode(*decoded);
        orvfuzz::require(bytes && ps::decodeBefore(*bytes) == decoded, "a way back does not survive a round trip",
                         input);
    }
    const std::string id = "c56b841824fb0660";
    const std::string path = *ps::backupPath(id);
    (void)fs::writeAtomic(path, input);
    orvfuzz::require(ps::before(id) == decoded, "the file was not read as it decodes", input);
    orvfuzz::require(fs::readFile(path) == input, "a reader moved or changed the file", input);
    fs::removeFile(path);
    return 0;
}
