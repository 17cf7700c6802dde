#pragma once
// One plain-English rule: a single condition and the show or hide actions
// that apply while it holds, with the English the app shows for each.
#include <string>
#include <vector>

namespace orv {

struct RuleCondition {
    // Declaration order matters only for coding and equality.
    enum class Kind { onBattery, onPower, presenting, frontmostApp, afterHour, sustained, onNetwork };

    Kind kind = Kind::onBattery;
    std::string name;   // frontmostApp: the app; onNetwork: the network
    int hour = 0;       // afterHour: 0-23
    std::string metric; // sustained: "cpu", "memory" or "disk"
    double above = 0;   // sustained: percentage
    int seconds = 0;    // sustained

    static RuleCondition onBattery() { return {Kind::onBattery}; }
    static RuleCondition onPower() { return {Kind::onPower}; }
    static RuleCondition presenting() { return {Kind::presenting}; }
    static RuleCondition frontmostApp(std::string app) { return {Kind::frontmostApp, std::move(app)}; }
    static RuleCondition afterHour(int hour) { return {Kind::afterHour, {}, hour}; }
    static RuleCondition sustained(std::string metric, double above, int seconds) {
        return {Kind::sustained, {}, 0, std::move(metric), above, seconds};
    }
    static RuleCondition onNetwork(std::string network) { return {Kind::onNetwork, std::move(network)}; }

    // "after 9pm", "CPU stays above 80% for 60s", "on the Home network"...
    // Total: any stored value gives some text.
    std::string english() const;

    // Case and the case's own payload; the percentage compared as a number.
    bool operator==(const RuleCondition& other) const;
};

struct RuleAction {
    enum class Kind { show, hide, hideIcons, showIcons };

    Kind kind = Kind::hideIcons;
    std::string module; // show and hide: "clock", "weather", "battery", "metrics" or "bluetooth"

    static RuleAction show(std::string module) { return {Kind::show, std::move(module)}; }
    static RuleAction hide(std::string module) { return {Kind::hide, std::move(module)}; }
    static RuleAction hideIcons() { return {Kind::hideIcons}; }
    static RuleAction showIcons() { return {Kind::showIcons}; }

    bool hides() const { return kind == Kind::hide || kind == Kind::hideIcons; }
    std::string english() const; // "show metrics", "hide the managed icons"
    bool operator==(const RuleAction& other) const;
};

struct Rule {
    RuleCondition when;
    std::vector<RuleAction> then;
    bool enabled = true;

    // "When CPU stays above 80% for 60s, show metrics."
    std::string english() const;
    bool operator==(const Rule& other) const = default;
};

// The module names the parser and the model reading produce.
const std::vector<std::string>& ruleModules();

} // namespace orv
