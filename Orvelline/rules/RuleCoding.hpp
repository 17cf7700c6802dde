#pragma once
// The JSON form of rules, as kept in rules.json and printed by --parse-rule:
// {"when":{"afterHour":{"_0":21}},"then":[{"hide":{"_0":"clock"}}],"enabled":true}.
// Decoding checks every value against the ranges the readers produce.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/rules/Rule.hpp"

namespace orv::RuleCoding {

// Compact JSON text of one rule, or of a list; nothing when a text in it is
// not valid UTF-8.
std::optional<std::string> encode(const Rule& rule);
std::optional<std::string> encode(const std::vector<Rule>& rules);

// A list of rules from the bytes of rules.json; nothing at all when anything
// in it is malformed or out of range (`why` names the first fault).
std::optional<std::vector<Rule>> decodeList(std::string_view bytes, std::string* why = nullptr);
// One rule object.
std::optional<Rule> decodeRule(std::string_view bytes, std::string* why = nullptr);

// The ranges a stored rule must keep.
bool validAppName(std::string_view name);     // 1-60 characters
bool validNetworkName(std::string_view name); // 1-32 bytes of UTF-8
bool validModule(std::string_view module);    // one of the five

} // namespace orv::RuleCoding
