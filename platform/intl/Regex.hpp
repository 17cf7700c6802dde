#pragma once
// Regular expressions with ICU syntax and semantics (Unicode-aware \b, \s,
// \d, lazy quantifiers, look-ahead) over UTF-8 text. Ranges are byte offsets
// into the text searched. A pattern that does not compile never matches.
// Compiled patterns are kept; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::intl {

struct RegexOptions {
    bool caseInsensitive = false;
    bool dotMatchesLineBreaks = false;
};

struct RegexRange {
    size_t begin = 0;
    size_t end = 0;
    std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
    bool operator==(const RegexRange&) const = default;
};

struct RegexMatch {
    RegexRange whole;
    // Capture groups 1..n; absent for a group that took no part in the match.
    std::vector<std::optional<RegexRange>> groups;

    // The text of group `n` (0 the whole match); empty when it did not take part.
    std::string group(std::string_view text, size_t n) const;
};

// Whether the pattern compiles.
bool regexValid(std::string_view pattern, RegexOptions options = {});
// The first match anywhere in the text.
std::optional<RegexMatch> regexFirst(std::string_view text, std::string_view pattern, RegexOptions options = {});
// Every match, left to right, without overlaps (an empty match moves on by one character).
std::vector<RegexMatch> regexAll(std::string_view text, std::string_view pattern, RegexOptions options = {});
size_t regexCount(std::string_view text, std::string_view pattern, RegexOptions options = {});
// Whether the pattern matches anywhere.
bool regexContains(std::string_view text, std::string_view pattern, RegexOptions options = {});

} // namespace platform::intl
