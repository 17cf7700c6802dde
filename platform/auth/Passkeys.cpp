#include "platform/auth/Passkeys.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/auth/AuthEvents.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/signing/Digest.hpp"
#include "platform/notify/AppEvents.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace platform::auth {
namespace passkeys {
namespace {

using nlohmann::json;

constexpr size_t kMaxKeys = 64;
constexpr size_t kMaxWaiting = 16;

struct Key {
    std::string rpId, account, id, userId, pem; // id and userId base64url
    long long counter = 0;
};
struct WaitingRow {
    std::string request, rpId, owner;
    int pid = 0;
};
struct State {
    std::vector<Key> keys;
    std::vector<WaitingRow> requests;
};

simstate::Parsed<State> parse(const std::string& text) {
    using P = simstate::Parsed<State>;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return P::failure(unread);
    if (!j.is_object()) return P::failure("expected an object");
    try {
        State s;
        for (const json& k : j.value("keys", json::array()))
            s.keys.push_back({k.at("rpId").get<std::string>(), k.at("account").get<std::string>(),
                              k.at("id").get<std::string>(), k.at("userId").get<std::string>(),
                              k.at("key").get<std::string>(), k.value("counter", 0LL)});
        for (const json& r : j.value("requests", json::array()))
            s.requests.push_back({r.at("request").get<std::string>(), r.at("rpId").get<std::string>(),
                                  r.at("owner").get<std::string>(), r.value("pid", 0)});
        return P::success(std::move(s));
    } catch (const json::exception& e) {
        return P::failure(e.what());
    }
}

std::string serialize(const State& s) {
    json j{{"keys", json::array()}, {"requests", json::array()}};
    for (const auto& k : s.keys)
        j["keys"].push_back({{"rpId", k.rpId}, {"account", k.account}, {"id", k.id}, {"userId", k.userId},
                             {"key", k.pem}, {"counter", k.counter}});
    for (const auto& r : s.requests)
        j["requests"].push_back({{"request", r.request}, {"rpId", r.rpId}, {"owner", r.owner}, {"pid", r.pid}});
    return j.dump(1);
}

simstate::StateFile<State>& file() {
    static auto* f = new simstate::StateFile<State>("passkeys/state.json", parse, serialize, [] { return State{}; });
    return *f;
}

bool change(const std::function<bool(State&)>& work, std::string* why) {
    if (!fs::makePrivateDir(fs::join(fs::simmacRoot(), "passkeys"), nullptr)) {
        if (why) *why = "the passkey folder cannot be made";
        return false;
    }
    const bool ok = file().mutate(work);
    if (!ok && why && why->empty()) *why = file().lastProblem();
    return ok;
}

std::shared_ptr<const State> current() { return file().read(); }

// A fresh P-256 key pair: the private key as PEM, the public key as DER.
bool makeKeyPair(std::string* pem, std::string* der) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) return false;
    BIO* bio = BIO_new(BIO_s_mem());
    bool ok = bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (ok) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        pem->assign(data, size_t(n));
    }
    BIO_free(bio);
    unsigned char* out = nullptr;
    const int n = ok ? i2d_PUBKEY(key, &out) : -1;
    ok = n > 0;
    if (ok) der->assign(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    EVP_PKEY_free(key);
    return ok;
}

// ES256 over `message` with the PEM private key: the DER signature.
std::optional<std::string> signES256(const std::string& pem, const std::string& message) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) return std::nullopt;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    std::string sig;
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    if (ok) {
        sig.resize(len);
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
        sig.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) return std::nullopt;
    return sig;
}

std::map<std::string, std::weak_ptr<AssertionRequest>>& live() {
    static auto* m = new std::map<std::string, std::weak_ptr<AssertionRequest>>();
    return *m;
}

AuthError failed(const std::string& why) {
    return {authorizationErrorDomain, authorizationFailed, "The operation couldn’t be completed. (" + why + ")"};
}

} // namespace

