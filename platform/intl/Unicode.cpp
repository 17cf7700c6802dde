#include "platform/intl/Unicode.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>

namespace platform::intl {
namespace {

// Runs an ICU function that fills a buffer, growing it once when the first
// guess is short.
template <typename Fill>
std::u16string filled(int32_t guess, Fill fill) {
    std::u16string out(size_t(guess > 0 ? guess : 1), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = fill(out.data(), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(size_t(n), u'\0');
        status = U_ZERO_ERROR;
        n = fill(out.data(), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(size_t(n));
    return out;
}

const UChar* chars(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }

struct UnicodeRegexClose {
    void operator()(URegularExpression* r) const { uregex_close(r); }
};
using Regex = std::unique_ptr<URegularExpression, UnicodeRegexClose>;

struct BreakClose {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

} // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // A collator is not to be shared between threads while it compares.
    thread_local const std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale's collation orders capitals apart from small
        // letters; the root order stands in for it.
        const std::string locale = uloc_getDefault();
        UCollator* c = ucol_open(locale.rfind("en_US_POSIX", 0) == 0 ? "" : locale.c_str(), &status);
        if (U_FAILURE(status)) return std::unique_ptr<UCollator, CollatorClose>();
        ucol_setStrength(c, UCOL_SECONDARY);
        return std::unique_ptr<UCollator, CollatorClose>(c);
    }();
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            ucol_strcollUTF8(collator.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

std::u16string utf16(std::string_view s) {
    return filled(int32_t(s.size()), [&](char16_t* d, int32_t cap, UErrorCode* st) {
        int32_t n = 0;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(d), cap, &n, s.data(), int32_t(s.size()), 0xFFFD,
                             nullptr, st);
        return n;
    });
}

std::string utf8(std::u16string_view s) {
    std::string out(s.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &n, reinterpret_cast<const UChar*>(s.data()),
                       int32_t(s.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(size_t(n));
    return out;
}

std::string upper(std::string_view s) {
    const std::u16string u = utf16(s);
    return utf8(filled(int32_t(u.size()) + 8, [&](char16_t* d, int32_t cap, UErrorCode* st) {
        return u_strToUpper(reinterpret_cast<UChar*>(d), cap, chars(u), int32_t(u.size()), "", st);
    }));
}

std::string lower(std::string_view s) {
    const std::u16string u = utf16(s);
    return utf8(filled(int32_t(u.size()) + 8, [&](char16_t* d, int32_t cap, UErrorCode* st) {
        return u_strToLower(reinterpret_cast<UChar*>(d), cap, chars(u), int32_t(u.size()), "", st);
    }));
}

std::string foldCase(std::string_view s) {
    const std::u16string u = utf16(s);
    return utf8(filled(int32_t(u.size()) + 8, [&](char16_t* d, int32_t cap, UErrorCode* st) {
        return u_strFoldCase(reinterpret_cast<UChar*>(d), cap, chars(u), int32_t(u.size()), U_FOLD_CASE_DEFAULT,
                             st);
    }));
}

std::string nfc(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return std::string(s);
    const std::u16string u = utf16(s);
    const std::u16string out = filled(int32_t(u.size()) + 8, [&](char16_t* d, int32_t cap, UErrorCode* st) {
        return unorm2_normalize(n, chars(u), int32_t(u.size()), reinterpret_cast<UChar*>(d), cap, st);
    });
    return u.empty() || !out.empty() ? utf8(out) : std::string(s);
}

std::optional<std::vector<size_t>> graphemeBoundaries(std::string_view s) {
    const std::u16string u = utf16(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakClose> it(ubrk_open(UBRK_CHARACTER, "", chars(u), int32_t(u.size()), &status));
    if (U_FAILURE(status) || !it) return std::nullopt;
    // UTF-16 offsets to UTF-8 byte offsets as we walk.
    std::vector<size_t> out{0};
    int32_t prev = 0;
    size_t bytes = 0;
    for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) {
        bytes += utf8(std::u16string_view(u).substr(size_t(prev), size_t(b - prev))).size();
        out.push_back(bytes);
        prev = b;
    }
    return out;
}

bool regexFind(std::string_view text, std::string_view pattern) {
    static std::mutex m;
    static std::map<std::string, Regex, std::less<>> compiled;
    Regex matcher;
    {
        std::lock_guard lk(m);
        auto it = compiled.find(pattern);
        if (it == compiled.end()) {
            const std::u16string p = utf16(pattern);
            UErrorCode status = U_ZERO_ERROR;
            Regex r(uregex_open(chars(p), int32_t(p.size()), 0, nullptr, &status));
            if (U_FAILURE(status)) r.reset();
            it = compiled.emplace(std::string(pattern), std::move(r)).first;
        }
        if (!it->second) return false;
        // A compiled expression holds its matcher's state: each search gets a clone.
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(uregex_clone(it->second.get(), &status));
        if (U_FAILURE(status)) return false;
    }
    const std::u16string t = utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(matcher.get(), chars(t), int32_t(t.size()), &status);
    const bool found = uregex_find(matcher.get(), 0, &status);
    return U_SUCCESS(status) && found;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

} // namespace platform::intl
