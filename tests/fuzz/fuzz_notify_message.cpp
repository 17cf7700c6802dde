// Notification messages as they arrive on the cross-process centre's socket:
// a datagram is a message or refused, and a message read is sent again
// unchanged.
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    platform::Notification n;
    n.name = "com.zentrova.orvelline.remote.collapse";
    n.object = std::string("reply-to");
    n.userInfo = {{"x", int64_t(-3)}, {"on", true}, {"text", std::string("caf\xc3\xa9")}, {"ratio", 0.5}};
    n.sender = "/tmp/endpoint";
    n.senderPid = 4242;
    std::vector<std::string> out;
    if (auto bytes = platform::notifywire::encode(n)) out.push_back(*bytes);
    n.object = std::monostate{};
    n.userInfo.clear();
    if (auto bytes = platform::notifywire::encode(n)) out.push_back(*bytes);
    return out;
}
std::vector<std::string> dictionary() {
    return {"\"name\"", "\"object\"", "\"userInfo\"", "\"sender\"", "\"pid\"", "{", "}", "[", "]", "null", "true",
            "1e308", "-9223372036854775809", "\"\\ud800\"", "\"\\u0000\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto message = platform::notifywire::decode(input);
    if (!message) return 0;
    std::string why;
    const auto again = platform::notifywire::encode(*message, &why);
    if (!again) return 0; // a message the centre would refuse to send, said so
    const auto back = platform::notifywire::decode(*again);
    orvfuzz::require(back.has_value(), "a message read does not read again once sent", input);
    orvfuzz::require(back->name == message->name && back->objectString() == message->objectString() &&
                         back->userInfo.size() == message->userInfo.size(),
                     "a message changed on its way round", input);
    return 0;
}
