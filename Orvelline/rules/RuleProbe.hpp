#pragma once
// `--parse-rule "<sentence>"`: prints the rule the parser reads as one
// compact JSON line and answers 0, or prints nothing and answers 1.
#include <string>

namespace orv::RuleProbe {

int parseRule(const std::string& sentence);

} // namespace orv::RuleProbe
