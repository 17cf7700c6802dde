#include "Orvelline/rules/RuleEngine.hpp"

#include <cmath>

#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/RuleText.hpp"

namespace orv::RuleEngine {

bool holds(const RuleCondition& c, const WorldState& w) {
    using Kind = RuleCondition::Kind;
    switch (c.kind) {
    case Kind::onBattery: return !w.onPower;
    case Kind::onPower: return w.onPower;
    case Kind::presenting: return w.presenting;
    case Kind::frontmostApp:
        return !c.name.empty() && RuleText::lower(w.frontmost).find(RuleText::lower(c.name)) != std::string::npos;
    case Kind::afterHour: return c.hour >= 0 && c.hour <= 23 && w.hour >= c.hour;
    case Kind::sustained:
        if (!std::isfinite(c.above) || c.seconds < 1 || !w.sustainedAbove) return false;
        return w.sustainedAbove(c.metric, c.above) >= c.seconds;
    case Kind::onNetwork: {
        if (c.name.empty() || !w.network) return false;
        const auto current = w.network();
        return current && RuleParser::foldName(*current) == RuleParser::foldName(c.name);
    }
    }
    return false;
}

std::vector<Firing> evaluate(const std::vector<Rule>& rules, const WorldState& world) {
    std::vector<Firing> out;
    for (const Rule& r : rules) {
        if (!r.enabled || !holds(r.when, world)) continue;
        const std::string because = r.when.english();
        for (const RuleAction& a : r.then) out.push_back({a, because});
    }
    return out;
}

} // namespace orv::RuleEngine
