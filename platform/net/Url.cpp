#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

bool schemeChar(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

// Characters that never stand unescaped in an address.
bool forbidden(unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
           c == '`' || c == '{' || c == '|' || c == '}';
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (forbidden(static_cast<unsigned char>(c))) return std::nullopt;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!schemeChar(text[i], i == 0)) return std::nullopt;
    Url u;
    u.scheme = lowered(std::string(text.substr(0, colon)));
    u.absoluteString = std::string(text);
    std::string_view rest = text.substr(colon + 1);

    // Fragment and query first: neither may hide an authority.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        u.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        u.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.substr(0, 2) != "//") {
        u.path = std::string(rest);
        return u;
    }
    rest.remove_prefix(2);
    u.hasAuthority = true;
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    u.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        u.hasUserInfo = true;
        u.userInfo = std::string(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }
    std::string_view hostPart = authority, portPart;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        hostPart = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portPart = after.substr(1);
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        hostPart = authority.substr(0, c);
        portPart = authority.substr(c + 1);
    }
    if (!std::all_of(portPart.begin(), portPart.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        portPart.size() > 5)
        return std::nullopt;
    if (hostPart.empty() && u.scheme != "file") return std::nullopt;
    u.host = std::string(hostPart);
    u.port = std::string(portPart);
    return u;
}

std::string Url::lowerHost() const { return lowered(host); }

bool Url::isPlainWebAddress() const {
    return (scheme == "https" || scheme == "http") && hasAuthority && !hasUserInfo && !host.empty();
}

namespace {

// Every byte outside `keep` (besides letters and digits) becomes "%XX".
std::string percentEncoded(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if ((c < 0x80 && std::isalnum(c)) || keep.find(char(c)) != std::string_view::npos) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

} // namespace

std::string queryEncoded(std::string_view text) { return percentEncoded(text, "-._~"); }

std::string queryAllowedEncoded(std::string_view text) { return percentEncoded(text, "-._~!$&'()*+,;=:@/?"); }

std::string pathSegmentEncoded(std::string_view text) { return percentEncoded(text, "-._~!$&'()*+,;=:@"); }

std::string queryString(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += '&';
        out += queryEncoded(name) + "=" + queryEncoded(value);
    }
    return out;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded, "+" a space when `plusIsSpace`; nothing for a bad escape.
std::optional<std::string> percentDecoded(std::string_view raw, bool plusIsSpace) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+' && plusIsSpace) {
            out.push_back(' ');
        } else if (raw[i] != '%') {
            out.push_back(raw[i]);
        } else {
            if (i + 2 >= raw.size()) return std::nullopt;
            const int hi = hexDigit(raw[i + 1]), lo = hexDigit(raw[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(char(hi * 16 + lo));
            i += 2;
        }
    }
    return out;
}

// RFC 3986 5.2.4.
std::string withoutDotSegments(std::string in) {
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            const size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

} // namespace

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        QueryItem out;
        out.name = percentDecoded(item.substr(0, eq), true).value_or(std::string(item.substr(0, eq)));
        if (eq != std::string_view::npos) out.value = percentDecoded(item.substr(eq + 1), true);
        items.push_back(std::move(out));
    }
    return items;
}

std::optional<std::string> resolved(std::string_view base, std::string_view reference) {
    const auto b = Url::parse(base);
    if (!b) return std::nullopt;
    // The reference's own parts (RFC 3986 appendix B).
    std::string_view ref = reference;
    std::optional<std::string> fragment, query, authority;
    if (auto h = ref.find('#'); h != std::string_view::npos) fragment = std::string(ref.substr(h + 1)), ref = ref.substr(0, h);
    if (auto q = ref.find('?'); q != std::string_view::npos) query = std::string(ref.substr(q + 1)), ref = ref.substr(0, q);
    const size_t colon = ref.find(':');
    if (colon != std::string_view::npos && colon > 0 && ref.substr(0, colon).find('/') == std::string_view::npos) {
        if (auto whole = Url::parse(reference)) {
            std::string out = whole->scheme + ":";
            std::string_view rest = ref.substr(colon + 1);
            if (rest.substr(0, 2) == "//") {
                const size_t slash = rest.find('/', 2);
                out += std::string(rest.substr(0, slash));
                rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
            }
            out += withoutDotSegments(std::string(rest));
            if (query) out += "?" + *query;
            if (fragment) out += "#" + *fragment;
            return out;
        }
        return std::nullopt;
    }
    std::string path;
    std::string baseAuthority;
    if (b->hasAuthority) {
        baseAuthority = "//" + (b->hasUserInfo ? b->userInfo + "@" : std::string()) +
                        (b->host.find(':') != std::string::npos ? "[" + b->host + "]" : b->host) +
                        (b->port.empty() ? std::string() : ":" + b->port);
    }
    if (ref.substr(0, 2) == "//") {
        const size_t slash = ref.find('/', 2);
        authority = std::string(ref.substr(0, slash));
        path = withoutDotSegments(slash == std::string_view::npos ? std::string() : std::string(ref.substr(slash)));
    } else if (ref.empty()) {
        path = b->path;
        if (!query) query = b->query.empty() && b->absoluteString.find('?') == std::string::npos
                                ? std::nullopt
                                : std::optional<std::string>(b->query);
    } else if (ref[0] == '/') {
        path = withoutDotSegments(std::string(ref));
    } else {
        // Merged with the base's path (5.2.3).
        std::string merged;
        if (b->hasAuthority && b->path.empty()) merged = "/" + std::string(ref);
        else {
            const size_t cut = b->path.rfind('/');
            merged = (cut == std::string::npos ? std::string() : b->path.substr(0, cut + 1)) + std::string(ref);
        }
        path = withoutDotSegments(merged);
    }
    std::string out = b->scheme + ":" + (authority ? *authority : baseAuthority) + path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    auto hex = hexDigit;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = item.find('=');
        if (item.substr(0, eq) != name) continue;
        const std::string_view raw = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                out.push_back(raw[i]);
                continue;
            }
            if (i + 2 >= raw.size()) return std::nullopt;
            const int hi = hex(raw[i + 1]), lo = hex(raw[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(char(hi * 16 + lo));
            i += 2;
        }
        return out;
    }
    return std::nullopt;
}

} // namespace platform::net
