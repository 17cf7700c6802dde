// The simulated Mac's network.json (its Wi-Fi client) as another process or a
// person left it.
#include "platform/wifi/WiFi.hpp"
#include "tests/fuzz/SimStateFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {R"({"wifi":{"interface":"en0","powerOn":true,"ssid":"Home"}})", R"({"wifi":null})", "{}"};
}
std::vector<std::string> dictionary() {
    return {"\"wifi\"", "\"interface\"", "\"powerOn\"", "\"ssid\"", "null", "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace wifi = platform::wifi;
    const std::string input(reinterpret_cast<const char*>(data), size);
    orvfuzz::checkStateFile(
        "network.json", input, [] { (void)wifi::machineInterface(); }, wifi::lastProblem,
        [] { return wifi::setInterfacePresent(true) && wifi::setNetwork(std::string("Office")); });
    return 0;
}
