#include "platform/keychain/Keychain.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/signing/Digest.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::keychain {
namespace {

using nlohmann::json;

struct KeychainState {
    std::vector<Item> items;
    std::optional<Status> injected;
    bool groupsAllowed = true;
};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int s : {18, 12, 6, 0}) out += kBase64[(v >> s) & 63];
    }
    if (const size_t left = bytes.size() - i; left > 0) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (left == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += left == 2 ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> fromBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            const char* at = c == '=' ? nullptr : std::char_traits<char>::find(kBase64, 64, c);
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            if (!at || pad > 0) return std::nullopt;
            v = v << 6 | uint32_t(at - kBase64);
        }
        out += char((v >> 16) & 255);
        if (pad < 2) out += char((v >> 8) & 255);
        if (pad < 1) out += char(v & 255);
    }
    return out;
}

// Sealing: AES-256-GCM under the Mac's keychain key, the item's service,
// account and group bound as associated data, so sealed data moved onto
// another item does not open. Stored as base64 of nonce, text and tag.
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

std::string keyPath() { return fs::join(fs::join(fs::simmacRoot(), "keychain"), "key"); }

// The Mac's key; made when `make` and there is none. Nothing when it cannot
// be read or made.
std::optional<std::string> keychainKey(bool make) {
    const fs::OwnRead r = fs::readOwnFile(keyPath(), 1024);
    if (r.ok()) return r.bytes.size() == kKeyBytes ? std::optional(r.bytes) : std::nullopt;
    if (!make || r.refused()) return std::nullopt;
    const std::string key = platform::digest::randomBytes(kKeyBytes);
    if (key.size() != kKeyBytes) return std::nullopt;
    if (!fs::makePrivateDir(fs::join(fs::simmacRoot(), "keychain")) || !fs::writeOwnFile(keyPath(), key))
        return std::nullopt;
    return key;
}

std::string boundTo(const Item& it) { return it.service + '\0' + it.account + '\0' + it.accessGroup; }

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<std::string> seal(const std::string& key, const Item& it) {
    const std::string nonce = platform::digest::randomBytes(kNonceBytes);
    if (nonce.size() != kNonceBytes) return std::nullopt;
    CipherCtx c;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.data());
    const std::string aad = boundTo(it);
    std::string out(it.data.size() + kTagBytes, '\0');
    int len = 0, fin = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(c.ctx, o, &len, reinterpret_cast<const unsigned char*>(it.data.data()), int(it.data.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, o + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(kTagBytes), o + it.data.size()) != 1)
        return std::nullopt;
    return nonce + out;
}

std::optional<std::string> unseal(const std::string& key, const Item& it, const std::string& sealed) {
    if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const size_t textBytes = sealed.size() - kNonceBytes - kTagBytes;
    CipherCtx c;
    const auto* s = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::string aad = boundTo(it);
    std::string out(textBytes, '\0');
    int len = 0, fin = 0;
    std::string tag = sealed.substr(kNonceBytes + textBytes);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!c.ctx ||
        EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), s) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(c.ctx, o, &len, s + kNonceBytes, int(textBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, o + len, &fin) != 1)
        return std::nullopt;
    return out;
}

const char* accessibleName(Accessible a) {
    switch (a) {
    case Accessible::AfterFirstUnlock: return "afterFirstUnlock";
    case Accessible::AfterFirstUnlockThisDeviceOnly: return "afterFirstUnlockThisDeviceOnly";
    case Accessible::Unset: break;
    }
    return nullptr;
}

