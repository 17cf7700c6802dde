#pragma once
// Small text helpers shared by the rule readers: characters are
// user-perceived characters (grapheme clusters), case mapping is ICU's.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv::RuleText {

size_t characterCount(std::string_view s);
// The first `n` characters.
std::string prefixCharacters(std::string_view s, size_t n);
std::string lower(std::string_view s);
// Whitespace and line breaks (Unicode White_Space) off both ends.
std::string trimWhitespace(std::string_view s);
// Only spaces and tabs off both ends.
std::string trimSpacesTabs(std::string_view s);
// Any of the given characters (UTF-8, one code point each) off both ends.
std::string trimCharacters(std::string_view s, std::initializer_list<std::string_view> chars);
bool containsLetter(std::string_view s);

} // namespace orv::RuleText