std::vector<Passkey> list() {
    std::vector<Passkey> out;
    if (const auto s = current())
        for (const auto& k : s->keys) out.push_back({k.rpId, k.account, k.id});
    return out;
}

std::optional<Registered> add(const std::string& rpId, const std::string& account, std::string* why) {
    Registered made;
    std::string pem;
    const std::string id = digest::randomBytes(16), user = digest::randomBytes(16);
    if (id.empty() || user.empty() || !makeKeyPair(&pem, &made.publicKeyDer)) {
        if (why) *why = "no key pair could be made";
        return std::nullopt;
    }
    made.passkey = {rpId, account, digest::base64url(id)};
    made.userId = user;
    std::string problem;
    const bool ok = change(
        [&](State& s) {
            if (s.keys.size() >= kMaxKeys) {
                problem = "this Mac keeps at most " + std::to_string(kMaxKeys) + " passkeys";
                return false;
            }
            s.keys.push_back({rpId, account, made.passkey.credentialId, digest::base64url(user), pem, 0});
            return true;
        },
        &problem);
    if (!ok) {
        if (why) *why = problem;
        return std::nullopt;
    }
    return made;
}

bool remove(const std::string& rpId, const std::string& account, std::string* why) {
    bool any = false;
    std::string problem;
    const bool ok = change(
        [&](State& s) {
            any = std::erase_if(s.keys, [&](const Key& k) { return k.rpId == rpId && k.account == account; }) > 0;
            return any;
        },
        &problem);
    if (!ok && why) *why = any ? problem : "no passkey for " + account + " on this Mac";
    return ok;
}

std::vector<Waiting> waiting() {
    std::vector<Waiting> out;
    if (const auto s = current())
        for (const auto& r : s->requests) out.push_back({r.request, r.rpId, r.owner, r.pid});
    return out;
}

bool answer(const std::string& answer, std::string* why) {
    const auto all = waiting();
    if (all.empty()) {
        if (why) *why = "no passkey sheet is waiting";
        return false;
    }
    const Waiting w = all.back();
    if (w.pid == host::pid()) {
        MainLoop::post([request = w.request, answer] { deliverPasskeyAnswer(request, answer); });
        return true;
    }
    const auto sent = appevents::send(w.owner, kPasskeyEvent, {{"request", w.request}, {"answer", answer}});
    if (sent) return true;
    // Its app is gone: so is its sheet.
    (void)change([&](State& s) { return std::erase_if(s.requests, [&](const WaitingRow& r) { return r.request == w.request; }) > 0; },
                 nullptr);
    if (why) *why = sent.error;
    return false;
}

AssertionRequest::AssertionRequest(std::string rpId, std::string challenge, Completion completion)
    : id_(host::newUUID()), rpId_(std::move(rpId)), challenge_(std::move(challenge)), completion_(std::move(completion)) {}

std::shared_ptr<AssertionRequest> AssertionRequest::make(std::string rpId, std::string challenge, Completion completion) {
    return std::shared_ptr<AssertionRequest>(new AssertionRequest(std::move(rpId), std::move(challenge), std::move(completion)));
}

AssertionRequest::~AssertionRequest() {
    if (performed_ && !done_) takeDown();
}

void AssertionRequest::setPresentationAnchor(std::shared_ptr<ui::Window> window) { anchor_ = window; }

