// The simulated Mac's network.json (its Wi-Fi client) as another process or a
// person left it.
#include "platform/wifi/WiFi.hpp"
#include "tests/fuzz/SimStateFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {R"({"wifi":{"interface":"en0","powerOn":true,"ssid":"Home"}})", R"({"wifi":null})", "{}",
            R"({"wifi":{"ssid":"Home","rssi":-52,"noise":-94,"txRate":864.0,"channel":{"band":2,"number":149,"width":3},)"
            R"("phy":6,"security":"unknown","known":["Home","Cafe"]}})"};
}
std::vector<std::string> dictionary() {
    return {"\"wifi\"", "\"interface\"", "\"powerOn\"", "\"ssid\"", "\"rssi\"", "\"channel\"", "\"band\"",
            "\"security\"", "\"unknown\"", "\"known\"", "null", "[", "]", "{", "}"};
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
