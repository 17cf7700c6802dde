#pragma once
// The route peer: between Macs joined by a Thunderbolt cable with Internet
// Sharing, each running copy listens on TCP port 44917 and tells a peer on
// one of its bridge subnets its own route as one line of JSON; the asking
// Mac connects to its gateway and reads that line. Answers count for 90 s.
// The answer is display-only: its texts are cleaned of control characters
// and cut short, never acted on.
//
// Threads: every listener, connection and timer runs on the peer's serial
// queue "orvelline.routepeer"; the public calls are safe from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/wifi/InternetRoute.hpp"

namespace orv {

class RoutePeer {
public:
    static constexpr uint16_t port = 44917;
    // Set once a person asked with consent remembered: automatic asks may go.
    static constexpr const char* askedKey = "wifiPeerAsked";
    // Posted on the default centre from the main queue when an ask ends
    // with another answer or another Local Network refusal.
    static constexpr const char* changed = "orvelline.routePeer.changed";

    struct BridgeAddress {
        std::string addr; // dotted
        std::string mask;
        bool operator==(const BridgeAddress&) const = default;
    };

    static RoutePeer& shared();
    RoutePeer();
    ~RoutePeer(); // stops listening
    RoutePeer(const RoutePeer&) = delete;
    RoutePeer& operator=(const RoutePeer&) = delete;

    // Keeps the model for every answer and starts listening when not yet.
    void serve(const std::string& model);
    bool isListening() const;
    // Listeners that failed to start since this peer was made.
    int listenerFailures() const;
    // Starts an ask when due; the outcome arrives through cached(),
    // localNetworkDenied() and the `changed` notification.
    void askIfDue(const std::string& gateway, bool fromPerson, bool remember);
    // The gateway's answer when it is under 90 s old. Never asks.
    std::optional<PeerPath> cached(const std::string& gateway) const;
    bool localNetworkDenied() const;
    // Whether an ask to the gateway is under way.
    bool isAsking(const std::string& gateway) const;

    // The answer line for a route (none: no route) and a model name.
    static std::string reply(const std::optional<InternetRoute>& route, const std::string& model);
    // The first non-empty line as an answer; anything but one JSON object
    // of this app's protocol is none.
    static std::optional<PeerPath> parse(std::string_view data);
    // This Mac's Internet Sharing bridges' IPv4 addresses and masks.
    static std::vector<BridgeAddress> bridgeAddresses();
    // Whether the address lies on a bridge's subnet without being its own.
    static bool onBridgeSubnet(const std::string& address, const std::vector<BridgeAddress>& bridges);
    static std::string dotted(uint32_t address);
    static std::optional<uint32_t> v4(const std::string& text);

    // The command-line probes of the shared peer: listen for a number of
    // seconds (0 to longestServeProbe, checked by the caller) after printing
    // what listens; ask a gateway and print its answer (exit 0) or why none
    // came (exit 1).
    static constexpr double longestServeProbe = 3600;
    static int serveProbe(double seconds, const std::string& model);
    static int askProbe(const std::string& gateway);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace orv
