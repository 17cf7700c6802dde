#pragma once
// Counts and idle times in words, for the arrangement texts: "one icon",
// "24 icons", "a minute"; a sentence's first letter.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::PersonaCopy {

// Zero to nine spelled out, other numbers in digits; the noun (given in the
// singular) takes an "s" unless the count is exactly one.
std::string count(int64_t n, std::string_view noun);
// Seconds rounded to whole ones: "a minute" for 60, whole minutes as minutes,
// anything else as seconds.
std::string idleWait(double seconds);
// The first character upper-cased, the rest unchanged; a first word such
// as "macOS" or "iPhone" keeps its small first letter.
std::string capitalized(std::string_view text);

} // namespace orv::PersonaCopy
