// The account service's answers: a token's claims (three parts, the middle
// one base64url JSON), its times and identity, a sign-in answer's string
// members, never anything else, and a device-code start's codes with its
// waits bounded.
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "Orvelline/account/ZentrovaPro.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
namespace {
std::string base64urlOf(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        for (size_t k = 0; k < 4 && i * 4 / 3 + k <= bytes.size() * 4 / 3; ++k) out += digits[(n >> (18 - 6 * k)) & 63];
    }
    return out;
}
} // namespace
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    // Found by the long run: claims nested thousands deep overflowed the stack.
    std::string deep;
    for (int i = 0; i < 20'000; ++i) deep += "{\"a\":";
    const std::string deepClaims = base64urlOf(deep + "1" + std::string(20'000, '}')) + ".sig";
    // {"sub":"cid-1","exp":1900000000,"iat":1800000000,"email":"ada@example.com"}
    return {"eyJhbGciOiJub25lIn0.eyJzdWIiOiJjaWQtMSIsImV4cCI6MTkwMDAwMDAwMCwiaWF0IjoxODAwMDAwMDAwLCJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSJ9.sig",
            R"({"account_token":"a.b.c","email":"ada@example.com","sync_token":"s","keyring_token":"k","extra":1})",
            R"({"account_token":null,"email":["x"]})", "..", "a.=.b", deepClaims,
            deep + "1" + std::string(20'000, '}'),
            R"({"device_code":"dc-1","user_code":"WXYZ-1234","verification_url":"https://zentrova.com/device","interval":5,"expires_in":600})",
            R"({"device_code":"","user_code":"A","verification_url":"u","interval":1e300,"expires_in":-1e300})",
            R"({"device_code":"d","user_code":7,"verification_url":"u"})"};
}
std::vector<std::string> dictionary() {
    return {".", "eyJ", "\"account_token\":", "\"email\":", "\"sync_token\":", "\"keyring_token\":", "\"exp\":",
            "\"iat\":", "\"sub\":", "\"cid\":", "\"device_code\":", "\"user_code\":",
            "\"verification_url\":", "\"interval\":", "\"expires_in\":", "1e308", "-1e308", "null", "{", "}", "=", "-", "_"};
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
    if (const auto start = Z::deviceCodeStartFromJson(input)) {
        orvfuzz::require(std::isfinite(start->interval) && start->interval >= 3 && start->interval <= 60,
                         "a device-code start kept an interval outside 3-60 s", input);
        orvfuzz::require(std::isfinite(start->life) && start->life >= 0 && start->life <= 3600,
                         "a device-code start kept a life outside an hour", input);
        const nlohmann::json again{{"device_code", start->deviceCode}, {"user_code", start->userCode},
                                   {"verification_url", start->verificationURL}, {"interval", start->interval},
                                   {"expires_in", start->life}};
        orvfuzz::require(Z::deviceCodeStartFromJson(again.dump()) == *start,
                         "a device-code start read back differs", input);
    }
    return 0;
}
