#include "tools/simmac/AccountCommand.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/net/AccountRecordsHost.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/AccountServiceShare.hpp"
#include "platform/net/AccountSettingsHost.hpp"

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
               "       simmac account records\n"
               "       simmac account loopback allow|refuse|elsewhere\n"
               "       simmac account device-codes | approve <user code> [--as <email>] | deny <user code>\n"
               "       simmac account keyring put <email> | keyring remove\n"
               "       simmac account settings <email> [set <key> <json> | delete <key> | file <name> <json file>\n"
               "               | raw <file> | clear | org <json file> [--schema n] [--revision n] [--reason <text>] | org none]\n"
               "       simmac account settings limit <bytes>|default\n"
               "       simmac account sync-token <email> --to <file> [--device <label>]\n"
               "       simmac account share [<another Mac's ORV_SIMMAC> | none]\n"
               "       simmac account layout <email> [publish --mac <name> [--at <seconds>] [--show <ids>] [--hide <ids>]\n"
               "               [--always <ids>] [--order <keys>]]\n"
               "       simmac account layout <email> named add <name> --mac <name> [--show …] [--hide …] [--always …]\n"
               "               [--order …] | named rename <old> <new> | named delete <name>\n",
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

std::optional<long long> wholeNumber(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < 0) return std::nullopt;
    return v;
}

// The account's settings record as another Mac of the account writes it.
int settingsCommand(const std::vector<std::string>& a) {
    std::string why;
    if (a.size() == 3 && a[1] == "limit") {
        const auto v = a[2] == "default" ? std::nullopt : wholeNumber(a[2]);
        if (a[2] != "default" && !v) return failed("settings limit: expected bytes or default");
        return as::setSettingsLimit(v ? std::optional<size_t>(size_t(*v)) : std::nullopt, &why) ? 0 : failed(why);
    }
    if (a.size() < 2) return usage();
    const std::string& email = a[1];
    const auto show = [&] {
        for (const auto& line : as::settingsListing(email)) std::printf("%s\n", line.c_str());
        return 0;
    };
    if (a.size() == 2) return show();
    const std::string& verb = a[2];
    const auto readText = [&](const std::string& path, std::string& out) {
        const auto bytes = platform::fs::readFile(path);
        if (!bytes) return false;
        out = *bytes;
        return true;
    };
    std::string text;
    bool ok = false;
    if (verb == "set" && a.size() == 5) {
        ok = as::settingsSet(email, a[3], a[4], &why);
    } else if (verb == "delete" && a.size() == 4) {
        ok = as::settingsDelete(email, a[3], &why);
    } else if (verb == "file" && a.size() == 5) {
        if (!readText(a[4], text)) return failed("could not read " + a[4]);
        ok = as::settingsFile(email, a[3], text, &why);
    } else if (verb == "raw" && a.size() == 4) {
        if (!readText(a[3], text)) return failed("could not read " + a[3]);
        ok = as::settingsRaw(email, text, &why);
    } else if (verb == "clear" && a.size() == 3) {
        return as::settingsClear(email, &why) ? show() : failed(why);
    } else if (verb == "org" && a.size() == 4 && a[3] == "none") {
        return as::setSettingsOrg(email, std::nullopt, &why) ? show() : failed(why);
    } else if (verb == "org" && a.size() >= 4) {
        as::OrgLayer org;
        if (!readText(a[3], org.blob)) return failed("could not read " + a[3]);
        for (size_t i = 4; i < a.size(); i += 2) {
            if (i + 1 >= a.size()) return usage();
            if (a[i] == "--reason") {
                org.reason = a[i + 1];
                continue;
            }
            const auto n = wholeNumber(a[i + 1]);
            if (!n || (a[i] != "--schema" && a[i] != "--revision")) return usage();
            (a[i] == "--schema" ? org.schema : org.revision) = *n;
        }
        return as::setSettingsOrg(email, org, &why) ? show() : failed(why);
    } else {
        return usage();
    }
    return ok ? show() : failed(why.empty() ? "not changed" : why);
}

// The account's shared layout, or another Mac publishing one.
int layoutCommand(const std::vector<std::string>& a) {
    if (a.size() < 2) return usage();
    const std::string& email = a[1];
    const auto show = [&] {
        for (const auto& line : as::layoutListing(email)) std::printf("%s\n", line.c_str());
        return 0;
    };
    if (a.size() == 2) return show();
    std::string why;
    if (a[2] == "named" && a.size() == 5 && a[3] == "delete")
        return as::namedDelete(email, a[4], &why) ? show() : failed(why);
    if (a[2] == "named" && a.size() == 6 && a[3] == "rename")
        return as::namedRename(email, a[4], a[5], &why) ? show() : failed(why);
    const bool add = a[2] == "named" && a.size() >= 5 && a[3] == "add";
    if (a[2] != "publish" && !add) return usage();
    const auto list = [](const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t comma = std::min(text.find(',', at), text.size());
            if (comma > at) out.push_back(text.substr(at, comma - at));
            at = comma + 1;
        }
        return out;
    };
    as::PublishedLayout layout;
    for (size_t i = add ? 5 : 3; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) return usage();
        const std::string& flag = a[i];
        const std::string& value = a[i + 1];
        if (flag == "--mac") layout.mac = value;
        else if (flag == "--at") {
            char* end = nullptr;
            const double at = std::strtod(value.c_str(), &end);
            if (value.empty() || *end || !std::isfinite(at) || at < 0) return failed("publish: --at takes seconds since 1970");
            layout.at = at;
        } else if (flag == "--show") layout.show = list(value);
        else if (flag == "--hide") layout.hide = list(value);
        else if (flag == "--always") layout.always = list(value);
        else if (flag == "--order") layout.order = list(value);
        else return usage();
    }
    if (add) return as::namedAdd(email, a[4], layout, &why) ? show() : failed(why);
    return as::layoutPublish(email, layout, &why) ? show() : failed(why);
}

