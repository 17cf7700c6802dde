// icon-plan.json: strict decoding, and the file as the app loads it (a
// damaged plan kept aside and reported; never read as someone's plan).
#include "Orvelline/census/IconPlan.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"show":["a.b.c-Item-0"],"hide":["d.e.f-Item-0",""],"alwaysHide":[],"source":"the incumbent","importedAt":"2026-12-12 20:15"})",
            R"({"show":[],"hide":[],"alwaysHide":[],"source":"","importedAt":"","extra":{"deep":[[[1]]]}})"};
}
std::vector<std::string> dictionary() {
    return {"\"show\"", "\"hide\"", "\"alwaysHide\"", "\"source\"", "\"importedAt\"", "\"special.AllOtherItems\"",
            "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = platform::fs;
    using orv::IconPlan;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto decoded = IconPlan::decode(input, &why);
    orvfuzz::require(decoded.has_value() || !why.empty(), "a refused plan without a sentence", input);
    if (decoded) {
        if (auto bytes = decoded->encode())
            orvfuzz::require(IconPlan::decode(*bytes) == decoded, "a plan does not survive a round trip", input);
    }

    (void)fs::writeAtomic(IconPlan::path(), input);
    std::string peeked;
    const IconPlan seen = IconPlan::peek(&peeked);
    orvfuzz::require(fs::readFile(IconPlan::path()) == input, "a report moved or changed the plan", input);
    std::string problem;
    const IconPlan loaded = IconPlan::load(&problem);
    const auto copies = orvfuzz::takeDamagedCopies("icon-plan.json");
    if (decoded) {
        orvfuzz::require(loaded == *decoded && seen == *decoded && problem.empty() && copies.empty(),
                         "a good plan was not read as written", input);
    } else {
        orvfuzz::require(loaded.isEmpty() && !problem.empty() && !peeked.empty(), "a damaged plan was not reported",
                         input);
        orvfuzz::require(copies.size() == 1 && copies[0] == input, "a damaged plan was not kept aside whole", input);
    }
    fs::removeFile(IconPlan::path());
    return 0;
}
