#include "Orvelline/profiles/PersonaCopy.hpp"

#include <cmath>

#include "Orvelline/foundation/WholeNumber.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::PersonaCopy {

std::string count(int64_t n, std::string_view noun) {
    static const char* const words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    std::string out = n >= 0 && n <= 9 ? words[n] : std::to_string(n);
    out += ' ';
    out += noun;
    if (n != 1) out += 's';
    return out;
}

std::string idleWait(double seconds) {
    // A time that is not a number, or beyond any count, is never converted.
    const auto whole = wholeNumber(std::round(seconds));
    if (!whole) return wholeText(seconds) + " seconds";
    if (*whole == 60) return "a minute";
    if (*whole % 60 == 0) return count(*whole / 60, "minute");
    return count(*whole, "second");
}

namespace {

// A first word that is a name spelled with a small first letter and a
// capital inside ("macOS", "iPhone") is written that way at a sentence's
// start too.
bool startsWithInnerCapitalName(std::string_view text) {
    if (text.empty() || text[0] < 'a' || text[0] > 'z') return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') return true;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return false;
}

} // namespace

std::string capitalized(std::string_view text) {
    if (text.empty()) return {};
    if (startsWithInnerCapitalName(text)) return std::string(text);
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (ascii(text[0]) && (text.size() == 1 || ascii(text[1]))) {
        std::string out(text);
        if (out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
        return out;
    }
    // One character as a person counts it; without the break rules, one code point.
    const auto bounds = platform::intl::graphemeBoundaries(text);
    size_t first = 1;
    if (bounds && bounds->size() > 1)
        first = (*bounds)[1];
    else
        while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    return platform::intl::upper(text.substr(0, first)) + std::string(text.substr(first));
}

} // namespace orv::PersonaCopy
