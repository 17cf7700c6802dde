#include "tools/simmac/KeychainCommand.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

#include "platform/keychain/Keychain.hpp"

namespace simmac {
namespace {

namespace kc = platform::keychain;


int keychainUsage() {
    std::fputs("usage: simmac keychain\n"
               "       simmac keychain remove <service> <account>\n"
               "       simmac keychain fail <status>|none\n"
               "       simmac keychain groups default|none\n"
               "       simmac keychain add <service> <account> [--group <g>] [--needs-interaction] < data\n"
               "       simmac keychain needs-interaction <service> <account> on|off\n",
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
        std::printf("service \"%s\" account \"%s\" group \"%s\" label \"%s\"%s\n", it.service.c_str(),
                    it.account.c_str(), it.accessGroup.c_str(), it.label.c_str(),
                    it.needsInteraction ? " (needs interaction)" : "");
    return 0;
}

// The group an item another app of the maker writes lands in unless told:
// the app's own default group, which the maker's apps share on this Mac.
constexpr const char* kMakerDefaultGroup = "R8XKQ3TNV5.com.zentrova.orvelline";
constexpr size_t kMaxItemBytes = 64 * 1024;

// `simmac keychain add`: another app (the former product, say) writing an
// item; its data comes from standard input, so it never shows in a process
// list or a shell history.
int addItem(const std::vector<std::string>& a) {
    kc::Item item;
    item.service = a[1];
    item.account = a[2];
    item.accessGroup = kMakerDefaultGroup;
    for (size_t i = 3; i < a.size(); ++i) {
        if (a[i] == "--group" && i + 1 < a.size() && !a[i + 1].empty()) item.accessGroup = a[++i];
        else if (a[i] == "--needs-interaction") item.needsInteraction = true;
        else return keychainUsage();
    }
    if (item.service.empty()) return keychainUsage();
    std::string data;
    char buf[4096];
    while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
        data.append(buf, size_t(std::cin.gcount()));
        if (data.size() > kMaxItemBytes) return keychainFailed("add: the data is larger than 64 KB");
    }
    if (data.empty()) return keychainFailed("add: no data on standard input");
    item.data = std::move(data);
    const kc::Status status = kc::addAsOtherApp(item);
    if (status == kc::kDuplicateItem) return keychainFailed("add: the item exists (" + std::to_string(status) + ")");
    if (status != kc::kSuccess) return keychainFailed(kc::lastProblem().empty() ? "add failed" : kc::lastProblem());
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
    if (a[0] == "add" && a.size() >= 3) return addItem(a);
    if (a[0] == "needs-interaction" && a.size() == 4 && (a[3] == "on" || a[3] == "off")) {
        if (!kc::setNeedsInteraction(a[1], a[2], a[3] == "on"))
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
