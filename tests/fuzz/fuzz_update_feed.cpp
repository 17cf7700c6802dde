// The update feed: one JSON entry, kept only with a plain version, an https
// archive and a 64-digit digest; its versions compare as a total order.
#include "Orvelline/updater/QVUpdate.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    const std::string sha(64, 'a');
    return {R"({"version":"2.4.1","build":412,"url":"https://updates.zentrova.com/orvelline/2.4.1.zip","sha256":")" +
                sha + R"(","min_macos":"14.0","notes":"Fixes.","critical":true,"pubdate":"Wed, 21 Oct 2026 07:28:00 GMT"})",
            R"({"version":"2.4.1-beta+7","build":"-12","url":"https://x/y.zip","sha256":")" + sha +
                R"(","critical":1,"notes_url":"http://plain"})",
            R"({"version":"","url":"file:///etc/passwd","sha256":"00"})",
            // Found beside the long run: a date's long fraction overflowed the date pattern's matcher.
            R"({"version":"2.5","url":"https://x/y.zip","sha256":")" + sha + R"(","pubdate":"2026-12-01T10:00:00.)" +
                std::string(100'000, '1') + R"(Z"})"};
}
std::vector<std::string> dictionary() {
    return {"\"version\":", "\"build\":", "\"url\":", "\"sha256\":", "\"min_macos\":", "\"notes\":",
            "\"notes_url\":", "\"critical\":", "\"pubdate\":", "\"https://", "18446744073709551615",
            "-9223372036854775808", "1e308", "true", "null", "..", "+", "-", "{", "}", "[", "]"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv::QVUpdate;
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (const auto entry = decodeAppcast(input)) {
        orvfuzz::require(!entry->version.empty() && entry->version.size() <= 64, "a version out of bounds was kept",
                         input);
        orvfuzz::require(entry->url.rfind("https://", 0) == 0, "an archive address that is not https", input);
        orvfuzz::require(entry->sha256.size() == 64, "a digest that is not 64 digits", input);
        orvfuzz::require(compareVersions(entry->version, entry->version) == Ordering::Same,
                         "a version that is not the same as itself", input);
    }
    // Any two texts compare one way round and the other way back.
    const size_t half = input.size() / 2;
    const std::string a = input.substr(0, half), b = input.substr(half);
    orvfuzz::require(int(compareVersions(a, b)) == -int(compareVersions(b, a)), "versions that compare unevenly", input);
    if (const auto n = parseDecimal(input)) (void)*n;
    return 0;
}
