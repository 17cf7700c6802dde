#include "Orvelline/rules/RuleText.hpp"

#include <algorithm>

#include "platform/intl/Regex.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::RuleText {

size_t characterCount(std::string_view s) {
    if (s.empty()) return 0;
    if (auto b = platform::intl::graphemeBoundaries(s)) return b->size() - 1;
    // No break rules: count code points.
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string prefixCharacters(std::string_view s, size_t n) {
    auto b = platform::intl::graphemeBoundaries(s);
    if (!b || b->size() - 1 <= n) return std::string(s);
    return std::string(s.substr(0, (*b)[n]));
}

std::string lower(std::string_view s) { return platform::intl::lower(s); }

std::string trimWhitespace(std::string_view s) {
    auto m = platform::intl::regexFirst(s, R"(^\s*(.*?)\s*$)", {.dotMatchesLineBreaks = true});
    return m ? m->group(s, 1) : std::string(s);
}

std::string trimSpacesTabs(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

std::string trimCharacters(std::string_view s, std::initializer_list<std::string_view> chars) {
    auto startsWithOne = [&](std::string_view t) -> size_t {
        for (auto c : chars)
            if (!c.empty() && t.substr(0, c.size()) == c) return c.size();
        return 0;
    };
    auto endsWithOne = [&](std::string_view t) -> size_t {
        for (auto c : chars)
            if (!c.empty() && t.size() >= c.size() && t.substr(t.size() - c.size()) == c) return c.size();
        return 0;
    };
    while (size_t n = startsWithOne(s)) s.remove_prefix(n);
    while (size_t n = endsWithOne(s)) s.remove_suffix(n);
    return std::string(s);
}

bool containsLetter(std::string_view s) { return platform::intl::regexContains(s, R"(\p{L})"); }

} // namespace orv::RuleText
