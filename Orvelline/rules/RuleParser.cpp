#include "Orvelline/rules/RuleParser.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Orvelline/rules/RuleText.hpp"
#include "platform/intl/Regex.hpp"

namespace orv::RuleParser {
namespace {

using platform::intl::RegexOptions;
namespace rx = platform::intl;

constexpr RegexOptions kCaseless{.caseInsensitive = true};

const std::vector<std::pair<std::string_view, int>>& numberWords() {
    static const std::vector<std::pair<std::string_view, int>> words = {
        {"one", 1},      {"two", 2},     {"three", 3},   {"four", 4},    {"five", 5},
        {"six", 6},      {"seven", 7},   {"eight", 8},   {"nine", 9},    {"ten", 10},
        {"fifteen", 15}, {"twenty", 20}, {"thirty", 30}, {"forty-five", 45}, {"ninety", 90}};
    return words;
}

constexpr std::array<std::string_view, 4> kMetricWords = {"cpu", "memory", "gpu", "disk"};
constexpr std::array<std::string_view, 7> kModuleWords = {"clock", "weather", "battery", "metrics",
                                                          "bluetooth", "cpu", "memory"};
constexpr std::array<std::string_view, 5> kReadoutModules = {"clock", "weather", "battery", "metrics", "bluetooth"};
constexpr std::array<std::string_view, 3> kBatteryPhrases = {"on battery", "unplugged", "unplug"};
constexpr std::array<std::string_view, 5> kNeverApps = {"presenting", "battery", "power", "a call", "charging"};
constexpr std::array<std::string_view, 12> kNeverNetworks = {"battery", "power", "a call", "the", "my", "a",
                                                             "wi-fi", "wifi", "any", "some", "wireless", "network"};

// The clause end shared by the app and network patterns: punctuation, the
// end, or the next verb.
#define ORV_CLAUSE_END R"((?=\s*(?:[,.;]|$|\s+(?:hide|show|bring|put|tuck|collapse)\b)))"
#define ORV_NETWORK_LEAD                                                                                        \
    R"(\b(?:when|while|whenever)\s+(?:(?:i['’]?m|i am|we['’]?re|we are|the mac is|this mac is|my mac is|it['’]?s)\s+)?(?:on|connected to|joined to|using)\s+(?:the\s+|my\s+)?)"

const char* const kAppPatterns[] = {
    R"(\b(?:when|while|whenever)\s+(?:i['’]?m|i am)\s+(?:in|using|working in)\s+(.+?))" ORV_CLAUSE_END,
    R"(\b(?:when|while|whenever)\s+(.+?)\s+is\s+(?:in front|frontmost|focused|active)\b)",
};
const char* const kQuotedNetwork =
    ORV_NETWORK_LEAD R"((?:(?:wi-?fi|wireless)(?:\s+network)?|network)\s+(?:called|named)\s+["“](.+?)["”])" ORV_CLAUSE_END;
const char* const kNetworkPatterns[] = {
    ORV_NETWORK_LEAD R"((?:(?:wi-?fi|wireless)(?:\s+network)?|network)\s+(?:called|named)\s+(.+?))" ORV_CLAUSE_END,
    ORV_NETWORK_LEAD R"((.+?)\s+(?:wi-?fi\s+network|network|wi-?fi))" ORV_CLAUSE_END,
};
#undef ORV_CLAUSE_END
#undef ORV_NETWORK_LEAD

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool wholeWord(std::string_view text, std::string_view word) {
    return rx::regexContains(text, "\\b" + std::string(word) + "\\b");
}

// The decimal digits of a text (ASCII only; any other digit makes it unreadable).
std::optional<std::string> asciiDigits(std::string_view text, size_t* count) {
    std::string out;
    bool foreign = false;
    for (auto& m : rx::regexAll(text, R"(\d)")) {
        const std::string_view d = m.whole.of(text);
        if (d.size() == 1) out += d;
        else foreign = true;
        ++*count;
    }
    if (foreign) return std::nullopt;
    return out;
}

std::string dropCharacters(std::string_view s, size_t n) {
    const std::string head = RuleText::prefixCharacters(s, n);
    return std::string(s.substr(head.size()));
}

void replaceAll(std::string& text, std::string_view phrase, std::string_view with) {
    if (phrase.empty()) return;
    for (size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + with.size()))
        text.replace(at, phrase.size(), with);
}

std::string moduleOf(std::string_view word) { return word == "cpu" || word == "memory" ? "metrics" : std::string(word); }

void addOnce(std::vector<RuleAction>& list, RuleAction a) {
    if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(std::move(a));
}

std::optional<RuleCondition> sustainedCondition(const std::string& text, const std::string& metricClause,
                                                const std::string& peggedPhrase) {
    const std::string joined = metricClause + " " + peggedPhrase;
    std::vector<std::string_view> named;
    for (auto w : kMetricWords)
        if (wholeWord(joined, w)) named.push_back(w);
    if (named.size() >= 2) return std::nullopt;
    std::string metric = "cpu";
    if (named.size() == 1) {
        metric = std::string(named.front());
    } else {
        for (auto w : kMetricWords)
            if (contains(text, w)) {
                metric = std::string(w);
                break;
            }
    }
    if (metric == "gpu") return std::nullopt; // never sampled
    double threshold = 80;
    if (!metricClause.empty()) {
        size_t count = 0;
        auto digits = asciiDigits(metricClause, &count);
        if (!digits) return std::nullopt; // digits of another script are not read as 80
        if (!digits->empty()) threshold = std::strtod(digits->substr(0, 3).c_str(), nullptr);
        if (threshold < 1 || threshold > 99) return std::nullopt;
    }
    const int secs = seconds(text).value_or(60);
    if (secs < 1 || secs > 86400) return std::nullopt;
    return RuleCondition::sustained(metric, threshold, secs);
}

std::vector<RuleAction> readActions(const std::string& remainder, bool hideVerb, bool showVerb) {
    std::vector<RuleAction> out;
    if (contains(remainder, "hide everything") || contains(remainder, "hide it all")) {
        out.push_back(RuleAction::hideIcons());
        for (auto m : kReadoutModules) out.push_back(RuleAction::hide(std::string(m)));
        return out;
    }
    if (auto only = rx::regexFirst(remainder, R"(show ([a-z, and]+) only)")) {
        const std::string matched = only->group(remainder, 0);
        std::vector<std::string> shown;
        for (auto w : kModuleWords)
            if (wholeWord(matched, w) && std::find(shown.begin(), shown.end(), moduleOf(w)) == shown.end())
                shown.push_back(moduleOf(w));
        if (shown.empty()) return out;
        for (auto& m : shown) out.push_back(RuleAction::show(m));
        for (auto m : kReadoutModules)
            if (std::find(shown.begin(), shown.end(), m) == shown.end()) out.push_back(RuleAction::hide(std::string(m)));
        return out;
    }
    for (auto w : kModuleWords) {
        if (!wholeWord(remainder, w)) continue;
        if (hideVerb) out.push_back(RuleAction::hide(moduleOf(w)));
        else if (showVerb) out.push_back(RuleAction::show(moduleOf(w)));
    }
    if (out.empty() && rx::regexContains(remainder, R"(\bicons?\b)")) {
        if (hideVerb) out.push_back(RuleAction::hideIcons());
        else if (showVerb) out.push_back(RuleAction::showIcons());
    }
    return out;
}

} // namespace

