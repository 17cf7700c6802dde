#include "platform/net/LinkDetector.hpp"

#include <cctype>
#include <string>

namespace platform::net {

namespace {

bool space(unsigned char c) { return c <= 0x20 || c == 0x7f; }
// Characters that end a link in running text.
bool stops(unsigned char c) { return space(c) || c == '"' || c == '<' || c == '>' || c == '`'; }
bool alnum(unsigned char c) { return std::isalnum(c) != 0; }

// Drops sentence punctuation and closing brackets that open nowhere in the link.
std::string_view trimTail(std::string_view s) {
    while (!s.empty()) {
        const char c = s.back();
        if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '*') {
            s.remove_suffix(1);
            continue;
        }
        const char open = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : 0;
        if (open) {
            long depth = 0;
            for (char x : s) depth += x == open ? 1 : x == c ? -1 : 0;
            if (depth < 0) {
                s.remove_suffix(1);
                continue;
            }
        }
        break;
    }
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// "name.example.org/…": labels of letters, digits and hyphens, at least two,
// the last of two or more letters, then a path.
bool bareHostWithPath(std::string_view s) {
    const size_t slash = s.find('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    std::string_view host = s.substr(0, slash);
    size_t labels = 0, start = 0;
    std::string_view last;
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        if (dot == std::string_view::npos) dot = host.size();
        std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!alnum(static_cast<unsigned char>(c)) && c != '-') return false;
        ++labels;
        last = label;
        start = dot + 1;
        if (dot == host.size()) break;
    }
    if (labels < 2 || last.size() < 2) return false;
    for (char c : last)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

std::vector<DetectedLink> detectLinks(std::string_view text) {
    std::vector<DetectedLink> out;
    size_t i = 0;
    while (i < text.size()) {
        if (stops(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !stops(static_cast<unsigned char>(text[end]))) ++end;
        std::string_view token = text.substr(i, end - i);
        // Inside a token a link starts at its scheme; brackets and quotes
        // before it are not part of it.
        size_t lead = 0;
        while (lead < token.size() && !alnum(static_cast<unsigned char>(token[lead]))) ++lead;
        std::string_view body = trimTail(token.substr(lead));
        std::optional<Url> url;
        if (auto sep = body.find("://"); sep != std::string_view::npos && sep > 0) {
            // The scheme runs back from "://" over scheme characters.
            size_t s = sep;
            while (s > 0) {
                const unsigned char c = static_cast<unsigned char>(body[s - 1]);
                if (std::isalnum(c) || c == '+' || c == '-' || c == '.') --s;
                else break;
            }
            if (s < sep && std::isalpha(static_cast<unsigned char>(body[s]))) {
                lead += s;
                body = body.substr(s);
                url = Url::parse(body);
            }
        } else if (body.find('@') == std::string_view::npos &&
                   (startsWithNoCase(body, "www.") || bareHostWithPath(body))) {
            if (auto u = Url::parse("http://" + std::string(body))) {
                u->absoluteString = "http://" + std::string(body);
                url = u;
            }
        }
        if (url && (!url->hasAuthority || !url->host.empty()))
            out.push_back({i + lead, body.size(), *url});
        i = end;
    }
    return out;
}

} // namespace platform::net
