#include "Orvelline/rules/RuleProbe.hpp"

#include <cstdio>

#include "Orvelline/rules/RuleCoding.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "platform/intl/Utf8.hpp"

namespace orv::RuleProbe {

int parseRule(const std::string& sentence) {
    const auto rule = RuleParser::parse(sentence);
    if (!rule) {
        std::fputs("Orvelline: the rule sentence was not understood, so no rule was made.\n", stderr);
        return 2;
    }
    const auto json = RuleCoding::encode(*rule);
    if (!json || !platform::intl::isValidUtf8(*json)) return 1;
    std::printf("%s\n", json->c_str());
    return 0;
}

} // namespace orv::RuleProbe