bool negates(std::string_view sentence) {
    return rx::regexContains(RuleText::lower(sentence), R"(\b(not|unless|except|never)\b|n['’]t\b)");
}

std::string foldName(std::string_view name) {
    std::string s(name);
    replaceAll(s, "\u2019", "'");
    replaceAll(s, "\u2018", "'");
    std::string out;
    for (auto& m : rx::regexAll(s, R"(\S+)")) {
        if (!out.empty()) out += ' ';
        out += m.whole.of(s);
    }
    return RuleText::lower(out);
}

std::optional<Found> frontmostAppMatch(std::string_view sentence) {
    const std::string trimmed = RuleText::trimWhitespace(sentence);
    for (const char* pattern : kAppPatterns) {
        auto m = rx::regexFirst(trimmed, pattern, kCaseless);
        if (!m) continue;
        std::string name = RuleText::trimSpacesTabs(m->group(trimmed, 1));
        if (RuleText::lower(name).rfind("the ", 0) == 0) name = dropCharacters(name, 4);
        const std::string folded = RuleText::lower(name);
        const size_t n = RuleText::characterCount(name);
        if (n < 1 || n > 60 || listed(kNeverApps, folded) || !RuleText::containsLetter(name) ||
            rx::regexContains(folded, R"(\b(network|wi-?fi|wireless)\b)"))
            continue;
        return Found{name, m->group(trimmed, 0)};
    }
    return std::nullopt;
}

