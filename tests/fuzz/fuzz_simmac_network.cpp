// The simulated Mac's network.json (its Wi-Fi client and its interfaces with
// their rates and counters) as another process or a person left it.
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tests/fuzz/SimStateFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {R"({"wifi":{"interface":"en0","powerOn":true,"ssid":"Home"}})", R"({"wifi":null})", "{}",
            R"({"wifi":{"ssid":"Home","rssi":-52,"noise":-94,"txRate":864.0,"channel":{"band":2,"number":149,"width":3},)"
            R"("phy":6,"security":"unknown","known":["Home","Cafe"]}})",
            R"({"interfaces":[{"name":"lo0","type":"Loopback"},{"name":"en0","type":"IEEE80211","displayName":"Wi-Fi",)"
            R"("down":2000,"up":400,"received":4294967295,"sent":0,"at":1780000000.5}],"wifi":null})",
            R"({"interfaces":[]})"};
}
std::vector<std::string> dictionary() {
    return {"\"wifi\"", "\"interface\"", "\"powerOn\"", "\"ssid\"", "\"rssi\"", "\"channel\"", "\"band\"",
            "\"security\"", "\"unknown\"", "\"known\"", "\"interfaces\"", "\"name\"", "\"type\"",
            "\"displayName\"", "\"down\"", "\"up\"", "\"received\"", "\"sent\"", "\"at\"", "4294967296", "-1",
            "1e300", "null", "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace wifi = platform::wifi;
    namespace network = platform::network;
    const std::string input(reinterpret_cast<const char*>(data), size);
    orvfuzz::checkStateFile(
        "network.json", input,
        [] {
            (void)wifi::machineInterface();
            (void)network::interfaces();
        },
        wifi::lastProblem,
        [] {
            return wifi::setInterfacePresent(true) && wifi::setNetwork(std::string("Office")) &&
                   network::setInterface("en9", "Ethernet") && network::setRate("en9", 1000, 10);
        });
    return 0;
}
