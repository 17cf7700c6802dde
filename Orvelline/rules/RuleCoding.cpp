#include "Orvelline/rules/RuleCoding.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Orvelline/rules/RuleText.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::RuleCoding {
namespace {

using json = nlohmann::ordered_json;
using Kind = RuleCondition::Kind;
using ActionKind = RuleAction::Kind;

const std::vector<std::pair<const char*, Kind>>& conditionKeys() {
    static const std::vector<std::pair<const char*, Kind>> keys = {
        {"onBattery", Kind::onBattery},       {"onPower", Kind::onPower},     {"presenting", Kind::presenting},
        {"frontmostApp", Kind::frontmostApp}, {"afterHour", Kind::afterHour}, {"sustained", Kind::sustained},
        {"onNetwork", Kind::onNetwork}};
    return keys;
}

const std::vector<std::pair<const char*, ActionKind>>& actionKeys() {
    static const std::vector<std::pair<const char*, ActionKind>> keys = {
        {"show", ActionKind::show}, {"hide", ActionKind::hide}, {"hideIcons", ActionKind::hideIcons},
        {"showIcons", ActionKind::showIcons}};
    return keys;
}

template <typename K>
const char* keyOf(const std::vector<std::pair<const char*, K>>& keys, K kind) {
    for (auto& [name, k] : keys)
        if (k == kind) return name;
    return "";
}

json conditionJson(const RuleCondition& c) {
    json payload = json::object();
    switch (c.kind) {
    case Kind::frontmostApp:
    case Kind::onNetwork: payload["_0"] = c.name; break;
    case Kind::afterHour: payload["_0"] = c.hour; break;
    case Kind::sustained:
        payload["metric"] = c.metric;
        // A whole percentage is written as an integer ("80"), a fraction as it is.
        if (std::isfinite(c.above) && c.above == std::trunc(c.above) && std::fabs(c.above) < 1e15)
            payload["above"] = int64_t(c.above);
        else
            payload["above"] = c.above;
        payload["seconds"] = c.seconds;
        break;
    default: break;
    }
    json out = json::object();
    out[keyOf(conditionKeys(), c.kind)] = std::move(payload);
    return out;
}

json actionJson(const RuleAction& a) {
    json payload = json::object();
    if (a.kind == ActionKind::show || a.kind == ActionKind::hide) payload["_0"] = a.module;
    json out = json::object();
    out[keyOf(actionKeys(), a.kind)] = std::move(payload);
    return out;
}

json ruleJson(const Rule& r) {
    json then = json::array();
    for (auto& a : r.then) then.push_back(actionJson(a));
    json out = json::object();
    out["when"] = conditionJson(r.when);
    out["then"] = std::move(then);
    out["enabled"] = r.enabled;
    return out;
}

// Decoding: each step answers nothing and sets the sentence on a fault.
struct Decoder {
    std::string why;

    std::nullopt_t fail(std::string sentence) {
        if (why.empty()) why = std::move(sentence);
        return std::nullopt;
    }

    // An integer: a JSON integer, or a real with no fraction (never a boolean).
    std::optional<int64_t> integer(const json& v) {
        if (v.is_number_integer()) {
            if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
            return v.get<int64_t>();
        }
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return int64_t(d);
        }
        return std::nullopt;
    }

    const json* payloadText(const json& payload, const char* where) {
        if (!payload.contains("_0") || !payload["_0"].is_string()) {
            fail(std::string(where) + " needs a text under \"_0\"");
            return nullptr;
        }
        return &payload["_0"];
    }

    // The one recognised key of a case object and its payload.
    template <typename K>
    std::optional<std::pair<K, const json*>> oneCase(const json& obj, const std::vector<std::pair<const char*, K>>& keys,
                                                     const char* what) {
        if (!obj.is_object()) {
            fail(std::string(what) + " is not an object");
            return std::nullopt;
        }
        std::optional<std::pair<K, const json*>> found;
        for (auto& [name, kind] : keys) {
            if (!obj.contains(name)) continue;
            if (found) {
                fail(std::string(what) + " names two cases");
                return std::nullopt;
            }
            found = std::make_pair(kind, &obj[name]);
        }
        if (!found) {
            fail(std::string(what) + " names no known case");
            return std::nullopt;
        }
        if (!found->second->is_object()) {
            fail(std::string(what) + "'s value is not an object");
            return std::nullopt;
        }
        return found;
    }

