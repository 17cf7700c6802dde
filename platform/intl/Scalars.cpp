#include "platform/intl/Scalars.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace platform::intl {

std::u32string scalars(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    int32_t i = 0;
    const int32_t n = int32_t(s.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    while (i < n) {
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        out.push_back(c < 0 ? U'\uFFFD' : char32_t(c));
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        uint8_t buf[4];
        int32_t i = 0;
        UBool error = false;
        U8_APPEND(buf, i, 4, UChar32(c), error);
        if (error) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(reinterpret_cast<const char*>(buf), size_t(i));
    }
    return out;
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    switch (u_charType(UChar32(c))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return false;
    }
}

bool isSpaceSeparator(char32_t c) { return u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }

bool isLetterOrNumber(char32_t c) {
    switch (u_charType(UChar32(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
    }
}

bool isLetter(char32_t c) {
    switch (u_charType(UChar32(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: return true;
    default: return false;
    }
}

} // namespace platform::intl
