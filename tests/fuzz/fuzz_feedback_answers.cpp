// The feedback service's reply to a report: sent with a code, refused with
// words cut to their limit, or failed; never anything longer.
#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "platform/intl/Utf8.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    // The first two bytes pick the status.
    return {std::string("\x00\xc8", 2) + R"({"code":"FB-1234"})", std::string("\x01\x93", 2) + R"({"refusal":"spam","error":"too long"})",
            std::string("\x01\x93", 2) + R"({"refusal":"x","message":" )" + std::string(400, 'x') + "\"}",
            std::string("\x01\xf4", 2) + "<html>", std::string("\x00\x00", 2)};
}
std::vector<std::string> dictionary() {
    return {"\"code\":", "\"error\":", "\"refusal\":", "\"message\":", "null", "{", "}", "\xc3\xa9", "\xf0\x9f\x98\x80"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const long status = size >= 2 ? long(data[0]) << 8 | data[1] : 0;
    const std::string body = size >= 2 ? input.substr(2) : std::string();
    const auto outcome = orv::Feedback::outcomeOfReply(status, body);
    if (const auto words = outcome.refusal()) {
        orvfuzz::require(platform::intl::isValidUtf8(*words), "a refusal's words are not UTF-8", input);
        orvfuzz::require(words->size() <= 4 * orv::Feedback::kMaxRefusalCharacters + 3,
                         "a refusal's words were not cut to their limit", input);
    }
    if (const auto code = outcome.code()) orvfuzz::require(status >= 200 && status < 300, "a code without a 2xx", input);
    return 0;
}
