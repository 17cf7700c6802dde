#include "tools/simmac/IncumbentCommand.hpp"

#include <cstdio>
#include <optional>
#include <sstream>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Value.hpp"

namespace simmac {
namespace {

namespace dflt = platform::defaults;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// The manager's two builds: the Setapp one and the plain one.
constexpr const char* kSetappDomain = "com.surteesstudios.Bartender-setapp";
constexpr const char* kPlainDomain = "com.surteesstudios.Bartender";
constexpr const char* kSettingsKey = "ProfileSettings";
constexpr const char* kLists[] = {"Show", "Hide", "AlwaysHide"};

int incumbentFail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int incumbentUsage() {
    std::fputs("usage: simmac incumbent                 what the other manager keeps, per domain\n"
               "       simmac incumbent profile \"<show ids>\" \"<hide ids>\" \"<always-hidden ids>\" [--setapp]\n"
               "           each a comma-separated list in the manager's own order (right to left)\n"
               "       simmac incumbent none            removes the profile from both domains\n",
               stderr);
    return 2;
}

Value idList(const std::string& text) {
    ValueArray ids;
    std::istringstream in(text);
    for (std::string id; std::getline(in, id, ',');)
        if (!id.empty()) ids.emplace_back(id);
    return Value(std::move(ids));
}

std::string listText(const Value* list) {
    if (!list) return "(none)";
    const auto ids = list->asStringArray();
    if (!ids) return "(not a list of texts)";
    std::string out;
    for (const auto& id : *ids) out += (out.empty() ? "" : ",") + id;
    return "\"" + out + "\"";
}

int print() {
    for (const char* domain : {kSetappDomain, kPlainDomain}) {
        dflt::DomainFile file(dflt::domainPath(domain));
        const auto all = file.readIfExists();
        const Value* settings = nullptr;
        if (all)
            if (auto it = all->find(kSettingsKey); it != all->end()) settings = &it->second;
        const Value* active = settings ? settings->find("activeProfile") : nullptr;
        if (!active || !active->asDictionary()) {
            std::printf("%s: no profile\n", domain);
            continue;
        }
        std::printf("%s:", domain);
        for (const char* key : kLists) std::printf(" %s %s", key, listText(active->find(key)).c_str());
        std::printf("\n");
    }
    return 0;
}

bool write(const char* domain, const std::optional<Value>& settings) {
    dflt::DomainFile file(dflt::domainPath(domain));
    if (file.write({{kSettingsKey, settings}})) return true;
    std::fprintf(stderr, "simmac: %s\n", file.lastError().c_str());
    return false;
}

} // namespace

int incumbentCommand(std::vector<std::string>& a) {
    if (a.empty()) return print();
    if (a.size() == 1 && a[0] == "none") {
        const bool setapp = write(kSetappDomain, std::nullopt);
        const bool plain = write(kPlainDomain, std::nullopt);
        return setapp && plain ? 0 : 1;
    }
    const bool setapp = a.size() == 5 && a[4] == "--setapp";
    if (a[0] != "profile" || !(a.size() == 4 || setapp)) return incumbentUsage();
    ValueDict profile;
    for (size_t i = 0; i < 3; ++i) profile[kLists[i]] = idList(a[1 + i]);
    const Value settings(ValueDict{{"activeProfile", Value(std::move(profile))}});
    return write(setapp ? kSetappDomain : kPlainDomain, settings) ? 0 : incumbentFail("nothing was changed");
}

} // namespace simmac
