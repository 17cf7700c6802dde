#pragma once
// Which actions the enabled rules ask for in a world, each with a short
// English reason (the condition's wording).
#include <string>
#include <vector>

#include "Orvelline/rules/Rule.hpp"
#include "Orvelline/rules/WorldState.hpp"

namespace orv::RuleEngine {

struct Firing {
    RuleAction action;
    std::string because;
    bool operator==(const Firing&) const = default;
};

// Whether the condition holds. A condition outside the readers' ranges (an
// empty app name, an hour outside 0-23, a sustained condition outside its
// ranges) never holds.
bool holds(const RuleCondition& condition, const WorldState& world);
// One pair per action of every enabled rule that holds, in rule order then
// action order; nothing merged.
std::vector<Firing> evaluate(const std::vector<Rule>& rules, const WorldState& world);

} // namespace orv::RuleEngine
