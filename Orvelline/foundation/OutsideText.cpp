#include "Orvelline/foundation/OutsideText.hpp"

#include <cstdio>
#include <optional>

namespace orv::OutsideText {
namespace {

// The code point at `at` and its length in bytes; absent for an invalid
// sequence (one byte is then skipped).
std::optional<char32_t> decodeAt(std::string_view s, size_t& at) {
    const auto byte = [&](size_t k) { return char32_t(static_cast<unsigned char>(s[k])); };
    const char32_t lead = byte(at);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > s.size()) {
        ++at;
        return std::nullopt;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++at;
        return std::nullopt;
    }
    at += length;
    return cp;
}

} // namespace

bool unsafe(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

std::string stripped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        const auto cp = decodeAt(text, at);
        if (cp && !unsafe(*cp)) out.append(text.substr(from, at - from));
    }
    return out;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char buffer[16];
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        const auto cp = decodeAt(text, at);
        if (!cp) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(static_cast<unsigned char>(text[from])));
            out += buffer;
        } else if (!unsafe(*cp)) {
            out.append(text.substr(from, at - from));
        } else if (*cp < 0x80) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(*cp));
            out += buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", unsigned(*cp));
            out += buffer;
        }
    }
    return out;
}

bool hasUnsafe(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const auto cp = decodeAt(text, at);
        if (!cp || unsafe(*cp)) return true;
    }
    return false;
}

std::string quotedPrefix(std::string_view text, size_t characters) {
    size_t at = 0, taken = 0;
    while (at < text.size() && taken < characters) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        ++taken;
    }
    std::string out = escaped(text.substr(0, at));
    if (at < text.size()) out += "\u2026";
    return out;
}

} // namespace orv::OutsideText
