#include "Orvelline/bar/ItemText.hpp"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orv::ItemText {
namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

icu::UnicodeString u(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Compiled patterns are shared; each search makes its own matcher.
const icu::RegexPattern* compiled(const char* pattern) {
    static std::mutex m;
    static std::map<std::string, std::unique_ptr<icu::RegexPattern>> cache;
    std::lock_guard lk(m);
    auto& slot = cache[pattern];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parse;
        slot.reset(icu::RegexPattern::compile(u(pattern), parse, status));
        if (U_FAILURE(status)) slot.reset();
    }
    return slot.get();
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
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return codePoints(text);
    const icu::UnicodeString s = u(text);
    it->setText(s);
    size_t count = 0;
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) ++count;
    return count;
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
    const icu::RegexPattern* compiledPattern = compiled(pattern);
    if (!compiledPattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString s = u(text);
    std::unique_ptr<icu::RegexMatcher> m(compiledPattern->matcher(s, status));
    if (U_FAILURE(status)) return false;
    const bool found = m->find(status);
    return U_SUCCESS(status) && found;
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    icu::UnicodeString t = u(text), n = u(needle);
    t.foldCase();
    n.foldCase();
    return t.indexOf(n) >= 0;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return u(a).caseCompare(u(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string normalized(std::string_view text) {
    std::string out;
    if (isAscii(text)) {
        out.reserve(text.size());
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
        }
        return out;
    }
    icu::UnicodeString lower = u(text);
    lower.toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    for (int32_t i = 0; i < lower.length();) {
        const UChar32 c = lower.char32At(i);
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) kept.append(c);
        i += U16_LENGTH(c);
    }
    return utf8(kept);
}

size_t codePoints(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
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
