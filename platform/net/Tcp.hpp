#pragma once
// Plain TCP for peers on the simulated Mac's local network: a listener on
// one port of the local addresses it is given, and a connector. Every
// handler runs on the serial queue the object was made with. The simulated
// network is not the real one: both sides use loopback addresses only
// (127.0.0.0/8), so nothing reaches the machine's real network. An outgoing
// connection waits, refused by Local Network privacy, while the app holds
// no "LocalNetwork" grant.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/Queue.hpp"

namespace platform::net {

class TcpConnection {
public:
    enum class State { Waiting, Ready, Failed, Cancelled };
    struct Status {
        State state = State::Waiting;
        bool localNetworkDenied = false; // why it waits or failed
        std::string error;               // a sentence for Failed
    };
    using StateHandler = std::function<void(const Status&)>;
    // What one receive got: the bytes, whether the stream ended, and an error.
    using ReceiveHandler = std::function<void(std::string data, bool complete, bool failed)>;

    // An outgoing connection to a dotted IPv4 address; nothing happens until start().
    static std::shared_ptr<TcpConnection> to(const std::string& host, uint16_t port,
                                             std::shared_ptr<SerialQueue> queue);

    // Outgoing: connects, reporting its states (Cancelled once, after cancel()).
    // Incoming connections are ready at once; their handler sees Cancelled only.
    void start(StateHandler handler);
    // The far end's dotted IPv4 address; absent for any other endpoint.
    std::optional<std::string> remoteIPv4() const;
    // One read of 1 to `maximum` bytes.
    void receive(size_t maximum, ReceiveHandler handler);
    // Sends the bytes as the connection's last message (its sending side
    // closes after them); `done` runs once they went or sending failed.
    void sendFinal(std::string data, std::function<void()> done);
    // Closes at once; pending receives and sends never report.
    void cancel();

    struct Impl;
    explicit TcpConnection(std::shared_ptr<Impl> impl);
    ~TcpConnection();

private:
    std::shared_ptr<Impl> impl_;
};

class TcpListener {
public:
    enum class State { Ready, Failed };
    using StateHandler = std::function<void(State, const std::string& error)>;
    using AcceptHandler = std::function<void(std::shared_ptr<TcpConnection>)>;

    // A listener on `port` of each address (dotted IPv4 in 127.0.0.0/8);
    // none, with the reason in `error`, for an address it may not take. A
    // fixed port is the simulated Mac's: the listener takes a free port of
    // this machine, recorded in the simulated Mac's folder for connections
    // to `port` to reach; it fails, as a held port does, while another live
    // process of the same simulated Mac holds the record.
    static std::shared_ptr<TcpListener> create(uint16_t port, const std::vector<std::string>& addresses,
                                               std::shared_ptr<SerialQueue> queue, std::string* error = nullptr);
    // Binds and listens: Ready once every address listens, else Failed.
    void start(StateHandler stateHandler, AcceptHandler acceptHandler);
    void cancel();
    // The port it listens on (0 before it is ready).
    uint16_t port() const;

    struct Impl;
    explicit TcpListener(std::shared_ptr<Impl> impl);
    ~TcpListener();

private:
    std::shared_ptr<Impl> impl_;
};

// Whether a dotted IPv4 address lies in 127.0.0.0/8.
bool isLoopbackIPv4(const std::string& address);

namespace testing {
// Test code only: listeners asked for `port` take `to` instead (0: a free
// port), and connections asked for `port` reach the one the last such
// listener took; `clearPortRemaps` puts every port back.
void remapPort(uint16_t port, uint16_t to = 0);
void clearPortRemaps();
} // namespace testing

} // namespace platform::net
