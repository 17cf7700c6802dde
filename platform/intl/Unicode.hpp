#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode text operations over UTF-8. ICU is reached only through its C
// interface so that it can be loaded on first use (its C++ classes would
// need its vtables at start). Invalid UTF-8 reads as U+FFFD. Any thread.
namespace platform::intl {

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);

// Case mapping in the root locale.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// A to Z mapped to a to z, every other byte kept: for identifiers, digests,
// units and the product's own English words, where the locale must not matter.
std::string asciiLower(std::string_view s);
// Default case folding, for comparisons that ignore case.
std::string foldCase(std::string_view s);
std::string nfc(std::string_view s);

// The order of two texts in the process's default locale, letter case
// ignored (negative, 0, positive); by their bytes when no collator loads.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// Byte offsets of the grapheme boundaries of `s`, 0 and s.size() included;
// nothing when the break rules cannot be loaded.
std::optional<std::vector<size_t>> graphemeBoundaries(std::string_view s);

// Whether `pattern` (ICU regular expression syntax) matches anywhere in
// `text`; false for a pattern that does not compile. Patterns are compiled
// once and kept.
bool regexFind(std::string_view text, std::string_view pattern);

} // namespace platform::intl
