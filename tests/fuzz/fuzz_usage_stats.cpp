// usage-stats.json as found on disk: read leniently with every number
// range-checked, merged and written back; damaged files kept aside.
#include <nlohmann/json.hpp>

#include "Orvelline/foundation/Stats.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
namespace {
std::string home() { return orv::SUPPORT_DIR; }
} // namespace
void setUp() {
    useScratchSupport();
    orv::Stats::_resetForTests(home());
}
std::vector<std::string> seeds() {
    return {R"({"app":"trovanel","schema":2,"updated":1.7e9,"features":{"icons.hide":{"n":3,"first":1.0,"last":2.0},)"
            R"("menu.open":{"n":9223372036854775807,"first":1,"last":2}},"funnels":{"compose.requested":2,)"
            R"("compose.parsed":1},"activity":{"launches":7,"days":["2026-01-01","2026-01-02"]}})",
            "{}", "[]"};
}
std::vector<std::string> dictionary() {
    return {"\"features\"", "\"funnels\"", "\"activity\"", "\"launches\"", "\"days\"", "\"n\"", "\"first\"",
            "\"last\"", "\"icons.hide\"", "\"compose.requested\"", "\"onboard.done\"", "{", "}", "[", "]"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = orv::SUPPORT_DIR + "/usage-stats.json";
    (void)fs::writeAtomic(file, input);
    Stats::_resetForTests(orv::SUPPORT_DIR);
    for (const auto& f : Stats::snapshot())
        orvfuzz::require(f.count >= 0, "a negative count was read", input);
    const bool kept = fs::readFile(file) == input;
    const auto copies = orvfuzz::takeDamagedCopies("usage-stats.json");
    orvfuzz::require(kept != (copies.size() == 1 && copies[0] == input),
                     "the file was neither read in place nor kept aside whole", input);
    // Counting on from whatever was read never overflows.
    Stats::record("icons.hide", 10);
    Stats::funnel("compose", "requested");
    Stats::noteSession(10);
    Stats::flushNow();
    auto written = nlohmann::json::parse(fs::readFile(file).value_or(""), nullptr, false);
    orvfuzz::require(written.is_object(), "the written file is not a JSON object", input);
    fs::removeFile(file);
    return 0;
}
