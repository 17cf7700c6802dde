// The keychain item the maker's apps share, and the zero-click hand-off it
// allows: a keyring token traded at the account service for a sign-in of
// this app's own.
#include "Orvelline/account/ZentrovaKeyring.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/ui/Application.hpp"

namespace orv::ZentrovaPro {
namespace {

namespace kc = platform::keychain;
using nlohmann::json;

constexpr const char* kKeyringAccount = "keyring";
constexpr size_t kMaxAnswerBytes = 64 * 1024;

std::function<std::optional<std::string>()>& deviceNameSource() {
    static auto* f = new std::function<std::optional<std::string>()>();
    return *f;
}

kc::Query keyringQuery(const std::string& group) {
    kc::Query q;
    q.service = keyringService;
    q.account = kKeyringAccount;
    q.accessGroup = group;
    q.dataProtection = true;
    return q; // lookups match any synchronizable value
}

// One keyring or probe call, behind the gate.
template <class Call>
kc::Status kcShared(Call call) {
    if (!ZentrovaAccountGate::admit([] { return std::string("keyring keychain call"); }))
        return kc::kInteractionNotAllowed;
    ZentrovaAccountGate::noteKeychainCall();
    return call();
}

std::optional<std::string> computeGroup() {
    std::optional<std::string> stated;
    {
        std::lock_guard lk(kit().configLock);
        stated = kit().groupSetting;
    }
    if (!stated) stated = platform::host::infoString("ZentrovaKeyringAccessGroup");
    if (stated && !stated->empty() && stated->find("$(") == std::string::npos) return stated;

    kc::Query probe;
    probe.service = "app.zentrova.teamprobe";
    probe.account = "probe";
    probe.dataProtection = true;
    std::vector<kc::Item> found;
    kc::Status status = kcShared([&] { return kc::copyMatching(probe, kc::Limit::One, false, found); });
    if (status == kc::kItemNotFound) {
        status = kcShared([&] {
            return kc::add(probe, "probe", {"", kc::Accessible::AfterFirstUnlockThisDeviceOnly, false});
        });
        if (status == kc::kSuccess)
            status = kcShared([&] { return kc::copyMatching(probe, kc::Limit::One, false, found); });
    }
    if (status != kc::kSuccess || found.empty()) {
        platform::host::systemLog("Zentrova keyring off in this build (keychain OSStatus " + std::to_string(status) +
                                  "): the app signs in on its own.");
        return std::nullopt;
    }
    const std::string& group = found.front().accessGroup;
    const size_t dot = group.find('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return group.substr(0, dot) + ".app.zentrova.keyring";
}

void sendHandoff(const std::string& keyringToken, uint64_t noted, std::function<void(bool)> completion);

} // namespace

void setDeviceNameSource(std::function<std::optional<std::string>()> source) { deviceNameSource() = std::move(source); }

std::string macDeviceLabel() {
    std::string label;
    if (deviceNameSource())
        if (auto name = deviceNameSource()()) label = *name;
    return label.empty() ? std::string("Mac") : label;
}

std::optional<std::string> keyringAccessGroup() {
    // Two first askers may both compute; the first answer is kept.
    {
        std::lock_guard lk(kit().configLock);
        if (kit().groupMemo) return *kit().groupMemo;
    }
    const auto group = computeGroup();
    std::lock_guard lk(kit().configLock);
    if (!kit().groupMemo) kit().groupMemo = group;
    return *kit().groupMemo;
}

std::optional<std::string> keyringLoad() {
    if (!ZentrovaAccountGate::isOpen()) return std::nullopt;
    const auto group = keyringAccessGroup();
    if (!group) return std::nullopt;
    std::vector<kc::Item> found;
    const kc::Status s = kcShared([&] { return kc::copyMatching(keyringQuery(*group), kc::Limit::One, true, found); });
    if (s != kc::kSuccess || found.empty()) return std::nullopt;
    const std::string& value = found.front().data;
    const std::string prefix = tokenPrefix();
    if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return value;
}

bool keyringAvailable() { return keyringLoad().has_value(); }

void keyringSave(const std::string& token) {
    if (!ZentrovaAccountGate::isOpen()) return;
    const auto group = keyringAccessGroup();
    if (!group) return;
    const kc::Query q = keyringQuery(*group);
    kc::Status s = kcShared([&] { return kc::update(q, token); });
    if (s == kc::kItemNotFound) {
        s = kcShared([&] { return kc::add(q, token, {"Zentrova account", kc::Accessible::AfterFirstUnlock, true}); });
        if (s == kc::kDuplicateItem) s = kcShared([&] { return kc::update(q, token); }); // another app wrote it meanwhile
    }
    if (s != kc::kSuccess)
        platform::host::systemLog("Zentrova keyring not saved (OSStatus " + std::to_string(s) +
                                  "); other apps will ask for a sign-in.");
}

void keyringDelete() {
    if (!ZentrovaAccountGate::isOpen()) return;
    const auto group = keyringAccessGroup();
    if (!group) return;
    (void)kcShared([&] { return kc::remove(keyringQuery(*group)); });
}

void signInFromKeyring(std::function<void(bool)> completion) {
    auto no = [&] { onMain([completion] { completion(false); }); };
    if (!ZentrovaAccountGate::isOpen() || !isConfigured() || token()) return no();
    // The person's own sign-in goes first: a hand-off now would race it.
    if (personSignInPending()) return no();
    if (platform::Defaults::standard().getBool(declinedDefaultsKey).value_or(false)) return no();
    const auto keyringToken = keyringLoad();
    if (!keyringToken) return no();
    // No number of its own: the hand-off stores only while the ledger still
    // stands where it stood now, so it never voids a person's sign-in.
    sendHandoff(*keyringToken, ledgerNow(), std::move(completion));
}

namespace {

void sendHandoff(const std::string& keyringToken, uint64_t noted, std::function<void(bool)> completion) {
    const std::string label = macDeviceLabel();
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/handoff";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + keyringToken}};
    request.body = json{{"app", product()}, {"platform", "macos"}, {"device_label", label}}.dump();
    request.timeout = 20;
    request.maxBodyBytes = kMaxAnswerBytes;
    send(std::move(request), [keyringToken, noted, completion](platform::net::HttpResult r) {
        const long status = r.response ? r.response->status : 0;
        json body = r.response ? json::parse(r.response->body, nullptr, false) : json::object();
        if (!body.is_object()) body = json::object();
        const std::string reason = body.contains("reason") && body["reason"].is_string() ? body["reason"].get<std::string>() : "";
        if (status == 401) {
            const bool dead = reason == "revoked" || reason == "max_session_age" || reason == "unknown";
            onMain([dead, keyringToken, completion] {
                // Only the token that was sent: another app may have written a newer one.
                if (dead && keyringLoad() == keyringToken) keyringDelete();
                completion(false);
            });
            return;
        }
        const SignInAnswer answer = r.response ? signInAnswerFromJson(r.response->body) : SignInAnswer{};
        const auto accountToken = answer.find("account_token");
        if (status != 200 || accountToken == answer.end() || accountToken->second.empty()) {
            onMain([completion] { completion(false); });
            return;
        }
        onMain([answer, noted, completion] {
            if (token()) return completion(false);
            completion(storeSignIn(answer, noted));
        });
    });
}

} // namespace

void forgetKeyring(std::function<void()> completion) {
    const auto keyringToken = keyringLoad();
    if (!keyringToken) {
        if (completion) completion();
        return;
    }
    keyringDelete();
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/keyring/revoke";
    request.headers = {{"Authorization", "Bearer " + *keyringToken}};
    request.timeout = 15;
    request.maxBodyBytes = kMaxAnswerBytes;
    send(std::move(request), [completion](platform::net::HttpResult) {
        if (completion) onMain(completion);
    });
}

namespace {

void keyringAttempt() {
    if (kit().keyringHandoffInFlight) return;
    kit().keyringHandoffInFlight = true;
    signInFromKeyring([](bool) { kit().keyringHandoffInFlight = false; });
}

void checkNow() {
    keyringAttempt();
    keepSignInFresh();
}

} // namespace

void keyringLaunchCheck() {
    if (!isConfigured() || !ZentrovaAccountGate::isOpen() || kit().keyringLaunchChecked) return;
    kit().keyringLaunchChecked = true;
    checkNow();
    kit().keyringForegroundObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::note::appDidBecomeActive, platform::Delivery::MainQueue,
        [](const platform::Notification&) { checkNow(); });
    kit().keyringHourlyTimer = platform::MainLoop::repeating(3600, [] { checkNow(); });
}

void resetKeyring() {
    if (kit().keyringForegroundObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(kit().keyringForegroundObserver);
    if (kit().keyringHourlyTimer) platform::MainLoop::cancel(kit().keyringHourlyTimer);
    kit().keyringForegroundObserver = {};
    kit().keyringHourlyTimer = 0;
    kit().keyringLaunchChecked = false;
    kit().keyringHandoffInFlight = false;
}

} // namespace orv::ZentrovaPro
