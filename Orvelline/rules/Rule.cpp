#include "Orvelline/rules/Rule.hpp"

#include <cmath>
#include <cstdio>

#include "platform/intl/Unicode.hpp"

namespace orv {
namespace {

// The whole-number part of a percentage, truncated toward zero, printed
// without converting to an integer type (a hand-edited 1e300 stays defined).
std::string wholePart(double v) {
    if (std::isnan(v)) return "0";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    const double t = std::trunc(v);
    if (t == 0) return "0";
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", t);
    return buf;
}

std::string twelveHour(int hour) {
    const int h = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    return std::to_string(h) + (hour < 12 ? "am" : "pm");
}

} // namespace

std::string RuleCondition::english() const {
    switch (kind) {
    case Kind::onBattery: return "on battery";
    case Kind::onPower: return "plugged in";
    case Kind::presenting: return "presenting";
    case Kind::frontmostApp: return name + " is in front";
    case Kind::afterHour: return "after " + twelveHour(hour);
    case Kind::sustained:
        return platform::intl::upper(metric) + " stays above " + wholePart(above) + "% for " + std::to_string(seconds) +
               "s";
    case Kind::onNetwork: return "on the " + name + " network";
    }
    return {};
}

bool RuleCondition::operator==(const RuleCondition& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
    case Kind::frontmostApp:
    case Kind::onNetwork: return name == o.name;
    case Kind::afterHour: return hour == o.hour;
    case Kind::sustained: return metric == o.metric && above == o.above && seconds == o.seconds;
    default: return true;
    }
}

std::string RuleAction::english() const {
    switch (kind) {
    case Kind::show: return "show " + module;
    case Kind::hide: return "hide " + module;
    case Kind::hideIcons: return "hide the managed icons";
    case Kind::showIcons: return "show the managed icons";
    }
    return {};
}

bool RuleAction::operator==(const RuleAction& o) const {
    if (kind != o.kind) return false;
    return (kind == Kind::show || kind == Kind::hide) ? module == o.module : true;
}

std::string Rule::english() const {
    std::string out = "When " + when.english() + ", ";
    for (size_t i = 0; i < then.size(); ++i) out += (i ? " and " : "") + then[i].english();
    return out + ".";
}

const std::vector<std::string>& ruleModules() {
    static const std::vector<std::string> modules = {"clock", "weather", "battery", "metrics", "bluetooth"};
    return modules;
}

} // namespace orv
