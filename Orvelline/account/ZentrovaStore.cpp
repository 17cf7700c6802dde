// Configuration, the sign-in store, the claims and the attempt ledger.
#include "Orvelline/account/ZentrovaStore.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::ZentrovaPro {

namespace kc = platform::keychain;
using nlohmann::json;

Kit& kit() {
    static Kit* k = new Kit();
    return *k;
}

void onMain(std::function<void()> work) { platform::MainLoop::post(std::move(work)); }

void send(platform::net::HttpRequest request, std::function<void(platform::net::HttpResult)> done) {
    testing::Transport transport;
    {
        std::lock_guard lk(kit().configLock);
        transport = kit().transport;
    }
    if (transport) transport(std::move(request), std::move(done));
    else platform::net::HttpClient::send(std::move(request), std::move(done));
}

namespace {
json parseObject(const std::string& body) {
    // Bounded: a hostile answer nested thousands deep overflowed the stack.
    json j = platform::jsonio::parseBounded(body);
    return j.is_object() ? j : json::object();
}
} // namespace

// ---- Configuration -------------------------------------------------------

void configure(const std::string& product, const std::string& urlScheme) {
    {
        std::lock_guard lk(kit().configLock);
        kit().product = product;
        kit().urlScheme = urlScheme;
    }
    onMain([] { keyringLaunchCheck(); });
}

std::string product() {
    std::lock_guard lk(kit().configLock);
    if (kit().product) return *kit().product;
    platform::host::systemLog(
        "ZentrovaAccount: product read before configure(). Call ZentrovaPro.configure(product:urlScheme:) at launch.");
    const std::string id = platform::host::bundleIdentifier();
    return "UNCONFIGURED-" + (id.empty() ? std::string("unknown") : id);
}

std::string urlScheme() {
    std::lock_guard lk(kit().configLock);
    if (kit().urlScheme) return *kit().urlScheme;
    platform::host::systemLog("ZentrovaAccount: urlScheme read before configure().");
    return "unconfigured";
}

bool isConfigured() {
    std::lock_guard lk(kit().configLock);
    return kit().product && kit().urlScheme;
}

std::string hub() {
    std::lock_guard lk(kit().configLock);
    if (kit().hub) return *kit().hub;
    const auto stated = platform::host::infoString("ZentrovaAccountHub");
    return stated && !stated->empty() ? *stated : std::string("https://accounts.zentrova.com");
}

void setHub(const std::string& hub) {
    std::lock_guard lk(kit().configLock);
    kit().hub = hub;
}

std::string service() {
    const std::string id = platform::host::bundleIdentifier();
    return (id.empty() ? std::string("com.zentrova.app") : id) + ".account";
}

std::string accountURL() { return hub() + "/account"; }

std::string tokenPrefix() {
    {
        std::lock_guard lk(kit().configLock);
        if (kit().prefixSetting) return *kit().prefixSetting;
    }
    const auto stated = platform::host::infoString("ZentrovaKeyringTokenPrefix");
    return stated && !stated->empty() ? *stated : std::string("zkr_");
}

bool browserReturnWired() {
    std::lock_guard lk(kit().configLock);
    return kit().browserReturnWired;
}

void setBrowserReturnWired(bool wired) {
    std::lock_guard lk(kit().configLock);
    kit().browserReturnWired = wired;
}

bool personSignInPending() {
    std::vector<std::function<bool()>> queries;
    {
        std::lock_guard lk(kit().configLock);
        queries = kit().pendingQueries;
    }
    return std::any_of(queries.begin(), queries.end(), [](const auto& q) { return q(); });
}

void registerPendingSignIn(std::function<bool()> pending) {
    std::lock_guard lk(kit().configLock);
    kit().pendingQueries.push_back(std::move(pending));
}

// ---- Keychain primitives -------------------------------------------------

std::optional<std::string> kcRead(const std::string& service, const std::string& account) {
    ZentrovaAccountGate::noteKeychainCall();
    kc::Query q;
    q.service = service;
    q.account = account;
    std::vector<kc::Item> found;
    if (kc::copyMatching(q, kc::Limit::One, true, found) != kc::kSuccess || found.empty()) return std::nullopt;
    if (found.front().data.empty()) return std::nullopt;
    return found.front().data;
}

std::optional<std::string> kcLoad(const std::string& account) {
    if (!ZentrovaAccountGate::admit([&] { return "keychain read of " + account; })) return std::nullopt;
    return kcRead(service(), account);
}