// A new session of the account; its sync token goes only into a new file of
// the person's (0600), never to the terminal.
int syncTokenCommand(const std::vector<std::string>& a) {
    if (a.size() < 4 || a[2] != "--to") return usage();
    std::string device = "another Mac";
    if (a.size() == 6 && a[4] == "--device" && !a[5].empty()) device = a[5];
    else if (a.size() != 4) return usage();
    const std::string& path = a[3];
    const std::string folder = platform::fs::dirName(path.find('/') == std::string::npos ? "./" + path : path);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & S_IWOTH))
        return failed(folder + " is not a folder of yours");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failed(path + ": " + std::strerror(errno) + " (the token goes only into a new file)");
    std::string why;
    const auto token = as::issueSyncToken(a[1], device, &why);
    bool written = false;
    if (token) {
        const std::string& bytes = *token;
        written = ::fchmod(fd, 0600) == 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return failed(token ? "the token file could not be written" : why);
    }
    std::printf("a sync token of %s (device \"%s\") is in %s\n", a[1].c_str(), device.c_str(), path.c_str());
    return 0;
}

// The failure record batches received: time (UTC), account, upload id,
// events, journey steps and the bundle code when one came.
int records() {
    const auto rows = as::recordBatches();
    if (rows.empty()) std::printf("No failure records received.\n");
    for (const auto& r : rows) {
        const time_t t = time_t(r.time);
        struct tm parts {};
        gmtime_r(&t, &parts);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%SZ", &parts);
        std::string steps;
        for (const auto& s : r.steps) steps += (steps.empty() ? "" : ",") + s;
        std::printf("%s %s %s, %zu event%s, journey %s%s\n", when, r.email.c_str(), r.uploadID.c_str(), r.events,
                    r.events == 1 ? "" : "s", steps.empty() ? "-" : steps.c_str(),
                    r.bundleID ? (", bundle " + *r.bundleID).c_str() : "");
    }
    return 0;
}

// Two simulated Macs on one account service: this Mac uses the other's.
int shareCommand(const std::vector<std::string>& a) {
    if (a.size() == 1) {
        const auto other = as::sharedWith();
        if (!other) std::printf("this Mac's own account service\n");
        else if (as::serviceRoot() == *other) std::printf("the account service of %s\n", other->c_str());
        else std::printf("the account service of %s (not usable; this Mac's own serves)\n", other->c_str());
        return 0;
    }
    if (a.size() != 2) return usage();
    std::string why;
    if (a[1] == "none") return as::shareWith(std::nullopt, &why) ? 0 : failed(why);
    char* resolved = ::realpath(a[1].c_str(), nullptr);
    if (!resolved) return failed("share: no folder " + a[1]);
    const std::string other = resolved;
    std::free(resolved);
    if (!as::shareWith(other, &why)) return failed(why);
    std::printf("this Mac now uses the account service of %s\n", other.c_str());
    return 0;
}

} // namespace

int accountCommand(std::vector<std::string>& a) {
    if (a.empty()) return list();
    if (a.size() == 1 && a[0] == "records") return records();
    if (a[0] == "settings") return settingsCommand(a);
    if (a[0] == "layout") return layoutCommand(a);
    if (a[0] == "sync-token") return syncTokenCommand(a);
    if (a[0] == "share") return shareCommand(a);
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
    } else if (a.size() == 1 && a[0] == "device-codes") {
        for (const auto& row : as::deviceCodes())
            std::printf("%s %s%s\n", row.userCode.c_str(), row.state.c_str(),
                        row.email.empty() ? "" : (" " + row.email).c_str());
        return 0;
    } else if ((a.size() == 2 || (a.size() == 4 && a[2] == "--as")) && a[0] == "approve") {
        ok = as::decideDeviceCode(a[1], a.size() == 4 ? a[3] : std::string(as::kFixtureAccount), &why);
    } else if (a.size() == 2 && a[0] == "deny") {
        ok = as::decideDeviceCode(a[1], std::nullopt, &why);
    } else if (a.size() == 2 && a[0] == "loopback") {
        ok = as::setLoopbackCallbacks(a[1], &why);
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
