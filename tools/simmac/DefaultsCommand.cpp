#include "tools/simmac/DefaultsCommand.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/intl/Utf8.hpp"

namespace simmac {
namespace {

namespace dflt = platform::defaults;
using platform::Value;
using platform::ValueDict;

int defaultsFail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int defaultsUsage() {
    std::fputs("usage: simmac defaults read <domain> [<key>]\n"
               "       simmac defaults write <domain> <key> bool|int|real|string <value>\n"
               "       simmac defaults delete <domain> <key>\n",
               stderr);
    return 2;
}

// A bare word prints as it is; anything else is quoted, as `defaults` does.
std::string plainOrQuoted(const std::string& s) {
    bool bare = !s.empty();
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '/')) bare = false;
    if (bare) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string numberText(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // The shortest text that reads back the same.
    for (int p = 1; p <= 17; ++p) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", p, d);
        if (std::strtod(shorter, nullptr) == d) return shorter;
    }
    return buf;
}

std::string render(const Value& v, const std::string& indent, bool top) {
    if (auto b = v.asBool()) return *b ? "1" : "0";
    if (v.isNumber()) {
        if (auto i = v.asInteger()) return std::to_string(*i);
        return numberText(*v.asDouble());
    }
    if (auto s = v.asString()) return top ? *s : plainOrQuoted(*s);
    // Data read alone that is plain text (a stored reply) prints as that text.
    if (auto d = v.asData(); d && top && platform::intl::isValidUtf8(*d) &&
                             std::none_of(d->begin(), d->end(), [](char c) { return c >= 0 && c < 0x20 && c != '\n'; }))
        return *d;
    if (auto* a = v.asArray()) {
        std::string out = "(\n";
        for (size_t k = 0; k < a->size(); ++k)
            out += indent + "    " + render((*a)[k], indent + "    ", false) + (k + 1 < a->size() ? ",\n" : "\n");
        return out + indent + ")";
    }
    if (auto* d = v.asDictionary()) {
        std::string out = "{\n";
        for (const auto& [key, item] : *d)
            out += indent + "    " + plainOrQuoted(key) + " = " + render(item, indent + "    ", false) + ";\n";
        return out + indent + "}";
    }
    return v.describe();
}

std::optional<Value> parseTyped(const std::string& type, const std::string& text, std::string& why) {
    const std::string t = type.rfind('-', 0) == 0 ? type.substr(1) : type;
    if (t == "bool" || t == "boolean") {
        if (text == "true" || text == "yes" || text == "YES" || text == "1") return Value(true);
        if (text == "false" || text == "no" || text == "NO" || text == "0") return Value(false);
        why = "a bool is true, false, yes, no, 1 or 0";
        return std::nullopt;
    }
    if (t == "int" || t == "integer") {
        char* end = nullptr;
        errno = 0;
        const long long i = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != 0 || errno == ERANGE) {
            why = "\"" + text + "\" is not a whole number";
            return std::nullopt;
        }
        return Value(int64_t(i));
    }
    if (t == "real" || t == "float") {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != 0 || !std::isfinite(d)) {
            why = "\"" + text + "\" is not a finite number";
            return std::nullopt;
        }
        return Value(d);
    }
    if (t == "string") return Value(text);
    why = "the type is bool, int, real or string, not \"" + type + "\"";
    return std::nullopt;
}

} // namespace

int defaultsCommand(std::vector<std::string>& a) {
    if (a.size() < 2) return defaultsUsage();
    const std::string& verb = a[0];
    const std::string& domain = a[1];
    const std::string path = dflt::domainPath(domain);
    if (path.empty()) return defaultsFail("\"" + domain + "\" cannot name a preferences domain");
    dflt::DomainFile file(path);

    if (verb == "read" && (a.size() == 2 || a.size() == 3)) {
        auto all = file.readIfExists();
        if (!file.lastError().empty()) return defaultsFail(file.lastError());
        if (!all) return defaultsFail("the domain " + domain + " does not exist");
        if (a.size() == 2) {
            std::printf("%s\n", render(Value(*all), "", false).c_str());
            return 0;
        }
        auto it = all->find(a[2]);
        if (it == all->end()) return defaultsFail("the domain/default pair of (" + domain + ", " + a[2] + ") does not exist");
        std::printf("%s\n", render(it->second, "", true).c_str());
        return 0;
    }

    std::optional<Value> value;
    if (verb == "write" && a.size() == 5) {
        std::string why;
        value = parseTyped(a[3], a[4], why);
        if (!value) return defaultsFail(why + "; nothing was changed");
    } else if (verb == "delete" && a.size() == 3) {
        auto all = file.readIfExists();
        if (!file.lastError().empty()) return defaultsFail(file.lastError());
        if (!all || !all->count(a[2]))
            return defaultsFail("the domain/default pair of (" + domain + ", " + a[2] + ") does not exist");
    } else {
        return defaultsUsage();
    }
    if (!file.write({{a[2], value}})) return defaultsFail(file.lastError());
    // A damaged file was moved aside before the write: say where it went.
    if (!file.lastError().empty()) std::fprintf(stderr, "simmac: %s\n", file.lastError().c_str());
    return 0;
}

} // namespace simmac