void kcSave(const std::string& account, const std::string& value) {
    if (!ZentrovaAccountGate::admit([&] { return "keychain write of " + account; })) return;
    ZentrovaAccountGate::noteKeychainCall();
    kc::Query q;
    q.service = service();
    q.account = account;
    (void)kc::remove(q);
    if (value.empty()) return;
    if (const kc::Status s = kc::add(q, value, {}); s != kc::kSuccess)
        platform::host::systemLog("Zentrova account keychain write failed: OSStatus " + std::to_string(s));
}

std::optional<std::string> absentKeychainProbeForSelfTest() {
    return kcRead("app.zentrova.gate-selftest-" + platform::host::newUUID(), "control");
}

// ---- Claims --------------------------------------------------------------

std::optional<Claims> claims(const std::string& token) {
    const size_t dot = token.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string text = token.substr(0, dot);
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
    std::string bytes(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return std::nullopt;
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && pad < 2; --i) ++pad;
    bytes.resize(size_t(n) - pad);
    const json j = platform::jsonio::parseBounded(bytes);
    if (!j.is_object()) return std::nullopt;
    Claims out;
    for (const auto& [key, v] : j.items()) {
        if (v.is_boolean()) out[key] = v.get<bool>();
        else if (v.is_number()) out[key] = v.get<double>();
        else if (v.is_string()) out[key] = v.get<std::string>();
        else out[key] = std::monostate{};
    }
    return out;
}

