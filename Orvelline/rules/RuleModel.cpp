#include "Orvelline/rules/RuleModel.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Orvelline/rules/RuleText.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv {
namespace RuleModelReading {
namespace {

using nlohmann::json;

constexpr size_t kPromptCharacters = 300;

bool listedLower(std::initializer_list<std::string_view> list, std::string_view s) {
    const std::string l = RuleText::lower(s);
    return std::find(list.begin(), list.end(), l) != list.end();
}

std::optional<long long> wholeOf(const json* v) {
    if (!v || !v->is_number()) return std::nullopt; // a boolean is not a number here
    const double d = v->get<double>();
    if (!std::isfinite(d) || d != std::round(d) || std::fabs(d) >= 1e9) return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<long long>();
    return static_cast<long long>(d);
}

const json* field(const json& obj, const char* key) { return obj.contains(key) ? &obj[key] : nullptr; }

std::optional<std::string> text(const json& obj, const char* key) {
    const json* v = field(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<RuleCondition> condition(const json& obj) {
    const auto when = text(obj, "when");
    if (!when) return std::nullopt;
    if (*when == "onBattery") return RuleCondition::onBattery();
    if (*when == "onPower") return RuleCondition::onPower();
    if (*when == "presenting") return RuleCondition::presenting();
    if (*when == "frontmostApp") {
        auto app = text(obj, "app");
        if (!app) return std::nullopt;
        const std::string name = RuleText::trimSpacesTabs(*app);
        const size_t n = RuleText::characterCount(name);
        if (n < 1 || n > 60 || !RuleText::containsLetter(name) ||
            listedLower({"presenting", "battery", "power", "a call", "charging"}, name))
            return std::nullopt;
        return RuleCondition::frontmostApp(name);
    }
    if (*when == "afterHour") {
        auto h = wholeOf(field(obj, "hour"));
        if (!h || *h < 0 || *h > 23) return std::nullopt;
        return RuleCondition::afterHour(int(*h));
    }
    if (*when == "onNetwork") {
        auto network = text(obj, "network");
        if (!network) return std::nullopt;
        const std::string name = RuleText::trimSpacesTabs(*network);
        if (name.empty() || name.size() > 32 ||
            listedLower({"battery", "power", "wi-fi", "wifi", "wireless", "network"}, name))
            return std::nullopt;
        return RuleCondition::onNetwork(name);
    }
    if (*when == "sustained") {
        auto metric = text(obj, "metric");
        if (!metric || (*metric != "cpu" && *metric != "memory" && *metric != "disk")) return std::nullopt;
        const json* above = field(obj, "above");
        if (!above || !above->is_number()) return std::nullopt;
        const double pct = above->get<double>();
        if (!(pct >= 1 && pct <= 99)) return std::nullopt;
        auto secs = wholeOf(field(obj, "seconds"));
        if (!secs || *secs < 5 || *secs > 86400) return std::nullopt;
        return RuleCondition::sustained(*metric, pct, int(*secs));
    }
    return std::nullopt;
}

} // namespace

const std::string instructions =
    "You turn ONE sentence about a Mac menu bar into ONE JSON object, with no other text.\n"
    "Fields:\n"
    "\"when\": one of \"onBattery\", \"onPower\", \"presenting\", \"frontmostApp\", \"afterHour\", \"sustained\", "
    "\"onNetwork\".\n"
    "\"app\": the application's name, only when \"when\" is \"frontmostApp\".\n"
    "\"network\": the Wi-Fi network's name exactly as written, only when \"when\" is \"onNetwork\".\n"
    "\"hour\": an integer 0 to 23 on a 24-hour clock, only when \"when\" is \"afterHour\".\n"
    "\"metric\": \"cpu\", \"memory\" or \"disk\", and \"above\": a percentage 1 to 99, and \"seconds\": 5 to 86400, "
    "only when \"when\" is \"sustained\".\n"
    "\"then\": a list of actions, each {\"do\": \"show\" or \"hide\", \"module\": \"clock\", \"weather\", "
    "\"battery\", \"metrics\" or \"bluetooth\"} or {\"do\": \"hideIcons\"} or {\"do\": \"showIcons\"}.\n"
    "\"Not on battery\" means \"onPower\"; \"not plugged in\" means \"onBattery\".\n"
    "If the sentence asks for anything these fields cannot say, answer exactly {\"refuse\": true}.";

const std::set<std::string>& modules() {
    static const std::set<std::string> m = {"clock", "weather", "battery", "metrics", "bluetooth"};
    return m;
}

std::optional<long long> whole(std::string_view text) {
    const json v = platform::jsonio::parseBounded(text);
    if (v.is_discarded()) return std::nullopt;
    return wholeOf(&v);
}

std::optional<Rule> decode(std::string_view answer) {
    // 1. The outermost braces; prose or a code fence around them is ignored.
    const size_t first = answer.find('{'), last = answer.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last) return std::nullopt;
    const std::string_view body = answer.substr(first, last - first + 1);
    // 2-3. A non-empty object that does not refuse.
    const json obj = platform::jsonio::parseBounded(body);
    if (obj.is_discarded() || !obj.is_object() || obj.empty() || obj.contains("refuse")) return std::nullopt;
    // 4.
    auto when = condition(obj);
    if (!when) return std::nullopt;
    // 5-6.
    const json* then = field(obj, "then");
    if (!then || !then->is_array() || then->empty() || then->size() > 6) return std::nullopt;
    std::vector<RuleAction> actions;
    for (const json& a : *then) {
        if (!a.is_object()) return std::nullopt;
        auto verb = text(a, "do");
        if (!verb) return std::nullopt;
        RuleAction action;
        if (*verb == "hideIcons") {
            action = RuleAction::hideIcons();
        } else if (*verb == "showIcons") {
            action = RuleAction::showIcons();
        } else if (*verb == "show" || *verb == "hide") {
            auto module = text(a, "module");
            if (!module || !modules().count(*module)) return std::nullopt;
            action = *verb == "show" ? RuleAction::show(*module) : RuleAction::hide(*module);
        } else {
            return std::nullopt;
        }
        // 7. Repeats dropped, the first kept.
        if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
    }
    // 8. All hides or all shows.
    const bool anyHide = std::any_of(actions.begin(), actions.end(), [](const RuleAction& a) { return a.hides(); });
    if (anyHide && !std::all_of(actions.begin(), actions.end(), [](const RuleAction& a) { return a.hides(); }))
        return std::nullopt;
    return Rule{*when, std::move(actions), true};
}

} // namespace RuleModelReading

namespace RuleModel {

bool isAvailable() { return platform::model::isAvailable(); }

void read(const std::string& sentence, std::function<void(std::optional<Rule>)> done) {
    platform::assertMain();
    // Checked again here: the pane may have asked a while ago.
    if (!platform::model::isAvailable()) {
        platform::MainLoop::post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    const std::string prompt = RuleText::prefixCharacters(sentence, RuleModelReading::kPromptCharacters);
    platform::model::respond(RuleModelReading::instructions, prompt,
                             [done = std::move(done)](std::optional<std::string> answer) {
                                 done(answer ? RuleModelReading::decode(*answer) : std::nullopt);
                             });
}

} // namespace RuleModel
} // namespace orv
