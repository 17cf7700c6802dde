#pragma once
// A Mac signed for the maker's keychain groups, the account kit configured,
// its gates open (or shut), and a hand-released stand-in for the HTTP client.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

namespace accounttest {

namespace Z = orv::ZentrovaPro;

inline std::string b64url(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()))));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// A two-part token carrying `claims` (the kit never checks the signature).
inline std::string tokenWith(const nlohmann::json& claims, const std::string& sig = "c2ln") {
    return b64url(claims.dump()) + "." + sig;
}

// A token valid for a day, issued `age` seconds ago.
inline std::string freshToken(double age = 0, const std::string& sig = "c2ln") {
    const double now = platform::Clock::wall();
    return tokenWith({{"exp", now + 86400}, {"iat", now - age}, {"login_email", "ada@example.com"}}, sig);
}

// Digest for messages: tests never print a token.
inline std::string digest(const std::string& s) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    return b64url(std::string(reinterpret_cast<char*>(d), 8));
}

// What a sign-in's completion got, and how often.
struct Outcome {
    int calls = 0;
    std::optional<std::string> token, message;
};

// A completion that records into `o`.
inline Z::SignInCompletion into(Outcome& o) {
    return [&o](std::optional<std::string> t, std::optional<std::string> m) {
        ++o.calls;
        o.token = std::move(t);
        o.message = std::move(m);
    };
}

// Requests held until the test answers them.
struct HeldTransport {
    struct Held {
        platform::net::HttpRequest request;
        std::function<void(platform::net::HttpResult)> done;
    };
    std::deque<Held> held;
    void install() {
        Z::testing::setTransport([this](platform::net::HttpRequest r, std::function<void(platform::net::HttpResult)> d) {
            held.push_back({std::move(r), std::move(d)});
        });
    }
    // Answers the oldest held request.
    void answer(long status, const std::string& body) {
        ASSERT_FALSE(held.empty());
        auto h = std::move(held.front());
        held.pop_front();
        platform::net::HttpResponse r;
        r.status = status;
        r.body = body;
        h.done({std::move(r), {}});
    }
    void fail(const std::string& error) {
        ASSERT_FALSE(held.empty());
        auto h = std::move(held.front());
        held.pop_front();
        h.done({std::nullopt, error});
    }
};

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::host::setFallbackBundleIdentifier("com.zentrova.orvelline");
        platform::host::setEntitlementsForTests(
            R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline", "R8XKQ3TNV5.app.zentrova.keyring"]})");
        Z::configure("trovanel", "orvelline");
        transport.install();
    }
    void TearDown() override {
        Z::testing::setTransport(nullptr);
        platform::host::setEntitlementsForTests(std::nullopt);
    }
    // Both gates open, as the running app's launch opens them.
    void openGates() {
        orv::AccountGate::installKitOpener();
        orv::AccountGate::openForTheRunningApp();
    }
    // Runs what reached the main queue.
    void drain() { platform::Clock::advance(0.001); }
    void signIn(const std::string& token, const std::string& sync = "sync-1") {
        ASSERT_TRUE(Z::storeSignIn({{"account_token", token}, {"email", "ada@example.com"}, {"sync_token", sync}},
                                   std::nullopt));
    }

    orvtest::VirtualTime virtualTime;
    HeldTransport transport;
};

} // namespace accounttest
