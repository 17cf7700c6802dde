// seats-<id>.json, the own items' seats of one display setup: strict
// decoding, finite seats only, a round trip of whatever decodes, and the
// file as a reader sees it (left where it is).
#include <cmath>

#include "Orvelline/profiles/OwnSeats.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"savedAt":1.5e9,"seats":{"orvelline.hide.separator":688,"orvelline.logo":636.5}})",
            R"({"savedAt":1e999,"seats":{"orvelline.logo":-1e999,"":null}})",
            R"({"savedAt":1e999,"seats":{"orvelline.logo":5}})"};
}
std::vector<std::string> dictionary() {
    return {"\"savedAt\"", "\"seats\"", "\"orvelline.logo\"", "1e999", "null", "-0", "{", "}", "[", "]"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    using orv::OwnSeats::File;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto decoded = File::decode(input);
    if (decoded) {
        for (const auto& [name, seat] : decoded->seats)
            orvfuzz::require(std::isfinite(seat), "a seat that is not a finite number was read", input);
        const auto bytes = decoded->encode();
        if (bytes) {
            const auto back = File::decode(*bytes);
            orvfuzz::require(back && back->seats == decoded->seats && back->savedAt == decoded->savedAt,
                             "a seats record does not survive a round trip", input);
        }
    }
    const std::string id = "c56b841824fb0660";
    const std::string path = orv::OwnSeats::path(id);
    (void)fs::writeAtomic(path, input);
    const auto stored = orv::OwnSeats::stored(id);
    const bool expected = decoded && !decoded->seats.empty();
    orvfuzz::require(stored.has_value() == expected && (!stored || *stored == decoded->seats),
                     "the file was not read as it decodes", input);
    orvfuzz::require(fs::readFile(path) == input, "a reader moved or changed the file", input);
    fs::removeFile(path);
    return 0;
}