simstate::Parsed<KeychainState> parse(const std::string& text) {
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return simstate::Parsed<KeychainState>::failure(unread);
    if (!j.is_object()) return simstate::Parsed<KeychainState>::failure("expected an object");
    KeychainState s;
    std::optional<std::string> key;
    auto fail = [](const std::string& why) { return simstate::Parsed<KeychainState>::failure(why); };
    if (j.contains("items")) {
        if (!j["items"].is_array()) return fail("items: expected a list");
        for (const json& e : j["items"]) {
            if (!e.is_object()) return fail("items: expected objects");
            Item it;
            for (auto [key, into] : {std::pair{"service", &it.service}, {"account", &it.account},
                                     {"accessGroup", &it.accessGroup}, {"label", &it.label}}) {
                if (!e.contains(key) || !e[key].is_string()) return fail(std::string("items.") + key + ": expected text");
                *into = e[key].get<std::string>();
            }
            if (it.service.empty()) return fail("items.service: expected a name");
            if (e.contains("accessible") && !e["accessible"].is_null()) {
                const json& a = e["accessible"];
                if (a == "afterFirstUnlock") it.accessible = Accessible::AfterFirstUnlock;
                else if (a == "afterFirstUnlockThisDeviceOnly") it.accessible = Accessible::AfterFirstUnlockThisDeviceOnly;
                else return fail("items.accessible: expected afterFirstUnlock, afterFirstUnlockThisDeviceOnly or null");
            }
            for (auto [key, into] : {std::pair{"synchronizable", &it.synchronizable},
                                     {"dataProtection", &it.dataProtection},
                                     {"needsInteraction", &it.needsInteraction}}) {
                if (!e.contains(key)) continue;
                if (!e[key].is_boolean()) return fail(std::string("items.") + key + ": expected true or false");
                *into = e[key].get<bool>();
            }
            if (e.contains("sealed")) {
                const auto sealed = e["sealed"].is_string() ? fromBase64(e["sealed"].get<std::string>()) : std::nullopt;
                if (!sealed) return fail("items.sealed: expected base64 text");
                if (!key) key = keychainKey(false);
                auto data = key ? unseal(*key, it, *sealed) : std::nullopt;
                if (!data) return fail("items.sealed: does not open with the keychain's key");
                it.data = std::move(*data);
            } else {
                // In the clear, as an older build wrote it: sealed at the next write.
                if (!e.contains("data") || !e["data"].is_string()) return fail("items.data: expected base64 text");
                auto data = fromBase64(e["data"].get<std::string>());
                if (!data) return fail("items.data: expected base64 text");
                it.data = std::move(*data);
            }
            s.items.push_back(std::move(it));
        }
    }
    if (j.contains("injectedStatus") && !j["injectedStatus"].is_null()) {
        const json& v = j["injectedStatus"];
        if (!v.is_number_integer() || v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX)
            return fail("injectedStatus: expected a status or null");
        s.injected = Status(v.get<long long>());
    }
    if (j.contains("groupsAllowed")) {
        if (!j["groupsAllowed"].is_boolean()) return fail("groupsAllowed: expected true or false");
        s.groupsAllowed = j["groupsAllowed"].get<bool>();
    }
    return simstate::Parsed<KeychainState>::success(std::move(s));
}

// Throws when the data cannot be sealed: the write is then refused, never
// made in the clear.
std::string serialize(const KeychainState& s) {
    json items = json::array();
    std::optional<std::string> key;
    if (!s.items.empty() && !(key = keychainKey(true)))
        throw std::runtime_error("the keychain's key could not be made or read");
    for (const Item& it : s.items) {
        const char* a = accessibleName(it.accessible);
        const auto sealed = seal(*key, it);
        if (!sealed) throw std::runtime_error("an item could not be sealed");
        items.push_back({{"service", it.service},
                         {"account", it.account},
                         {"accessGroup", it.accessGroup},
                         {"label", it.label},
                         {"accessible", a ? json(a) : json(nullptr)},
                         {"synchronizable", it.synchronizable},
                         {"dataProtection", it.dataProtection},
                         {"needsInteraction", it.needsInteraction},
                         {"sealed", toBase64(*sealed)}});
    }
    json j{{"items", std::move(items)}, {"groupsAllowed", s.groupsAllowed}};
    j["injectedStatus"] = s.injected ? json(*s.injected) : json(nullptr);
    return j.dump(1);
}

