#include "QVMenuKit/MenuRules.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/intl/Unicode.hpp"

namespace orv {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Byte offsets of the grapheme boundaries of `s`.
std::vector<size_t> boundaries(std::string_view s) {
    std::vector<size_t> out;
    if (isAscii(s)) {
        for (size_t i = 0; i <= s.size(); ++i)
            if (!(i > 0 && i < s.size() && s[i - 1] == '\r' && s[i] == '\n')) out.push_back(i);
        return out;
    }
    if (auto b = platform::intl::graphemeBoundaries(s)) return std::move(*b);
    return {0, s.size()};
}

} // namespace

namespace QVText {

std::string lower(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    return platform::intl::nfc(platform::intl::lower(s));
}

std::string upper(std::string_view s) {
    return platform::intl::upper(s);
}

bool isLetterOrNumber(std::string_view character) {
    if (character.empty()) return false;
    UChar32 c = 0;
    int32_t off = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), off, int32_t(character.size()), c);
    if (c < 0) return false;
    const int8_t type = u_charType(c);
    return u_isalpha(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trimSpaces(std::string_view s) {
    auto isSpaceAt = [&](size_t i, bool fromEnd, size_t& len) {
        // Decode one code point at i (from the start) or ending at i (from the end).
        size_t start = i;
        if (fromEnd) {
            start = i - 1;
            while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        }
        UChar32 c = 0;
        int32_t off = int32_t(start);
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), off, int32_t(s.size()), c);
        len = size_t(off) - start;
        return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
    };
    size_t b = 0, e = s.size(), len = 0;
    while (b < e && isSpaceAt(b, false, len)) b += len;
    while (e > b && isSpaceAt(e, true, len)) e -= len;
    return s.substr(b, e - b);
}

std::vector<std::string> graphemes(std::string_view s) {
    std::vector<std::string> out;
    auto b = boundaries(s);
    for (size_t i = 1; i < b.size(); ++i) out.emplace_back(s.substr(b[i - 1], b[i] - b[i - 1]));
    return out;
}

bool contains(std::string_view text, std::string_view needle) {
    size_t at = text.find(needle);
    if (at == std::string_view::npos || needle.empty()) return at != std::string_view::npos;
    // A match counts only from one character boundary to another: an "x"
    // does not find the x of an x with a combining accent.
    const std::vector<size_t> b = boundaries(text);
    auto isBoundary = [&](size_t i) { return std::binary_search(b.begin(), b.end(), i); };
    for (; at != std::string_view::npos; at = text.find(needle, at + 1))
        if (isBoundary(at) && isBoundary(at + needle.size())) return true;
    return false;
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size() || text.substr(0, prefix.size()) != prefix) return false;
    if (prefix.size() == text.size()) return true;
    const unsigned char next = static_cast<unsigned char>(text[prefix.size()]);
    if (next < 0x80 && isAscii(prefix)) return !(prefix.back() == '\r' && next == '\n');
    for (size_t b : boundaries(text))
        if (b == prefix.size()) return true;
    return false;
}

} // namespace QVText

namespace QVMenuRules {

std::string typeAheadBuffer(const std::string& buffer, std::string_view character, double lastAt, double now) {
    const std::string c = QVText::lower(character);
    if (now - lastAt > 1.0) return c;
    return buffer + c;
}

TypeAheadNeedle typeAheadNeedle(const std::string& buffer) {
    auto chars = QVText::graphemes(buffer);
    if (chars.size() >= 2) {
        bool same = true;
        for (auto& c : chars) same = same && c == chars.front();
        if (same) return {chars.front(), true};
    }
    return {buffer, chars.size() == 1};
}

} // namespace QVMenuRules

} // namespace orv
