#include "tools/simmac/AccountCommand.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/net/AccountServiceHost.hpp"

namespace simmac {
namespace {

namespace as = platform::net::accountservice;
namespace kc = platform::keychain;

// The item the maker's apps share; the group their signatures carry.
constexpr const char* kKeyringService = "app.zentrova.keyring";
constexpr const char* kKeyringAccount = "keyring";
constexpr const char* kKeyringGroup = "R8XKQ3TNV5.app.zentrova.keyring";

int usage() {
    std::fputs("usage: simmac account\n"
               "       simmac account add|revoke|delete <email>\n"
               "       simmac account tokens life <seconds>|default\n"
               "       simmac account tokens age <seconds>|none\n"
               "       simmac account next <path> <status> [<file>]\n"
               "       simmac account keyring put <email> | keyring remove\n",
               stderr);
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

int list() {
    for (const auto& row : as::accounts())
        std::printf("%s %s, %d session%s%s\n", row.email.c_str(), row.state.c_str(), row.liveSessions,
                    row.liveSessions == 1 ? "" : "s",
                    row.endedSessions ? (", " + std::to_string(row.endedSessions) + " ended").c_str() : "");
    return 0;
}

std::optional<long long> seconds(const std::string& text) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 0 || v > 100LL * 365 * 86400) return std::nullopt;
    return v;
}

// The maker's other app signing in on this Mac: it writes the shared item
// with a keyring token the service issued for the account.
int keyringPut(const std::string& email) {
    std::string why;
    const auto token = as::issueKeyringToken(email, &why);
    if (!token) return failed(why);
    (void)kc::removeItems(kKeyringService, kKeyringAccount);
    kc::Item item;
    item.service = kKeyringService;
    item.account = kKeyringAccount;
    item.accessGroup = kKeyringGroup;
    item.label = "Zentrova account";
    item.accessible = kc::Accessible::AfterFirstUnlock;
    item.synchronizable = true;
    item.dataProtection = true;
    item.data = *token;
    const kc::Status status = kc::addAsOtherApp(item);
    if (status != kc::kSuccess) return failed("the keyring item was not written (" + std::to_string(status) + ")");
    return 0;
}

} // namespace

int accountCommand(std::vector<std::string>& a) {
    if (a.empty()) return list();
    std::string why;
    bool ok = false;
    if (a.size() == 2 && (a[0] == "add" || a[0] == "revoke" || a[0] == "delete")) {
        ok = a[0] == "add" ? as::addAccount(a[1], &why) : a[0] == "revoke" ? as::revokeAccount(a[1], &why)
                                                                          : as::deleteAccount(a[1], &why);
    } else if (a.size() == 3 && a[0] == "tokens" && (a[1] == "life" || a[1] == "age")) {
        const bool reset = a[2] == (a[1] == "life" ? "default" : "none");
        const auto v = reset ? std::nullopt : seconds(a[2]);
        if (!reset && !v) return failed("tokens " + a[1] + ": expected seconds or " + (a[1] == "life" ? "default" : "none"));
        ok = a[1] == "life" ? as::setTokenLife(v, &why) : as::setTokenAge(v, &why);
    } else if ((a.size() == 3 || a.size() == 4) && a[0] == "next") {
        char* end = nullptr;
        const long status = std::strtol(a[2].c_str(), &end, 10);
        if (a[2].empty() || *end || status < 100 || status > 599) return failed("next: expected a status 100-599");
        std::string body;
        if (a.size() == 4) {
            const auto bytes = platform::fs::readFile(a[3]);
            if (!bytes) return failed("could not read " + a[3]);
            body = *bytes;
        }
        if (a[1].empty() || a[1][0] != '/') return failed("next: expected a path beginning with /");
        ok = as::scriptNext(a[1], status, body, &why);
    } else if (a.size() == 3 && a[0] == "keyring" && a[1] == "put") {
        return keyringPut(a[2]);
    } else if (a.size() == 2 && a[0] == "keyring" && a[1] == "remove") {
        if (!kc::removeItems(kKeyringService, kKeyringAccount)) return failed("no keyring item");
        return 0;
    } else {
        return usage();
    }
    return ok ? 0 : failed(why.empty() ? "not changed" : why);
}

} // namespace simmac
