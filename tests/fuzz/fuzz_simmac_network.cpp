// The simulated Mac's network.json (its Wi-Fi client and its interfaces with
// their rates and counters) as another process or a person left it.
#include "platform/wifi/Network.hpp"
#include "platform/wifi/Hotspot.hpp"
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
            R"({"interfaces":[]})",
            R"({"hotspot":{"mode":"silent","asList":true,"phones":[{"id":"p","name":"Phone","battery":80,"signal":3,)"
            R"("network":"5G"}],"answers":{"p":{"ssid":"Hot","password":"pw","delay":2,"appearsAfter":4}},"emptyReports":1}})",
            R"({"wifi":{"scans":{"sightings":[{"ssid":"Hot","rssi":-45,"channel":null,"appearsAt":1780000000.5}]}}})",
            R"({"wifi":{"powerOn":false},"interfaces":[{"name":"en0","type":"IEEE80211","router":"192.168.1.1"}],)"
            R"("ipv4":{"primary":null},"wifiLink":{"link":"down","ipv4":[{"address":"192.168.1.20","mask":)"
            R"("255.255.255.0"}],"router":"192.168.1.1","router6":"fe80::1","hadRoute":true,"hadRoute6":false}})"};
}
std::vector<std::string> dictionary() {
    return {"\"wifi\"", "\"interface\"", "\"powerOn\"", "\"ssid\"", "\"rssi\"", "\"channel\"", "\"band\"",
            "\"security\"", "\"unknown\"", "\"known\"", "\"interfaces\"", "\"name\"", "\"type\"",
            "\"displayName\"", "\"down\"", "\"up\"", "\"received\"", "\"sent\"", "\"at\"", "4294967296", "-1",
            "1e300", "null", "[", "]", "{", "}", "\"hotspot\"", "\"mode\"", "\"phones\"",
            "\"answers\"", "\"appearsAt\"", "\"emptyReports\"", "\"wifiLink\"", "\"link\"", "\"phone\"",
            "\"hadRoute\"", "\"router\""};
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
            (void)wifi::hotspotScript();
        },
        wifi::lastProblem,
        [] {
            return wifi::setInterfacePresent(true) && wifi::setNetwork(std::string("Office")) && wifi::setPower(false) &&
                   wifi::setPower(true) && wifi::setNetwork(std::string("Office")) &&
                   network::setInterface("en9", "Ethernet") && network::setRate("en9", 1000, 10);
        });
    return 0;
}
