#pragma once
// Reading a sentence with the Mac's on-device language model when the parser
// refuses it. The model is given fixed instructions; whatever it answers,
// only a rule the app's schema allows, with values in range, comes out.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Orvelline/rules/Rule.hpp"

namespace orv {

namespace RuleModelReading {

// The instructions every session gets (ten lines, no final line break).
extern const std::string instructions;
const std::set<std::string>& modules();

// The model's answer to a rule, or nothing when it is outside the schema.
std::optional<Rule> decode(std::string_view answer);
// A JSON number (never a boolean) that is a whole number below a billion in
// magnitude; `json` is the text of one JSON value. Nothing otherwise.
std::optional<long long> whole(std::string_view json);

} // namespace RuleModelReading

namespace RuleModel {

// Whether the default on-device model is available now.
bool isAvailable();
// Asks the model to read the sentence (its first 300 characters) in a fresh
// session. `done` runs on the main loop with the rule, or nothing when the
// model is unavailable, failed or answered outside the schema. Main thread.
void read(const std::string& sentence, std::function<void(std::optional<Rule>)> done);

} // namespace RuleModel

} // namespace orv