simstate::StateFile<KeychainState>& file() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f =
        new simstate::StateFile<KeychainState>("keychain/items.json", parse, serialize, [] { return KeychainState{}; });
    return *f;
}

// Never destroyed either: a queue thread may still ask the keychain while
// the process exits.
std::mutex& mu = *new std::mutex;
// The latest calls only: a running app asks the keychain for as long as it runs.
constexpr size_t kRecordedCap = 256;
std::deque<Call>& recorded = *new std::deque<Call>;
std::optional<std::vector<Item>>& scratchItems = *new std::optional<std::vector<Item>>; // while a scratch keychain is open
std::atomic<bool> interactionAllowed{true};

void record(const char* operation, const Query& q) {
    std::lock_guard lk(mu);
    if (recorded.size() >= kRecordedCap) recorded.pop_front();
    recorded.push_back({operation, q.service, q.account.value_or("")});
}

std::vector<std::string> signatureGroups() {
    const auto text = host::entitlement("keychain-access-groups");
    if (!text) return {};
    const json j = json::parse(*text, nullptr, false);
    std::vector<std::string> groups;
    if (j.is_array())
        for (const json& g : j)
            if (g.is_string() && !g.get<std::string>().empty()) groups.push_back(g.get<std::string>());
    return groups;
}

KeychainState machine() {
    const auto s = file().read();
    return s ? *s : KeychainState{};
}

bool reaches(const Item& it, const Query& q, const std::vector<std::string>& groups) {
    if (it.service != q.service) return false;
    if (q.account && it.account != *q.account) return false;
    if (q.accessGroup) return it.accessGroup == *q.accessGroup;
    return std::find(groups.begin(), groups.end(), it.accessGroup) != groups.end();
}

// Runs `work` on the store the process's calls reach, after the checks
// every call makes: the injected status, then the access group.
Status onStore(const Query& q, const std::function<Status(std::vector<Item>&, const std::vector<std::string>&)>& work,
               bool changes) {
    const KeychainState mac = machine();
    if (mac.injected) return *mac.injected;
    const std::vector<std::string> groups = mac.groupsAllowed ? signatureGroups() : std::vector<std::string>{};
    if (groups.empty()) return kMissingEntitlement;
    if (q.accessGroup && std::find(groups.begin(), groups.end(), *q.accessGroup) == groups.end())
        return kMissingEntitlement;
    {
        std::lock_guard lk(mu);
        if (scratchItems) return work(*scratchItems, groups);
    }
    if (!changes) {
        std::vector<Item> items = mac.items;
        return work(items, groups);
    }
    (void)fs::makePrivateDir(fs::simmacRoot());
    Status status = kSuccess;
    const bool written = file().mutate([&](KeychainState& s) {
        status = work(s.items, groups);
        return status == kSuccess;
    });
    if (status == kSuccess && !written) return kIO;
    return status;
}

} // namespace

Status copyMatching(const Query& q, Limit limit, bool withData, std::vector<Item>& found) {
    record(withData ? "copyData" : "copy", q);
    found.clear();
    return onStore(
        q,
        [&](std::vector<Item>& items, const std::vector<std::string>& groups) {
            for (const Item& it : items) {
                if (!reaches(it, q, groups)) continue;
                if (withData && it.needsInteraction && (q.authenticationUIFail || !interactionAllowed)) {
                    found.clear();
                    return kInteractionNotAllowed;
                }
                found.push_back(it);
                if (!withData) found.back().data.clear();
                if (limit == Limit::One) break;
            }
            return found.empty() ? kItemNotFound : kSuccess;
        },
        false);
}