namespace {

std::optional<double> numberClaim(const std::string& token, const char* name) {
    const auto c = claims(token);
    if (!c) return std::nullopt;
    const auto it = c->find(name);
    if (it == c->end() || !std::holds_alternative<double>(it->second)) return std::nullopt;
    return std::get<double>(it->second);
}

std::optional<std::string> stringClaim(const Claims& c, const char* name) {
    const auto it = c.find(name);
    if (it == c.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}

} // namespace

std::optional<double> expiry(const std::string& token) { return numberClaim(token, "exp"); }
std::optional<double> issuedAt(const std::string& token) { return numberClaim(token, "iat"); }

std::optional<std::string> cid(const std::string& token) {
    const auto c = claims(token);
    const auto v = c ? stringClaim(*c, "cid") : std::nullopt;
    static const std::regex shape("^[A-Za-z0-9_-]{8,128}$");
    if (!v || !std::regex_match(*v, shape)) return std::nullopt;
    return v;
}

std::optional<std::string> loginEmail(const std::string& token) {
    const auto c = claims(token);
    if (!c) return std::nullopt;
    std::string v = stringClaim(*c, "login_email").value_or(stringClaim(*c, "email").value_or(""));
    auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
    v.erase(v.begin(), std::find_if_not(v.begin(), v.end(), blank));
    v.erase(std::find_if_not(v.rbegin(), v.rend(), blank).base(), v.end());
    v = platform::intl::asciiLower(v);
    if (v.empty()) return std::nullopt;
    return v;
}

// ---- Reads ---------------------------------------------------------------

std::optional<std::string> token() {
    auto t = kcLoad("token");
    if (!t) return std::nullopt;
    if (const auto exp = expiry(*t); exp && *exp <= platform::Clock::wall() + 60) return std::nullopt;
    return t;
}

bool signedIn() { return token().has_value(); }

std::string email() { return kcLoad("email").value_or(""); }

std::optional<std::string> syncToken() { return kcLoad("sync"); }

std::string signedInLine() {
    if (!ZentrovaAccountGate::admit([] { return std::string("signedInLine"); })) return notSignedInLine;
    if (!token()) return notSignedInLine;
    const std::string address = kcLoad("email").value_or("");
    return address.empty() ? "Signed into your Zentrova account."
                           : "Signed into your Zentrova account with " + address + ".";
}

std::optional<double> tokenIssuedAt() {
    const auto t = token();
    return t ? issuedAt(*t) : std::nullopt;
}

std::optional<std::string> cid() {
    const auto t = kcLoad("token");
    return t ? cid(*t) : std::nullopt;
}

// ---- Changes -------------------------------------------------------------

void postAccountDidChange() {
    platform::NotificationCenter::defaultCenter().postAsync(platform::Notification{accountDidChange});
}

void publishSignedInAddress() {
    if (!ZentrovaAccountGate::isOpen()) return;
    const std::string address = kcLoad("email").value_or("");
    auto& d = platform::Defaults::standard();
    const auto stored = d.getString(emailDefaultsKey);
    if (!address.empty() && stored != address) (void)d.set(emailDefaultsKey, platform::Value(address));
    if (address.empty() && d.get(emailDefaultsKey)) (void)d.remove(emailDefaultsKey);
}

SignInAnswer signInAnswerFromJson(const std::string& body) {
    SignInAnswer out;
    const json j = parseObject(body);
    for (const char* member : {"account_token", "email", "sync_token", "keyring_token"})
        if (j.contains(member) && j[member].is_string()) out[member] = j[member].get<std::string>();
    return out;
}

bool storeSignIn(const SignInAnswer& answer, std::optional<uint64_t> attempt) {
    auto member = [&](const char* name) {
        const auto it = answer.find(name);
        return it == answer.end() ? std::string() : it->second;
    };
    {
        std::lock_guard lk(kit().renewLock);
        if (attempt && !kit().ledger.isCurrent(*attempt)) return false;
        setDeviceCodeAttempt(std::nullopt); // a waiting device code is overtaken
        kcSave("token", member("account_token"));
        kcSave("email", member("email"));
        kcSave("sync", member("sync_token"));
        if (const std::string k = member("keyring_token"); !k.empty()) keyringSave(k);
        (void)platform::Defaults::standard().remove(declinedDefaultsKey);
        kit().ledger.end();
    }
    publishSignedInAddress();
    postAccountDidChange();
    return true;
}

void signOut() {
    if (!ZentrovaAccountGate::admit([] { return std::string("sign out"); })) return;
    {
        std::lock_guard lk(kit().renewLock);
        for (const char* account : {"token", "email", "sync"}) kcSave(account, "");
        kit().ledger.end();
        setDeviceCodeAttempt(std::nullopt);
        (void)platform::Defaults::standard().set(declinedDefaultsKey, platform::Value(true));
    }
    publishSignedInAddress();
    postAccountDidChange();
}

uint64_t beginAuthAttempt() {
    std::lock_guard lk(kit().renewLock);
    return kit().ledger.begin();
}

uint64_t ledgerNow() {
    std::lock_guard lk(kit().renewLock);
    return kit().ledger.current;
}

void setDeviceCodeAttempt(const std::optional<std::string>& uuid) {
    std::lock_guard lk(kit().deviceCodeLock);
    kit().deviceCodeAttempt = uuid;
}

bool isCurrent(const std::string& uuid) {
    std::lock_guard lk(kit().deviceCodeLock);
    return kit().deviceCodeAttempt && *kit().deviceCodeAttempt == uuid;
}

bool consumeCurrent(const std::string& uuid) {
    std::lock_guard lk(kit().deviceCodeLock);
    if (!kit().deviceCodeAttempt || *kit().deviceCodeAttempt != uuid) return false;
    kit().deviceCodeAttempt.reset();
    return true;
}

// ---- Sign-in methods -----------------------------------------------------

std::optional<ZentrovaSignInMethod> lastSignInMethod() {
    const auto raw = platform::Defaults::standard().getString("ZentrovaLastSignInMethod");
    return raw ? SignInMethods::fromRawValue(*raw) : std::nullopt;
}

void setLastSignInMethod(std::optional<ZentrovaSignInMethod> method) {
    auto& d = platform::Defaults::standard();
    if (method) (void)d.set("ZentrovaLastSignInMethod", platform::Value(SignInMethods::rawValue(*method)));
    else (void)d.remove("ZentrovaLastSignInMethod");
}

namespace testing {

void setTransport(Transport transport) {
    std::lock_guard lk(kit().configLock);
    kit().transport = std::move(transport);
}

void setAccessGroupSetting(std::optional<std::string> group) {
    std::lock_guard lk(kit().configLock);
    kit().groupSetting = std::move(group);
    kit().groupMemo.reset();
}

void setTokenPrefixSetting(std::optional<std::string> prefix) {
    std::lock_guard lk(kit().configLock);
    kit().prefixSetting = std::move(prefix);
}

void reset() {
    resetKeyring();
    resetBrowser();
    resetPasskey();
    resetLoopback();
    {
        std::lock_guard lk(kit().configLock);
        kit().product.reset();
        kit().urlScheme.reset();
        kit().hub.reset();
        kit().transport = nullptr;
        kit().groupSetting.reset();
        kit().prefixSetting.reset();
        kit().groupMemo.reset();
        kit().browserReturnWired = false;
    }
    {
        std::lock_guard lk(kit().renewLock);
        kit().ledger = {};
        kit().renewWaiters.clear();
    }
    kit().autoRenewAge = 604800;
    kit().autoRenewInFlight = false;
    setDeviceCodeAttempt(std::nullopt);
    setJitterSource({});
}

} // namespace testing
} // namespace orv::ZentrovaPro
