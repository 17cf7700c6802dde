#pragma once
// Text rules shared by the names and matching of menu-bar items, with the
// platform's meaning: Unicode categories, grapheme clusters as characters,
// ICU regular expressions and case folding.
#include <string>
#include <string_view>
#include <vector>

namespace orv::ItemText {

// Without leading and trailing white space and line breaks.
std::string trimmed(std::string_view text);
// Characters as a person counts them (grapheme clusters).
size_t characterCount(std::string_view text);
bool hasLetter(std::string_view text);
// Regular-expression search anywhere in the text (ICU syntax).
bool search(std::string_view text, const char* pattern);
// Case-insensitive containment and equality (case folding).
bool containsIgnoringCase(std::string_view text, std::string_view needle);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Lower-cased, keeping only letters and numbers: "Wi-Fi" -> "wifi".
std::string normalized(std::string_view text);
// Lower-cased, keeping only letters: "Drive 2" -> "drive".
std::string lettersOnly(std::string_view text);
// The pieces with the separator between them.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator = ", ");
// Code points of already normalised text.
size_t codePoints(std::string_view text);
// The first `limit` characters (grapheme clusters; code points when the
// break rules cannot be loaded), never a broken sequence.
std::string clipped(std::string_view text, size_t limit);

} // namespace orv::ItemText
