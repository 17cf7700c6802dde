#include "Orvelline/account/AccountGate.hpp"

#include <cstdio>
#include <mutex>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/host/Host.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::AccountGate {
namespace {

namespace kc = platform::keychain;

std::mutex& lock() {
    static auto* m = new std::mutex();
    return *m;
}
int refused = 0;

// Open: true. Shut: counts one refusal of the facade's own.
bool open() {
    if (isOpen) return true;
    std::lock_guard lk(lock());
    ++refused;
    return false;
}

// Keychain user interaction off for a scope, then as it was.
struct NoInteraction {
    bool was = kc::userInteractionAllowed();
    NoInteraction() { kc::setUserInteractionAllowed(false); }
    ~NoInteraction() { kc::setUserInteractionAllowed(was); }
};

std::string currentService() {
    const std::string id = platform::host::bundleIdentifier();
    return (id.empty() ? ORVELLINE_BUNDLE() : id) + ".account";
}

constexpr const char* kDefaultKeyringGroup = "R8XKQ3TNV5.app.zentrova.keyring";

} // namespace

void installKitOpener() { openKitGate = &ZentrovaAccountGate::openForTheRunningApp; }

std::string preMoveService() {
    static const std::string s = std::string(FORMER_BUNDLE_ID) + ".account";
    return s;
}

bool signedIn() { return open() && ZentrovaPro::signedIn(); }
std::string email() { return open() ? ZentrovaPro::email() : std::string(); }
std::string signedInLine() { return open() ? ZentrovaPro::signedInLine() : std::string(ZentrovaPro::notSignedInLine); }
std::optional<std::string> syncToken() { return open() ? ZentrovaPro::syncToken() : std::nullopt; }

void signOut() {
    if (open()) ZentrovaPro::signOut();
}

bool handleBrowserCallback(const std::string& url) { return open() && ZentrovaPro::handleBrowserCallback(url); }

bool browserReturnWired() { return ZentrovaPro::browserReturnWired(); }
void setBrowserReturnWired(bool wired) { ZentrovaPro::setBrowserReturnWired(wired); }

void signInPreferringPasskey(platform::ui::Window* window, SignInCompletion completion) {
    if (!open()) {
        completion(std::nullopt, std::string(ZentrovaAccountGate::closedMessage));
        return;
    }
    ZentrovaPro::signInPreferringPasskey(window, std::move(completion));
}

std::string carryPreMoveSignIn() {
    if (!open()) return "keychain: gate shut (not the running app)";
    const NoInteraction quiet;
    const std::string current = currentService(), former = preMoveService();
    kc::Query list;
    list.service = former;
    std::vector<kc::Item> items;
    const kc::Status s = kc::copyMatching(list, kc::Limit::All, false, items);
    if (s == kc::kItemNotFound) return "keychain: no pre-move sign-in items";
    if (s != kc::kSuccess) return "keychain: list failed (" + std::to_string(s) + ")";
    int copied = 0, present = 0, unreadable = 0;
    for (const kc::Item& item : items) {
        if (item.account.empty()) continue;
        kc::Query here;
        here.service = current;
        here.account = item.account;
        std::vector<kc::Item> found;
        if (kc::copyMatching(here, kc::Limit::One, false, found) == kc::kSuccess) {
            ++present;
            continue;
        }
        kc::Query there;
        there.service = former;
        there.account = item.account;
        there.authenticationUIFail = true; // never a dialog
        if (kc::copyMatching(there, kc::Limit::One, true, found) != kc::kSuccess || found.empty() ||
            found.front().data.empty()) {
            ++unreadable;
            continue;
        }
        if (kc::add(here, found.front().data, {}) == kc::kSuccess) ++copied;
    }
    std::string line = "keychain: " + std::to_string(items.size()) + " pre-move items, copied " +
                       std::to_string(copied) + ", already present " + std::to_string(present) +
                       ", not readable without asking " + std::to_string(unreadable);
    if (unreadable > 0) line += " (sign in once; no dialog shown)";
    return line;
}

bool signInLeftBehind() {
    if (!open()) return false;
    if (ZentrovaPro::signedIn()) return false;
    const NoInteraction quiet;
    kc::Query q;
    q.service = preMoveService();
    std::vector<kc::Item> found;
    return kc::copyMatching(q, kc::Limit::One, false, found) == kc::kSuccess;
}

int refusals() {
    std::lock_guard lk(lock());
    return refused;
}

int keyringSelftest() {
    const auto stated = platform::host::infoString("ZentrovaKeyringAccessGroup");
    kc::Query q;
    q.service = ZentrovaPro::keyringService;
    q.account = "keyring";
    q.accessGroup = stated && !stated->empty() && stated->find("$(") == std::string::npos ? *stated
                                                                                           : kDefaultKeyringGroup;
    q.dataProtection = true;
    std::vector<kc::Item> found;
    const kc::Status s = kc::copyMatching(q, kc::Limit::One, false, found);
    int code = 3;
    std::string line;
    if (s == kc::kSuccess || s == kc::kItemNotFound) {
        line = std::string("keyring: reachable (") + (s == kc::kSuccess ? "present" : "not on this Mac yet") + ")";
        code = 0;
    } else if (s == kc::kMissingEntitlement) {
        line = "keyring: REFUSED by the signature (OSStatus -34018)";
        code = 1;
    } else {
        line = "keyring: NOT MEASURED (OSStatus " + std::to_string(s) + ")";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return code;
}

void selfTest(const std::function<void(const std::string&, bool)>& check) {
    const bool shut = !isOpen;
    check("account gate is CLOSED on a CLI path (only the app launch path opens it)", shut);
    if (!shut) return;
    const int before = refusals();
    check("closed gate answers signedIn without the keychain", !signedIn());
    check("closed gate answers email without the keychain", email().empty());
    check("closed gate answers signedInLine without the keychain", signedInLine() == ZentrovaPro::notSignedInLine);
    check("closed gate answers syncToken without the keychain", !syncToken());
    check("closed gate answers carryPreMoveSignIn without the keychain",
          carryPreMoveSignIn() == "keychain: gate shut (not the running app)");
    check("closed gate answers signInLeftBehind without the keychain", !signInLeftBehind());
    const int rise = refusals() - before;
    check("and counted 6 refusals (got " + std::to_string(rise) + ")", rise == 6);
    if (vaultProbe) {
        const int r0 = refusals();
        const bool nothing = !vaultProbe->readToken();
        check("Settings Sync's token provider reads nothing on a CLI path", nothing && refusals() - r0 == 1);
        vaultProbe->scheduleBackupAndDrain();
        check("a settings save on a CLI path is refused at the gate, not at the keychain", refusals() - r0 == 2);
    }
    check("the shared kit's account gate is also shut on this path", !ZentrovaAccountGate::isOpen());
    const int calls = ZentrovaAccountGate::keychainCalls();
    check("and the kit reached the keychain zero times in this process (" + std::to_string(calls) + ")", calls == 0);
    const int failed = ZentrovaAccountGate::selfTest(
        [&](const std::string& text, bool ok) { check("kit gate: " + text, ok); });
    check("the kit's own gate selftest passes (" + std::to_string(failed) + " failed)", failed == 0);
}

namespace testing {
void reset() {
    isOpen = false;
    std::lock_guard lk(lock());
    refused = 0;
}
} // namespace testing

} // namespace orv::AccountGate
