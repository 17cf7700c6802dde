// cluster-guesses.json, the model's answers kept per application: read
// leniently (a member that names no cluster is dropped), never moved.
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"com.dropbox.client":"sync","com.zoom.xos":"live","us.zoom.other":"nonsense","x":7})", "{}"};
}
std::vector<std::string> dictionary() {
    return {"\"time\"", "\"power\"", "\"connection\"", "\"live\"", "\"remote\"", "\"agents\"", "\"context\"",
            "\"tools\"", "\"sync\"", "\"health\"", "\"other\"", "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    namespace fs = platform::fs;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto decoded = ClusterGuesses::decode(input);
    orvfuzz::require(decoded.empty() || platform::jsonio::parseJson(input).value.has_value(),
                     "guesses were taken from text the bounded reader refuses", input);
    (void)fs::makeDirs(SUPPORT_DIR, 0700);
    (void)fs::writeAtomic(ClusterGuesses::path(), input);
    orvfuzz::require(ClusterGuesses::load() == decoded, "the file was read otherwise than decoded", input);
    orvfuzz::require(fs::readFile(ClusterGuesses::path()) == input, "a read moved or changed the file", input);
    ClusterGuesses::store(decoded);
    orvfuzz::require(ClusterGuesses::load() == decoded, "stored guesses do not read back", input);
    fs::removeFile(ClusterGuesses::path());
    return 0;
}
