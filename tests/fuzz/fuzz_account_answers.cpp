// The account service's answers: a token's claims (three parts, the middle
// one base64url JSON), its times and identity, and a sign-in answer's string
// members, never anything else.
#include <set>

#include "Orvelline/account/ZentrovaPro.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    // {"sub":"cid-1","exp":1900000000,"iat":1800000000,"email":"ada@example.com"}
    return {"eyJhbGciOiJub25lIn0.eyJzdWIiOiJjaWQtMSIsImV4cCI6MTkwMDAwMDAwMCwiaWF0IjoxODAwMDAwMDAwLCJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSJ9.sig",
            R"({"account_token":"a.b.c","email":"ada@example.com","sync_token":"s","keyring_token":"k","extra":1})",
            R"({"account_token":null,"email":["x"]})", "..", "a.=.b"};
}
std::vector<std::string> dictionary() {
    return {".", "eyJ", "\"account_token\":", "\"email\":", "\"sync_token\":", "\"keyring_token\":", "\"exp\":",
            "\"iat\":", "\"sub\":", "\"cid\":", "1e308", "-1e308", "null", "{", "}", "=", "-", "_"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace Z = orv::ZentrovaPro;
    static const std::set<std::string> members{"account_token", "email", "sync_token", "keyring_token"};
    const std::string input(reinterpret_cast<const char*>(data), size);
    (void)Z::claims(input);
    (void)Z::expiry(input);
    (void)Z::issuedAt(input);
    (void)Z::cid(input);
    (void)Z::loginEmail(input);
    for (const auto& [key, value] : Z::signInAnswerFromJson(input))
        orvfuzz::require(members.count(key) == 1, "a sign-in answer kept a member it does not know", input);
    return 0;
}