std::optional<std::string> frontmostApp(std::string_view sentence) {
    if (auto f = frontmostAppMatch(sentence)) return f->name;
    return std::nullopt;
}

std::optional<Found> networkMatch(std::string_view sentence) {
    const std::string trimmed = RuleText::trimWhitespace(sentence);
    if (auto m = rx::regexFirst(trimmed, kQuotedNetwork, kCaseless)) {
        const std::string name = RuleText::trimSpacesTabs(m->group(trimmed, 1));
        if (name.empty() || name.size() > 32) return std::nullopt;
        return Found{name, m->group(trimmed, 0)};
    }
    for (const char* pattern : kNetworkPatterns) {
        auto m = rx::regexFirst(trimmed, pattern, kCaseless);
        if (!m) continue;
        const std::string name = RuleText::trimCharacters(m->group(trimmed, 1), {" ", "\"", "\u201C", "\u201D"});
        const std::string folded = RuleText::lower(name);
        if (name.empty() || name.size() > 32 || listed(kNeverNetworks, folded) ||
            rx::regexContains(folded, R"(\b(when|while|whenever|or|if)\b)"))
            continue;
        return Found{name, m->group(trimmed, 0)};
    }
    return std::nullopt;
}

std::optional<int> seconds(std::string_view text) {
    // Glued forms such as "1m30s" are not read, nor guessed.
    if (rx::regexContains(text, R"(\b\d+[a-z]+\d)")) return -1;
    // Every written amount of time: digits with a unit or its short form, or
    // a word ("two", "an", "half a") with a whole unit word.
    const auto digitForms = rx::regexAll(
        text, R"(\b(\d+)\s*(hours?|hrs?|h|minutes?|mins?|m|seconds?|secs?|s|days?|d|weeks?|wks?|w|ms)\b)");
    const auto wordForms = rx::regexAll(
        text, R"(\b(half\s+an?|[a-z]+(?:-[a-z]+)?)\s+(hours?|minutes?|seconds?|days?|weeks?|months?|years?)\b)");
    if (digitForms.empty() && wordForms.empty()) return std::nullopt;
    if (digitForms.size() + wordForms.size() > 1) return -1; // written twice, or in parts
    const bool digits = !digitForms.empty();
    const auto& m = digits ? digitForms.front() : wordForms.front();
    const std::string amount = m.group(text, 1), unit = m.group(text, 2);

    struct Unit {
        const char* pattern;
        int factor;
        size_t tooManyDigits;
    };
    static const Unit kUnits[] = {{R"(^(hours?|hrs?|h)$)", 3600, 3},
                                  {R"(^(minutes?|mins?|m)$)", 60, 5},
                                  {R"(^(seconds?|secs?|s)$)", 1, 7}};
    const Unit* found = nullptr;
    for (const Unit& u : kUnits)
        if (rx::regexContains(unit, u.pattern)) found = &u;
    if (!found) return -1; // days, weeks and the like are beyond any rule

    if (digits) {
        size_t count = 0;
        const auto ascii = asciiDigits(amount, &count);
        if (count >= found->tooManyDigits || !ascii || ascii->empty()) return -1;
        return std::atoi(ascii->c_str()) * found->factor;
    }
    if (amount == "a" || amount == "an") return found->factor;
    if (amount.rfind("half", 0) == 0) return found->factor / 2;
    for (auto& [w, v] : numberWords())
        if (w == amount) return v * found->factor;
    return -1; // a word that is no number this reader knows
}

