#include "tools/simmac/KeychainCommand.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/keychain/Keychain.hpp"

namespace simmac {
namespace {

namespace kc = platform::keychain;

int keychainUsage() {
    std::fputs("usage: simmac keychain\n"
               "       simmac keychain remove <service> <account>\n"
               "       simmac keychain fail <status>|none\n"
               "       simmac keychain groups default|none\n",
               stderr);
    return 2;
}

int keychainFailed(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

// The items as a person may see them: never their data.
int listKeychain() {
    const auto items = kc::listItems();
    std::printf("access groups: %s", kc::groupsAllowed() ? "as signed" : "none (taken away)");
    if (const auto status = kc::injectedStatus()) std::printf("; every call answers %d", int(*status));
    std::printf("\n");
    if (items.empty()) std::printf("no items\n");
    for (const auto& it : items)
        std::printf("service \"%s\" account \"%s\" group \"%s\" label \"%s\"\n", it.service.c_str(), it.account.c_str(),
                    it.accessGroup.c_str(), it.label.c_str());
    return 0;
}

} // namespace

int keychainCommand(std::vector<std::string>& a) {
    if (a.empty()) return listKeychain();
    bool ok = false;
    if (a[0] == "remove" && a.size() == 3) {
        if (!kc::removeItems(a[1], a[2]))
            return keychainFailed(kc::lastProblem().empty() ? "no item of \"" + a[1] + "\" \"" + a[2] + "\""
                                                             : kc::lastProblem());
        return 0;
    }
    if (a[0] == "fail" && a.size() == 2) {
        std::optional<kc::Status> status;
        if (a[1] != "none") {
            char* end = nullptr;
            const long v = std::strtol(a[1].c_str(), &end, 10);
            if (a[1].empty() || *end || v == 0 || v < INT32_MIN || v > INT32_MAX)
                return keychainFailed("fail: expected a non-zero status or none");
            status = kc::Status(v);
        }
        ok = kc::setInjectedStatus(status);
    } else if (a[0] == "groups" && a.size() == 2 && (a[1] == "default" || a[1] == "none")) {
        ok = kc::setGroupsAllowed(a[1] == "default");
    } else {
        return keychainUsage();
    }
    return ok ? 0 : keychainFailed(kc::lastProblem());
}

} // namespace simmac
