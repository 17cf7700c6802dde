// rules-restore.json, what the rules must put back: decoding, and the file as
// the runner loads it (an unreadable file reported, left where it is).
#include "Orvelline/rules/RuleRestorer.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "tests/fuzz/AppFileFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchSupport(); }
std::vector<std::string> seeds() {
    return {R"({"before":{"clockEnabled":true},"setTo":{"clockEnabled":false},"setBy":{"clockEnabled":["Hide the clock after 9pm"]},"yielded":{"weatherEnabled":["*"]},"overlay":true})",
            R"({"setBy":{"icons":"Put the icons away"},"yielded":["metricsEnabled"]})"};
}
std::vector<std::string> dictionary() {
    return {"\"before\"", "\"setTo\"", "\"setBy\"", "\"yielded\"", "\"overlay\"", "\"*\"", "true", "false",
            "[", "]", "{", "}", "\"\\ud800\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    namespace fs = platform::fs;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto decoded = RuleRestorer::decode(input);
    orvfuzz::require(!decoded || platform::jsonio::parseJson(input).value.has_value(),
                     "a file the bounded reader refuses was taken", input);
    if (decoded)
        orvfuzz::require(RuleRestorer::decode(decoded->encode()) == decoded, "what is held does not survive a round trip",
                         input);
    const std::string path = RulesRunner::restorerPath();
    (void)fs::makeDirs(fs::dirName(path), 0700);
    (void)fs::writeAtomic(path, input);
    bool damaged = false;
    const RuleRestorer loaded = RulesRunner::loadRestorer(&damaged);
    orvfuzz::require(damaged == !decoded && loaded == decoded.value_or(RuleRestorer{}),
                     "the file was loaded otherwise than decoded", input);
    orvfuzz::require(fs::readFile(path) == input, "a load moved or changed the file", input);
    fs::removeFile(path);
    return 0;
}
