// Rules from outside: rules.json as a person or another Mac left it, the
// model's answer, and a typed sentence. Every rule that comes out is in range,
// can be worded and survives a round trip through the file form.
#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/rules/RuleModel.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "platform/intl/Utf8.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() {}
std::vector<std::string> seeds() {
    return {R"([{"when":{"sustained":{"metric":"cpu","above":80,"seconds":60}},"then":[{"show":{"_0":"metrics"}}],"enabled":true}])",
            R"([{"when":{"afterHour":{"_0":21}},"then":[{"hide":{"_0":"clock"}},{"hideIcons":{}}],"enabled":false}])",
            R"({"when":"onNetwork","network":"Home","then":[{"do":"hide","module":"clock"}]})",
            "Show metrics when CPU stays above 80% for 60 seconds",
            "When connected to Home Network Guest Wi-Fi, show weather"};
}
std::vector<std::string> dictionary() {
    return {"\"when\"", "\"then\"", "\"enabled\"", "\"_0\"", "\"above\"", "\"seconds\"", "1e300", "-1", "true",
            "\"sustained\"", "\"afterHour\"", "\"onNetwork\"", "\"frontmostApp\"", " when I'm in ", " network",
            " after 9pm", "%", " pegged", "\"do\"", "\"module\"", "hide ", "show "};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

namespace {

void checkRule(const orv::Rule& rule, std::string_view input) {
    using namespace orv;
    orvfuzz::require(!rule.english().empty(), "a rule without wording", input);
    const auto text = RuleCoding::encode(rule);
    if (!text) { // only a name typed with bytes that are not UTF-8
        orvfuzz::require(!platform::intl::isValidUtf8(input), "a rule from UTF-8 cannot be written", input);
        return;
    }
    const auto back = RuleCoding::decodeRule(*text);
    orvfuzz::require(back && *back == rule, "a rule does not survive a round trip", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (const auto list = RuleCoding::decodeList(input, &why)) {
        for (const Rule& r : *list) checkRule(r, input);
        orvfuzz::require(RuleCoding::decodeList(RuleCoding::encode(*list).value_or("")) == list, "a list does not survive", input);
    } else {
        orvfuzz::require(!why.empty(), "a refused file without a sentence", input);
    }
    if (const auto r = RuleModelReading::decode(input)) checkRule(*r, input);
    if (const auto r = RuleParser::parse(input)) {
        orvfuzz::require(r->enabled && !r->then.empty(), "a parsed rule without actions", input);
        checkRule(*r, input);
    }
    return 0;
}
