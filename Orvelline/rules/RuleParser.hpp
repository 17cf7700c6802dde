#pragma once
// Reads one English sentence ("Hide the clock after 9pm") into a rule, or
// refuses it. Deterministic: negations, two conditions, two thresholds, two
// metrics, two networks, or both a hide and a show verb are refused, never
// guessed, and so is a sentence longer than kMaxSentenceCharacters. Pure;
// any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Orvelline/rules/Rule.hpp"

namespace orv::RuleParser {

struct Found {
    std::string name;   // as typed
    std::string clause; // the whole matched text
};

inline constexpr size_t kMaxSentenceCharacters = 300;
inline constexpr size_t kMaxSentenceBytes = 4 * kMaxSentenceCharacters;

std::optional<Rule> parse(std::string_view sentence);
bool negates(std::string_view sentence);
std::optional<Found> frontmostAppMatch(std::string_view sentence);
std::optional<std::string> frontmostApp(std::string_view sentence);
std::optional<Found> networkMatch(std::string_view sentence);
// Seconds of a written duration (seconds, minutes or hours): nothing when
// none is written, -1 when one is written but too long or unreadable, in a
// unit, a word or digits it cannot read, or more than once.
std::optional<int> seconds(std::string_view text);
// Network-name folding: curly apostrophes straightened, whitespace runs made
// one space, lower case.
std::string foldName(std::string_view name);

} // namespace orv::RuleParser