std::optional<Rule> parse(std::string_view sentence) {
    // A rule is one sentence; anything longer is refused before any pattern
    // runs, so a pasted page costs nothing.
    if (sentence.size() > kMaxSentenceBytes || RuleText::characterCount(sentence) > kMaxSentenceCharacters)
        return std::nullopt;
    // 1. The lower-cased, trimmed text; negations are refused.
    const std::string text = RuleText::trimWhitespace(RuleText::lower(sentence));
    if (text.empty() || negates(text)) return std::nullopt;

    // 2. Signs of each condition.
    const bool presenting = contains(text, "presenting") || contains(text, "screen sharing") ||
                            contains(text, "on a call") || rx::regexContains(text, "sharing (my |the )?screen");
    const bool battery = contains(text, "on battery") || contains(text, "unplug");
    const bool power = contains(text, "plugged in") || contains(text, "on power") || contains(text, "charging") ||
                       rx::regexContains(text, R"(\bplug in\b)");
    const auto hourMatch = rx::regexFirst(text, R"(after (\d{1,2})\s*(am|pm))");
    const auto metricMatch = rx::regexFirst(text, R"((cpu|memory|gpu|disk)[^\d]{0,24}(\d{1,3})\s*%)");
    const bool pegged = contains(text, "pegged");
    const auto peggedMatch = rx::regexFirst(
        text, R"(\b(?:(?:cpu|memory|gpu|disk|anything|everything|something|it)\s+)?(?:(?:is|are|gets|stays|goes)\s+)?pegged\b)");
    const std::string hourClause = hourMatch ? hourMatch->group(text, 0) : "";
    const std::string metricClause = metricMatch ? metricMatch->group(text, 0) : "";
    const std::string peggedPhrase = peggedMatch ? peggedMatch->group(text, 0) : "";

    // 3. One threshold, one "pegged", one hour.
    if (rx::regexCount(text, R"(\d{1,3}\s*%)") > 1 || rx::regexCount(text, R"(\bpegged\b)") > 1 ||
        rx::regexCount(text, R"(after \d{1,2}\s*(am|pm))") > 1)
        return std::nullopt;

    // 4-5. App and network, read from the sentence as typed.
    const auto app = frontmostAppMatch(sentence);
    const auto network = networkMatch(sentence);
    if (!network && rx::regexContains(text, R"(\b(network|wi-?fi|wireless)\b)")) return std::nullopt;

    // 6. At most one condition.
    const bool sustained = metricMatch || pegged;
    const int conditions = int(presenting) + int(battery) + int(power) + int(hourMatch.has_value()) + int(sustained) +
                           int(app.has_value()) + int(network.has_value());
    if (conditions > 1) return std::nullopt;

    // 7-8. The condition and the phrases it consumes.
    std::optional<RuleCondition> condition;
    std::vector<std::string> consumed;
    if (presenting) {
        condition = RuleCondition::presenting();
    } else if (battery) {
        condition = RuleCondition::onBattery();
        consumed.assign(kBatteryPhrases.begin(), kBatteryPhrases.end());
    } else if (power) {
        condition = RuleCondition::onPower();
    } else if (hourMatch) {
        size_t count = 0;
        auto digits = asciiDigits(hourClause, &count);
        const int n = digits && !digits->empty() ? std::atoi(digits->c_str()) : 0;
        if (n < 1 || n > 12) return std::nullopt;
        const int hour = contains(hourClause, "pm") ? (n == 12 ? 12 : n + 12) : (n == 12 ? 0 : n);
        condition = RuleCondition::afterHour(hour);
        consumed.push_back(hourClause);
    } else if (sustained) {
        condition = sustainedCondition(text, metricClause, peggedPhrase);
        if (!condition) return std::nullopt;
        if (!metricClause.empty()) consumed.push_back(metricClause);
        if (!peggedPhrase.empty()) consumed.push_back(peggedPhrase);
    } else if (app) {
        condition = RuleCondition::frontmostApp(app->name);
        consumed.push_back(RuleText::lower(app->clause));
    } else if (network) {
        condition = RuleCondition::onNetwork(network->name);
        consumed.push_back(RuleText::lower(network->clause));
    }

    // 9. Actions are read from what the condition left.
    std::string remainder = text;
    for (const std::string& phrase : consumed) replaceAll(remainder, phrase, " ");

    // 10. One kind of verb.
    const bool hideVerb = rx::regexContains(remainder, R"(\b(hide|hides|hiding|tuck|tucks|collapse|collapses)\b)") ||
                          rx::regexContains(remainder, R"(\bput\b.{0,24}\baway\b)");
    const bool showVerb = rx::regexContains(remainder, R"(\b(show|shows|showing|bring|brings)\b)") ||
                          rx::regexContains(remainder, R"(\bput\b.{0,24}\bback\b)");
    if (hideVerb && showVerb) return std::nullopt;

    // 11-12.
    if (!condition) return std::nullopt;
    std::vector<RuleAction> actions;
    for (auto& a : readActions(remainder, hideVerb, showVerb)) addOnce(actions, std::move(a));
    if (actions.empty()) return std::nullopt;
    return Rule{*condition, std::move(actions), true};
}

} // namespace orv::RuleParser
