#include "platform/intl/Regex.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include <unicode/uregex.h>
#include <unicode/utext.h>

#include "platform/intl/Unicode.hpp"

namespace platform::intl {
namespace {

struct RegexClose {
    void operator()(URegularExpression* r) const { uregex_close(r); }
};
using Compiled = std::unique_ptr<URegularExpression, RegexClose>;

struct TextClose {
    void operator()(UText* t) const { utext_close(t); }
};
using Text = std::unique_ptr<UText, TextClose>;

uint32_t flagsOf(RegexOptions o) {
    return (o.caseInsensitive ? uint32_t(UREGEX_CASE_INSENSITIVE) : 0u) | (o.dotMatchesLineBreaks ? uint32_t(UREGEX_DOTALL) : 0u);
}

// A private matcher for one search: compiled patterns are kept, and each
// search works on its own clone because a matcher holds its search state.
Compiled matcherFor(std::string_view pattern, RegexOptions options) {
    static std::mutex m;
    static std::map<std::pair<std::string, uint32_t>, Compiled, std::less<>> compiled;
    const uint32_t flags = flagsOf(options);
    std::lock_guard lk(m);
    auto key = std::make_pair(std::string(pattern), flags);
    auto it = compiled.find(key);
    if (it == compiled.end()) {
        const std::u16string p = utf16(pattern);
        UErrorCode status = U_ZERO_ERROR;
        Compiled r(uregex_open(reinterpret_cast<const UChar*>(p.data()), int32_t(p.size()), flags, nullptr, &status));
        if (U_FAILURE(status)) r.reset();
        it = compiled.emplace(std::move(key), std::move(r)).first;
    }
    if (!it->second) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    Compiled clone(uregex_clone(it->second.get(), &status));
    if (U_FAILURE(status)) return nullptr;
    return clone;
}

std::optional<RegexRange> rangeOf(URegularExpression* re, int32_t group) {
    UErrorCode status = U_ZERO_ERROR;
    const int64_t b = uregex_start64(re, group, &status);
    const int64_t e = uregex_end64(re, group, &status);
    if (U_FAILURE(status) || b < 0 || e < b) return std::nullopt;
    return RegexRange{size_t(b), size_t(e)};
}

// Runs `each` on every match until it answers false.
template <typename Each>
void search(std::string_view text, std::string_view pattern, RegexOptions options, Each each) {
    Compiled re = matcherFor(pattern, options);
    if (!re) return;
    UErrorCode status = U_ZERO_ERROR;
    // UTF-8 text: the matcher's native indices are byte offsets.
    Text ut(utext_openUTF8(nullptr, text.empty() ? "" : text.data(), int64_t(text.size()), &status));
    if (U_FAILURE(status)) return;
    uregex_setUText(re.get(), ut.get(), &status);
    if (U_FAILURE(status)) return;
    const int32_t groups = uregex_groupCount(re.get(), &status);
    while (U_SUCCESS(status) && uregex_findNext(re.get(), &status) && U_SUCCESS(status)) {
        RegexMatch m;
        auto whole = rangeOf(re.get(), 0);
        if (!whole) break;
        m.whole = *whole;
        for (int32_t g = 1; g <= groups; ++g) m.groups.push_back(rangeOf(re.get(), g));
        if (!each(m)) break;
    }
    re.reset(); // before the text it reads
}

} // namespace

std::string RegexMatch::group(std::string_view text, size_t n) const {
    if (n == 0) return std::string(whole.of(text));
    if (n > groups.size() || !groups[n - 1]) return {};
    return std::string(groups[n - 1]->of(text));
}

bool regexValid(std::string_view pattern, RegexOptions options) { return matcherFor(pattern, options) != nullptr; }

std::optional<RegexMatch> regexFirst(std::string_view text, std::string_view pattern, RegexOptions options) {
    std::optional<RegexMatch> out;
    search(text, pattern, options, [&](const RegexMatch& m) {
        out = m;
        return false;
    });
    return out;
}

std::vector<RegexMatch> regexAll(std::string_view text, std::string_view pattern, RegexOptions options) {
    std::vector<RegexMatch> out;
    search(text, pattern, options, [&](const RegexMatch& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

size_t regexCount(std::string_view text, std::string_view pattern, RegexOptions options) {
    size_t n = 0;
    search(text, pattern, options, [&](const RegexMatch&) {
        ++n;
        return true;
    });
    return n;
}

bool regexContains(std::string_view text, std::string_view pattern, RegexOptions options) {
    return regexFirst(text, pattern, options).has_value();
}

} // namespace platform::intl
