#include "platform/events/Typing.hpp"

#include <optional>

namespace platform::events {
namespace {

// The US layout: the character of each key code unshifted and shifted.
constexpr std::string_view kPlain = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";
constexpr std::string_view kShifted = "ASDFHGZXCV?BQWERYT!@#$^%+(&_*)}OU{IP?LJ\"K:|<?NM>";

TypedKey keyOf(char32_t c, std::string characters) {
    TypedKey k;
    k.characters = std::move(characters);
    switch (c) {
    case U' ': k.keyCode = 49; return k;
    case U'\t': k.keyCode = 48; return k;
    case U'\n':
    case U'\r': k.keyCode = 36; k.characters = "\r"; return k;
    case U'`': k.keyCode = 50; return k;
    case U'~': k.keyCode = 50; k.shift = true; return k;
    case U'?': k.keyCode = 44; k.shift = true; return k;
    default: break;
    }
    if (c < 0x80 && c != U'?') {
        if (auto i = kPlain.find(char(c)); i != std::string_view::npos) {
            k.keyCode = int(i);
            return k;
        }
        if (auto i = kShifted.find(char(c)); i != std::string_view::npos) {
            k.keyCode = int(i);
            k.shift = true;
            return k;
        }
    }
    return k;
}

// Code points that belong to the character before them.
bool joinsPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           c == 0x200D;
}

bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// One code point of UTF-8 at i, advancing i; none for a malformed sequence
// (a stray or missing continuation, an overlong form, a surrogate).
std::optional<char32_t> decode(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n;
    char32_t c;
    if (b < 0x80) n = 1, c = b;
    else if (b >= 0xC2 && b < 0xE0) n = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) n = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF5) n = 4, c = b & 0x07;
    else return std::nullopt;
    if (i + size_t(n) > s.size()) return std::nullopt;
    for (int k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((t & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (t & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += size_t(n);
    return c;
}

} // namespace

std::vector<TypedKey> keysForText(std::string_view text) {
    std::vector<TypedKey> keys;
    size_t i = 0;
    char32_t previous = 0;
    bool flagOpen = false; // a first regional indicator waiting for its pair
    while (i < text.size()) {
        const size_t start = i;
        const auto c = decode(text, i);
        if (!c) return {};
        const bool join =
            !keys.empty() && (joinsPrevious(*c) || previous == 0x200D || (flagOpen && regionalIndicator(*c)));
        if (join) {
            auto& k = keys.back();
            k.characters.append(text.substr(start, i - start));
            k.keyCode = 0;
            k.shift = false;
            flagOpen = false;
        } else {
            keys.push_back(keyOf(*c, std::string(text.substr(start, i - start))));
            flagOpen = regionalIndicator(*c);
        }
        previous = *c;
    }
    return keys;
}

} // namespace platform::events
