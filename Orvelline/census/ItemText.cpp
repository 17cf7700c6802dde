#include "Orvelline/census/ItemText.hpp"


#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/intl/Unicode.hpp"

namespace orv::ItemText {
namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool whiteOrNewline(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85; }

} // namespace

std::string trimmed(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = int32_t(text.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t at = begin;
        UChar32 c;
        U8_NEXT(p, at, n, c);
        if (c < 0 || !whiteOrNewline(c)) break;
        begin = at;
    }
    int32_t end = n;
    while (end > begin) {
        int32_t at = end;
        UChar32 c;
        U8_PREV(p, begin, at, c);
        if (c < 0 || !whiteOrNewline(c)) break;
        end = at;
    }
    return std::string(text.substr(size_t(begin), size_t(end - begin)));
}

size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        size_t n = text.size();
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --n;
        return n;
    }
    const auto b = platform::intl::graphemeBoundaries(text);
    return b ? b->size() - 1 : codePoints(text);
}

bool hasLetter(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = int32_t(text.size());
    for (int32_t at = 0; at < n;) {
        UChar32 c;
        U8_NEXT(p, at, n, c);
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK))) return true;
    }
    return false;
}

bool search(std::string_view text, const char* pattern) {
    return platform::intl::regexFind(text, pattern);
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    return platform::intl::foldCase(text).find(platform::intl::foldCase(needle)) != std::string::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return platform::intl::foldCase(a) == platform::intl::foldCase(b);
}

namespace {

// Lower-cased, keeping the characters of the categories in `mask` (ASCII
// letters and, with numbers, ASCII digits on the fast path).
std::string keepOnly(std::string_view text, uint32_t mask) {
    const bool numbers = (mask & U_GC_N_MASK) != 0;
    std::string out;
    if (isAscii(text)) {
        out.reserve(text.size());
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
            else if ((c >= 'a' && c <= 'z') || (numbers && c >= '0' && c <= '9')) out.push_back(c);
        }
        return out;
    }
    const std::string lower = platform::intl::lower(text);
    const auto* p = reinterpret_cast<const uint8_t*>(lower.data());
    const int32_t n = int32_t(lower.size());
    for (int32_t at = 0; at < n;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(p, at, n, c);
        if (c >= 0 && (U_GET_GC_MASK(c) & mask)) out.append(lower, size_t(start), size_t(at - start));
    }
    return out;
}

} // namespace

std::string normalized(std::string_view text) { return keepOnly(text, U_GC_L_MASK | U_GC_N_MASK); }

std::string lettersOnly(std::string_view text) { return keepOnly(text, U_GC_L_MASK); }

size_t codePoints(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string clipped(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    if (isAscii(text) && text.find('\r') == std::string_view::npos) return std::string(text.substr(0, limit));
    if (const auto b = platform::intl::graphemeBoundaries(text))
        return std::string(text.substr(0, b->size() > limit ? (*b)[limit] : text.size()));
    size_t seen = 0, at = 0;
    for (; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == limit) break;
    return std::string(text.substr(0, at));
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += separator;
        out += pieces[i];
    }
    return out;
}

} // namespace orv::ItemText