    std::optional<RuleCondition> condition(const json& obj) {
        auto c = oneCase(obj, conditionKeys(), "a condition");
        if (!c) return std::nullopt;
        const json& p = *c->second;
        switch (c->first) {
        case Kind::onBattery: return RuleCondition::onBattery();
        case Kind::onPower: return RuleCondition::onPower();
        case Kind::presenting: return RuleCondition::presenting();
        case Kind::frontmostApp: {
            const json* t = payloadText(p, "frontmostApp");
            if (!t) return std::nullopt;
            const std::string name = t->get<std::string>();
            if (!validAppName(name)) return fail("an app name must have 1 to 60 characters");
            return RuleCondition::frontmostApp(name);
        }
        case Kind::onNetwork: {
            const json* t = payloadText(p, "onNetwork");
            if (!t) return std::nullopt;
            const std::string name = t->get<std::string>();
            if (!validNetworkName(name)) return fail("a network name must have 1 to 32 bytes");
            return RuleCondition::onNetwork(name);
        }
        case Kind::afterHour: {
            auto h = p.contains("_0") ? integer(p["_0"]) : std::nullopt;
            if (!h) return fail("afterHour needs a whole hour under \"_0\"");
            if (*h < 0 || *h > 23) return fail("an hour must be 0 to 23");
            return RuleCondition::afterHour(int(*h));
        }
        case Kind::sustained: {
            if (!p.contains("metric") || !p["metric"].is_string()) return fail("sustained needs a metric");
            const std::string metric = p["metric"].get<std::string>();
            if (metric != "cpu" && metric != "memory" && metric != "disk")
                return fail("a metric must be cpu, memory or disk");
            if (!p.contains("above") || !p["above"].is_number()) return fail("sustained needs a percentage");
            const double above = p["above"].get<double>();
            if (!std::isfinite(above) || above < 1 || above > 99)
                return fail("a percentage must be 1 to 99");
            auto s = p.contains("seconds") ? integer(p["seconds"]) : std::nullopt;
            if (!s) return fail("sustained needs whole seconds");
            if (*s < 1 || *s > 86400) return fail("seconds must be 1 to 86400");
            return RuleCondition::sustained(metric, above, int(*s));
        }
        }
        return std::nullopt;
    }

    std::optional<RuleAction> action(const json& obj) {
        auto c = oneCase(obj, actionKeys(), "an action");
        if (!c) return std::nullopt;
        switch (c->first) {
        case ActionKind::hideIcons: return RuleAction::hideIcons();
        case ActionKind::showIcons: return RuleAction::showIcons();
        case ActionKind::show:
        case ActionKind::hide: {
            const json* t = payloadText(*c->second, "an action");
            if (!t) return std::nullopt;
            const std::string module = t->get<std::string>();
            if (!validModule(module)) return fail("\"" + module + "\" is not a module");
            return RuleAction{c->first, module};
        }
        }
        return std::nullopt;
    }

    std::optional<Rule> rule(const json& obj) {
        if (!obj.is_object()) return fail("a rule is not an object");
        if (!obj.contains("when") || !obj.contains("then") || !obj.contains("enabled"))
            return fail("a rule needs \"when\", \"then\" and \"enabled\"");
        if (!obj["enabled"].is_boolean()) return fail("\"enabled\" must be true or false");
        if (!obj["then"].is_array()) return fail("\"then\" must be a list");
        auto when = condition(obj["when"]);
        if (!when) return std::nullopt;
        Rule r{*when, {}, obj["enabled"].get<bool>()};
        for (const json& a : obj["then"]) {
            auto act = action(a);
            if (!act) return std::nullopt;
            r.then.push_back(*act);
        }
        return r;
    }
};

std::optional<json> parseJson(std::string_view bytes, std::string& why) {
    std::string unread;
    json j = platform::jsonio::parseBounded(bytes, &unread);
    if (j.is_discarded()) {
        why = "it is " + unread;
        return std::nullopt;
    }
    return j;
}

std::optional<std::string> dumped(const json& j) {
    try {
        return j.dump();
    } catch (const json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

} // namespace

std::optional<std::string> encode(const Rule& rule) { return dumped(ruleJson(rule)); }

std::optional<std::string> encode(const std::vector<Rule>& rules) {
    json list = json::array();
    for (auto& r : rules) list.push_back(ruleJson(r));
    return dumped(list);
}

std::optional<std::vector<Rule>> decodeList(std::string_view bytes, std::string* why) {
    Decoder d;
    std::vector<Rule> out;
    if (auto j = parseJson(bytes, d.why)) {
        if (j->is_object()) {
            d.fail("it holds one rule, not a list of rules: put the rule between [ and ]");
        } else if (!j->is_array()) {
            d.fail("it is not a list of rules");
        } else {
            bool ok = true;
            for (const json& r : *j) {
                auto rule = d.rule(r);
                if (!rule) {
                    ok = false;
                    break;
                }
                out.push_back(std::move(*rule));
            }
            if (ok) return out;
        }
    }
    if (why) *why = d.why;
    return std::nullopt;
}

std::optional<Rule> decodeRule(std::string_view bytes, std::string* why) {
    Decoder d;
    std::optional<Rule> out;
    if (auto j = parseJson(bytes, d.why)) out = d.rule(*j);
    if (!out && why) *why = d.why;
    return out;
}

bool validAppName(std::string_view name) {
    const size_t n = RuleText::characterCount(name);
    return n >= 1 && n <= 60;
}

bool validNetworkName(std::string_view name) { return !name.empty() && name.size() <= 32; }

bool validModule(std::string_view module) {
    const auto& m = ruleModules();
    return std::find(m.begin(), m.end(), module) != m.end();
}

} // namespace orv::RuleCoding
