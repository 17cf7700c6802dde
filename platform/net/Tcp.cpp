#include "platform/net/Tcp.hpp"

#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <asio.hpp>

#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace platform::net {
namespace {

// One I/O thread for every socket of the process; sockets are touched only
// there, and handlers are handed to the owners' queues.
// Whether the I/O thread still runs; the end waits for it.
struct IoRunning {
    std::mutex m;
    std::condition_variable cv;
    bool on = true;
};

IoRunning& ioRunning() {
    static auto* r = new IoRunning(); // never destroyed: the thread reads it as it ends
    return *r;
}

asio::io_context& io() {
    static asio::io_context* context = [] {
        auto* c = new asio::io_context(1);
        const auto ended = [] {
            auto& running = ioRunning();
            std::lock_guard lk(running.m);
            running.on = false;
            running.cv.notify_all();
        };
        if (!ending::startThread("socket I/O", [c, ended] {
                {
                    auto guard = asio::make_work_guard(*c);
                    c->run();
                }
                ended();
            }))
            ended();
        // As the process ends the handler under way finishes and no other
        // starts; sockets still open are left to the exit.
        ending::atStop([c] {
            c->stop();
            auto& running = ioRunning();
            std::unique_lock lk(running.m);
            running.cv.wait(lk, [&] { return !running.on; });
        });
        return c;
    }();
    return *context;
}

std::mutex& remapLock() {
    static std::mutex m;
    return m;
}
// A remapped port: what its listeners bind (0: a free port) and what its
// connections reach (the port the last such listener took).
struct Remap {
    uint16_t listen = 0;
    uint16_t connect = 0;
};
std::map<uint16_t, Remap>& remaps() {
    static auto* r = new std::map<uint16_t, Remap>(); // never destroyed: any thread may ask at exit
    return *r;
}

std::optional<Remap> remapOf(uint16_t port) {
    std::lock_guard lock(remapLock());
    auto it = remaps().find(port);
    return it == remaps().end() ? std::nullopt : std::optional<Remap>(it->second);
}

void tookPort(uint16_t asked, uint16_t taken) {
    std::lock_guard lock(remapLock());
    if (auto it = remaps().find(asked); it != remaps().end()) it->second.connect = taken;
}

// A fixed port belongs to the simulated Mac, not to the Linux machine: its
// listener takes a free port and records it, with its process, in the
// simulated Mac's folder, so two simulated Macs (or two users) never hold
// one port and a connection to the fixed port reaches this Mac's listener.
struct HeldPort {
    uint16_t port = 0;
    pid_t pid = 0;
};

std::string portFact(uint16_t fixed) { return "tcpPort." + std::to_string(fixed); }

std::optional<HeldPort> heldPort(uint16_t fixed) {
    const auto text = simstate::machineText(portFact(fixed));
    unsigned port = 0;
    long pid = 0;
    if (!text || std::sscanf(text->c_str(), "%u %ld", &port, &pid) != 2 || port == 0 || port > 65535 || pid <= 0)
        return std::nullopt;
    return HeldPort{uint16_t(port), pid_t(pid)};
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

uint16_t connectPortFor(uint16_t port) {
    if (const auto remap = remapOf(port)) return remap->connect;
    if (port == 0) return port;
    const auto held = heldPort(port);
    return held ? held->port : port;
}

} // namespace

bool isLoopbackIPv4(const std::string& address) {
    in_addr a{};
    return ::inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// ---- connections ----

struct TcpConnection::Impl : std::enable_shared_from_this<TcpConnection::Impl> {
    asio::ip::tcp::socket socket{io()};
    std::shared_ptr<SerialQueue> queue;
    std::string host;
    uint16_t port = 0;
    bool outgoing = false;
    std::optional<std::string> remote;
    // Guarded by `m`: handlers stop reporting once cancelled.
    std::mutex m;
    bool cancelled = false;
    StateHandler stateHandler;

    bool isCancelled() {
        std::lock_guard lock(m);
        return cancelled;
    }
    void report(Status status) {
        StateHandler h;
        {
            std::lock_guard lock(m);
            if (cancelled && status.state != State::Cancelled) return;
            h = stateHandler;
        }
        if (h) queue->async([h, status] { h(status); });
    }
};

TcpConnection::TcpConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpConnection::~TcpConnection() = default;

std::shared_ptr<TcpConnection> TcpConnection::to(const std::string& host, uint16_t port,
                                                 std::shared_ptr<SerialQueue> queue) {
    auto impl = std::make_shared<Impl>();
    impl->queue = std::move(queue);
    impl->host = host;
    impl->port = port;
    impl->outgoing = true;
    return std::make_shared<TcpConnection>(impl);
}

void TcpConnection::start(StateHandler handler) {
    {
        std::lock_guard lock(impl_->m);
        impl_->stateHandler = std::move(handler);
    }
    if (!impl_->outgoing) return;
    auto impl = impl_;
    asio::post(io(), [impl] {
        if (impl->isCancelled()) return;
        if (!isLoopbackIPv4(impl->host)) {
            // The simulated network's other hosts are not on this machine.
            impl->report({State::Failed, false, "no route to " + impl->host + " on this network"});
            return;
        }
        if (!privacy::isAllowedAndSeen(privacy::Service::LocalNetwork)) {
            impl->report({State::Waiting, true, ""});
            return;
        }
        asio::error_code ec;
        const auto address = asio::ip::make_address_v4(impl->host, ec);
        const asio::ip::tcp::endpoint to(address, connectPortFor(impl->port));
        impl->socket.async_connect(to, [impl](const asio::error_code& error) {
            if (error) impl->report({State::Failed, false, error.message()});
            else impl->report({State::Ready, false, ""});
        });
    });
}

std::optional<std::string> TcpConnection::remoteIPv4() const { return impl_->remote; }

void TcpConnection::receive(size_t maximum, ReceiveHandler handler) {
    auto impl = impl_;
    const size_t size = std::max<size_t>(1, maximum);
    asio::post(io(), [impl, size, handler = std::move(handler)]() mutable {
        if (impl->isCancelled()) return;
        auto buffer = std::make_shared<std::string>(size, '\0');
        impl->socket.async_read_some(
            asio::buffer(*buffer), [impl, buffer, handler = std::move(handler)](const asio::error_code& error, size_t n) {
                if (impl->isCancelled()) return;
                buffer->resize(n);
                const bool ended = error == asio::error::eof;
                const bool failed = error && !ended;
                impl->queue->async([handler, buffer, ended, failed] { handler(*buffer, ended, failed); });
            });
    });
}

void TcpConnection::sendFinal(std::string data, std::function<void()> done) {
    auto impl = impl_;
    asio::post(io(), [impl, data = std::make_shared<std::string>(std::move(data)), done = std::move(done)] {
        if (impl->isCancelled()) return;
        asio::async_write(impl->socket, asio::buffer(*data), [impl, data, done](const asio::error_code&, size_t) {
            asio::error_code ignored;
            impl->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
            if (done && !impl->isCancelled()) impl->queue->async(done);
        });
    });
}

void TcpConnection::cancel() {
    auto impl = impl_;
    StateHandler handler;
    {
        std::lock_guard lock(impl->m);
        if (impl->cancelled) return;
        impl->cancelled = true;
        handler = std::move(impl->stateHandler); // its captures go with this last report
        impl->stateHandler = nullptr;
    }
    asio::post(io(), [impl] {
        asio::error_code ignored;
        impl->socket.close(ignored);
    });
    if (handler) impl->queue->async([handler] { handler({State::Cancelled, false, ""}); });
}

// ---- listeners ----

struct TcpListener::Impl : std::enable_shared_from_this<TcpListener::Impl> {
    std::shared_ptr<SerialQueue> queue;
    uint16_t askedPort = 0;
    std::vector<asio::ip::address_v4> addresses;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors; // io thread only
    std::mutex m;
    bool cancelled = false;
    uint16_t port = 0;
    bool recorded = false; // io thread only: the simulated Mac's record of the fixed port is ours

    bool isCancelled() {
        std::lock_guard lock(m);
        return cancelled;
    }

    void acceptOn(asio::ip::tcp::acceptor& acceptor, AcceptHandler handler, StateHandler state) {
        auto self = shared_from_this();
        acceptor.async_accept([self, &acceptor, handler, state](const asio::error_code& error,
                                                                asio::ip::tcp::socket socket) {
            if (self->isCancelled()) return;
            if (error) {
                // The listener is broken; its owner decides what follows.
                self->queue->async([state, why = error.message()] { state(State::Failed, why); });
                return;
            }
            {
                auto impl = std::make_shared<TcpConnection::Impl>();
                impl->queue = self->queue;
                asio::error_code ec;
                const auto remote = socket.remote_endpoint(ec);
                if (!ec && remote.address().is_v4()) impl->remote = remote.address().to_v4().to_string();
                impl->socket = std::move(socket);
                auto connection = std::make_shared<TcpConnection>(impl);
                self->queue->async([handler, connection] { handler(connection); });
            }
            self->acceptOn(acceptor, handler, state);
        });
    }
};

TcpListener::TcpListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpListener::~TcpListener() = default;

std::shared_ptr<TcpListener> TcpListener::create(uint16_t port, const std::vector<std::string>& addresses,
                                                 std::shared_ptr<SerialQueue> queue, std::string* error) {
    auto impl = std::make_shared<Impl>();
    impl->queue = std::move(queue);
    impl->askedPort = port;
    for (const auto& text : addresses) {
        if (!isLoopbackIPv4(text)) {
            if (error) *error = "cannot listen on " + text + ": not a loopback address";
            return nullptr;
        }
        impl->addresses.push_back(asio::ip::make_address_v4(text));
    }
    if (impl->addresses.empty()) {
        if (error) *error = "no address to listen on";
        return nullptr;
    }
    return std::make_shared<TcpListener>(impl);
}

void TcpListener::start(StateHandler stateHandler, AcceptHandler acceptHandler) {
    auto impl = impl_;
    asio::post(io(), [impl, stateHandler = std::move(stateHandler), acceptHandler = std::move(acceptHandler)] {
        if (impl->isCancelled()) return;
        const auto remap = remapOf(impl->askedPort);
        const bool fixed = !remap && impl->askedPort != 0;
        uint16_t port = remap ? remap->listen : 0;
        if (fixed) {
            if (const auto held = heldPort(impl->askedPort); held && held->pid != ::getpid() && processRuns(held->pid)) {
                const std::string why = impl->addresses.front().to_string() + ":" + std::to_string(impl->askedPort) +
                                        ": Address already in use";
                impl->queue->async([stateHandler, why] { stateHandler(State::Failed, why); });
                return;
            }
        }
        asio::error_code ec;
        for (const auto& address : impl->addresses) {
            auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io());
            const asio::ip::tcp::endpoint at(address, port);
            acceptor->open(at.protocol(), ec);
            if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
            if (!ec) acceptor->bind(at, ec);
            if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
            if (ec) {
                const std::string why = address.to_string() + ":" + std::to_string(port) + ": " + ec.message();
                for (auto& a : impl->acceptors) a->close(ec);
                impl->acceptors.clear();
                impl->queue->async([stateHandler, why] { stateHandler(State::Failed, why); });
                return;
            }
            if (port == 0) port = acceptor->local_endpoint(ec).port();
            impl->acceptors.push_back(std::move(acceptor));
        }
        {
            std::lock_guard lock(impl->m);
            impl->port = port;
        }
        tookPort(impl->askedPort, port);
        if (fixed && !simstate::setMachineText(portFact(impl->askedPort),
                                               std::to_string(port) + " " + std::to_string(::getpid()))) {
            for (auto& a : impl->acceptors) a->close(ec);
            impl->acceptors.clear();
            const std::string why = "could not record port " + std::to_string(impl->askedPort) + " on this Mac";
            impl->queue->async([stateHandler, why] { stateHandler(State::Failed, why); });
            return;
        }
        impl->recorded = fixed;
        for (auto& a : impl->acceptors) impl->acceptOn(*a, acceptHandler, stateHandler);
        impl->queue->async([stateHandler] { stateHandler(State::Ready, ""); });
    });
}

void TcpListener::cancel() {
    auto impl = impl_;
    {
        std::lock_guard lock(impl->m);
        if (impl->cancelled) return;
        impl->cancelled = true;
    }
    asio::post(io(), [impl] {
        asio::error_code ignored;
        for (auto& a : impl->acceptors) a->close(ignored);
        if (!impl->recorded) return;
        impl->recorded = false;
        const auto held = heldPort(impl->askedPort);
        if (held && held->pid == ::getpid() && held->port == impl->port)
            (void)simstate::removeMachineFact(portFact(impl->askedPort));
    });
}

uint16_t TcpListener::port() const {
    std::lock_guard lock(impl_->m);
    return impl_->port;
}

namespace testing {

void remapPort(uint16_t port, uint16_t to) {
    std::lock_guard lock(remapLock());
    remaps()[port] = {to, to};
}

void clearPortRemaps() {
    std::lock_guard lock(remapLock());
    remaps().clear();
}

} // namespace testing

} // namespace platform::net