Status add(const Query& q, const std::string& data, const NewItem& attributes) {
    record("add", q);
    if (!q.account) return kParam;
    return onStore(
        q,
        [&](std::vector<Item>& items, const std::vector<std::string>& groups) {
            const std::string group = q.accessGroup.value_or(groups.front());
            for (const Item& it : items)
                if (it.service == q.service && it.account == *q.account && it.accessGroup == group)
                    return kDuplicateItem;
            items.push_back(Item{q.service, *q.account, group, attributes.label, attributes.accessible,
                                 attributes.synchronizable, q.dataProtection, false, data});
            return kSuccess;
        },
        true);
}

Status update(const Query& q, const std::string& data) {
    record("update", q);
    return onStore(
        q,
        [&](std::vector<Item>& items, const std::vector<std::string>& groups) {
            bool any = false;
            for (Item& it : items)
                if (reaches(it, q, groups)) {
                    it.data = data;
                    any = true;
                }
            return any ? kSuccess : kItemNotFound;
        },
        true);
}

Status remove(const Query& q) {
    record("delete", q);
    return onStore(
        q,
        [&](std::vector<Item>& items, const std::vector<std::string>& groups) {
            const auto gone = std::remove_if(items.begin(), items.end(),
                                             [&](const Item& it) { return reaches(it, q, groups); });
            if (gone == items.end()) return kItemNotFound;
            items.erase(gone, items.end());
            return kSuccess;
        },
        true);
}

void setUserInteractionAllowed(bool allowed) { interactionAllowed = allowed; }
bool userInteractionAllowed() { return interactionAllowed; }

std::vector<std::string> accessGroups() { return machine().groupsAllowed ? signatureGroups() : std::vector<std::string>{}; }

std::vector<Call> calls() {
    std::lock_guard lk(mu);
    return {recorded.begin(), recorded.end()};
}

void forgetCalls() {
    std::lock_guard lk(mu);
    recorded.clear();
}

Scratch::Scratch() {
    std::lock_guard lk(mu);
    scratchItems.emplace();
}

Scratch::~Scratch() {
    std::lock_guard lk(mu);
    scratchItems.reset();
}

std::vector<Item> listItems() {
    std::vector<Item> items = machine().items;
    for (Item& it : items) it.data.clear();
    return items;
}

Status addAsOtherApp(const Item& item) {
    if (item.service.empty() || item.accessGroup.empty()) return kParam;
    (void)fs::makePrivateDir(fs::simmacRoot());
    Status status = kSuccess;
    const bool written = file().mutate([&](KeychainState& s) {
        for (const Item& it : s.items)
            if (it.service == item.service && it.account == item.account && it.accessGroup == item.accessGroup) {
                status = kDuplicateItem;
                return false;
            }
        s.items.push_back(item);
        return true;
    });
    if (status == kSuccess && !written) return kIO;
    return status;
}

bool setNeedsInteraction(const std::string& service, const std::string& account, bool needs) {
    return file().mutate([&](KeychainState& s) {
        bool any = false;
        for (Item& it : s.items)
            if (it.service == service && it.account == account) {
                it.needsInteraction = needs;
                any = true;
            }
        return any;
    });
}

bool removeItems(const std::string& service, const std::string& account) {
    return file().mutate([&](KeychainState& s) {
        const auto gone = std::remove_if(s.items.begin(), s.items.end(), [&](const Item& it) {
            return it.service == service && it.account == account;
        });
        if (gone == s.items.end()) return false;
        s.items.erase(gone, s.items.end());
        return true;
    });
}

bool setInjectedStatus(std::optional<Status> status) {
    (void)fs::makePrivateDir(fs::simmacRoot());
    return file().mutate([&](KeychainState& s) {
        s.injected = status;
        return true;
    });
}

std::optional<Status> injectedStatus() { return machine().injected; }

bool setGroupsAllowed(bool allowed) {
    (void)fs::makePrivateDir(fs::simmacRoot());
    return file().mutate([&](KeychainState& s) {
        s.groupsAllowed = allowed;
        return true;
    });
}

bool groupsAllowed() { return machine().groupsAllowed; }

bool reset() {
    (void)fs::makePrivateDir(fs::simmacRoot());
    return file().reset();
}

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::keychain