void AssertionRequest::perform() {
    if (performed_) return;
    performed_ = true;
    const auto keys = list();
    const bool any = std::any_of(keys.begin(), keys.end(), [&](const Passkey& k) { return k.rpId == rpId_; });
    if (!any) {
        finish({std::nullopt, failed("no credentials")});
        return;
    }
    std::string why;
    const bool recorded = change(
        [&](State& s) {
            if (s.requests.size() >= kMaxWaiting) s.requests.erase(s.requests.begin());
            s.requests.push_back({id_, rpId_, host::bundleIdentifier(), host::pid()});
            return true;
        },
        &why);
    if (!recorded) {
        finish({std::nullopt, failed("the passkey sheet could not be shown")});
        return;
    }
    live()[id_] = weak_from_this();
    armAuthEvents();
    sheet_ = ui::Window::make({0, 0, 360, 220}, ui::style::titled);
    sheet_->setTitle("Sign in with a passkey");
    // What the person is asked, as the system's sheet words it.
    auto words = ui::TextField::label("Use your passkey for \u201c" + rpId_ + "\u201d?");
    words->setFrame({24, 120, 312, 24});
    sheet_->contentView()->addSubview(words);
    if (const auto anchor = anchor_.lock(); anchor && !anchor->attachedSheet())
        anchor->beginSheet(sheet_);
    else
        sheet_->makeKeyAndOrderFront();
}

void AssertionRequest::cancel() {
    if (!performed_ || done_) return;
    done_ = true;
    takeDown();
}

void AssertionRequest::answered(const std::string& answer) {
    if (!performed_ || done_) return;
    if (answer == "cancel") {
        finish({std::nullopt, AuthError{authorizationErrorDomain, authorizationCanceled,
                                        "The operation couldn’t be completed. (" + std::string(authorizationErrorDomain) +
                                            " error 1001.)"}});
        return;
    }
    if (answer == "other") {
        finish({});
        return;
    }
    if (answer != "approve") return;
    // The newest passkey of this relying party signs; its counter goes up.
    Result result;
    const std::string clientData =
        json{{"type", "webauthn.get"}, {"challenge", digest::base64url(challenge_)}, {"origin", "https://" + rpId_}}.dump();
    (void)change(
        [&](State& s) {
            auto key = std::find_if(s.keys.rbegin(), s.keys.rend(), [&](const Key& k) { return k.rpId == rpId_; });
            if (key == s.keys.rend()) return false;
            ++key->counter;
            std::string authData = digest::sha256(rpId_);
            authData += char(0x05); // user present, user verified
            for (int shift = 24; shift >= 0; shift -= 8) authData += char((key->counter >> shift) & 0xff);
            const auto signature = signES256(key->pem, authData + digest::sha256(clientData));
            const auto id = digest::fromBase64url(key->id), user = digest::fromBase64url(key->userId);
            if (!signature || !id || !user) return false;
            result.assertion = Assertion{*id, clientData, authData, *signature, *user};
            return true;
        },
        nullptr);
    if (!result.assertion) result.error = failed("no credentials");
    finish(std::move(result));
}

void AssertionRequest::finish(Result result) {
    if (done_) return;
    done_ = true;
    takeDown();
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    MainLoop::post([completion = std::move(completion), result = std::move(result)] {
        if (completion) completion(result);
    });
}

void AssertionRequest::takeDown() {
    if (live().erase(id_) > 0)
        (void)change([&](State& s) { return std::erase_if(s.requests, [&](const WaitingRow& r) { return r.request == id_; }) > 0; },
                     nullptr);
    if (!sheet_) return;
    if (const auto anchor = anchor_.lock(); anchor && anchor->attachedSheet() == sheet_)
        anchor->endSheet(sheet_);
    else
        sheet_->orderOut();
    sheet_.reset();
}

} // namespace passkeys

void deliverPasskeyAnswer(const std::string& request, const std::string& answer) {
    const auto it = passkeys::live().find(request);
    const auto r = it == passkeys::live().end() ? nullptr : it->second.lock();
    if (r) r->answered(answer);
}

void armAuthEvents() {
    static bool armed = false;
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (armed || !center.holdsAppSocket()) return;
    armed = true;
    (void)center.addObserver(kSheetEvent, [](const Notification& n) {
        if (const auto session = n.stringValue("session")) deliverSheetAnswer(*session, n.stringValue("url"));
    });
    (void)center.addObserver(kPasskeyEvent, [](const Notification& n) {
        const auto request = n.stringValue("request"), answer = n.stringValue("answer");
        if (request && answer) deliverPasskeyAnswer(*request, *answer);
    });
}

} // namespace platform::auth
