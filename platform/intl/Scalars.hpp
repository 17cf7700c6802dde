#pragma once
// Text as Unicode scalars, and the character classes typed input is read
// with. Any thread.
#include <string>
#include <string_view>

namespace platform::intl {

// The scalars of UTF-8 text; invalid sequences become U+FFFD.
std::u32string scalars(std::string_view utf8);
std::string utf8(std::u32string_view scalars);
// The platform's white-space-and-newline set: the separators of general
// category Z, U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
// General category Zs alone (no line or paragraph separators).
bool isSpaceSeparator(char32_t c);
// General categories L* and N*.
bool isLetterOrNumber(char32_t c);
// General category L* alone (letters of any script).
bool isLetter(char32_t c);

} // namespace platform::intl
