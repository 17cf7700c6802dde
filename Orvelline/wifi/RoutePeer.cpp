#include "Orvelline/wifi/RoutePeer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/net/Tcp.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"

namespace orv {
namespace {

constexpr double kAnswerLife = 90;     // seconds a cached answer counts
constexpr double kAutoSpacing = 30;    // between automatic asks to one gateway
constexpr double kAskGiveUp = 2;       // a silent peer
constexpr double kAnswerHold = 3;      // the answering side's connection at most
constexpr double kListenerRetry = 60;  // after a listener failed
constexpr size_t kMaxLine = 1024;      // bytes an ask reads at most
constexpr size_t kMaxText = 64;        // characters kept of a peer's texts

// The next code point of valid UTF-8 at `at` (nlohmann has validated it).
char32_t nextCodePoint(const std::string& s, size_t& at) {
    const auto byte = [&](size_t k) { return char32_t(static_cast<unsigned char>(s[k])); };
    const char32_t lead = byte(at);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > s.size()) length = s.size() - at;
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(at + k) & 0x3F);
    at += length;
    return cp;
}

bool unsafeCodePoint(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

// A peer's text as it may be shown and logged: no control characters, line
// breaks or direction overrides, at most 64 characters.
std::string cleanPeerText(const std::string& s) {
    std::string out;
    size_t kept = 0;
    for (size_t at = 0; at < s.size() && kept < kMaxText;) {
        const size_t from = at;
        if (unsafeCodePoint(nextCodePoint(s, at))) continue;
        out.append(s, from, at - from);
        ++kept;
    }
    return out;
}

std::string wifiWord(const std::optional<bool>& wifi) {
    if (!wifi) return "unknown";
    return *wifi ? "true" : "false";
}

} // namespace

struct RoutePeer::State : std::enable_shared_from_this<RoutePeer::State> {
    struct Answer {
        PeerPath path;
        double at = 0;
    };

    std::shared_ptr<platform::SerialQueue> q = std::make_shared<platform::SerialQueue>("orvelline.routepeer");
    mutable std::mutex lock; // never held across the network, the log or a notification
    std::shared_ptr<platform::net::TcpListener> listener;
    bool listening = false;
    bool failing = false; // a failure was logged and no listener has started since
    int failures = 0;
    uint64_t attempt = 0; // each start's number: only the last start's failure retries
    std::string model;
    std::map<std::string, Answer> answers;
    std::map<std::string, double> lastAsk;
    std::set<std::string> inFlight;
    bool denied = false;

    void start();
    // Starts again a minute after start number `failed` failed, unless another start came since.
    void retryAfter(uint64_t failed);
    // A held port fails every retry: the first failure and the recovery are logged, once each.
    void listenerFailed(const std::string& what);
    void listenerReady();
    void answer(const std::shared_ptr<platform::net::TcpConnection>& connection);
    void ask(const std::string& gateway);
    void finish(const std::string& gateway, const std::optional<PeerPath>& path, bool wasDenied);
};

RoutePeer& RoutePeer::shared() {
    static RoutePeer* peer = new RoutePeer; // lives as long as the process
    return *peer;
}

RoutePeer::RoutePeer() : state_(std::make_shared<State>()) {}

RoutePeer::~RoutePeer() {
    std::shared_ptr<platform::net::TcpListener> listener;
    {
        std::lock_guard lock(state_->lock);
        listener = std::move(state_->listener);
        state_->listening = false;
    }
    if (listener) listener->cancel();
}

void RoutePeer::serve(const std::string& model) {
    {
        std::lock_guard lock(state_->lock);
        state_->model = model;
        if (state_->listener) return;
    }
    state_->start();
}

void RoutePeer::State::start() {
    // Loopback and the simulated Mac's bridge addresses this machine can
    // hold: never every interface, never the real network.
    std::vector<std::string> addresses{"127.0.0.1"};
    for (const auto& b : bridgeAddresses())
        if (platform::net::isLoopbackIPv4(b.addr) && std::find(addresses.begin(), addresses.end(), b.addr) == addresses.end())
            addresses.push_back(b.addr);
    std::string error;
    std::shared_ptr<platform::net::TcpListener> created;
    uint64_t mine = 0;
    {
        // Made and stored under the lock, so two starts never make two listeners.
        std::lock_guard guard(lock);
        if (listener) return;
        mine = ++attempt;
        created = platform::net::TcpListener::create(port, addresses, q, &error);
        listener = created;
    }
    std::weak_ptr<State> weak = shared_from_this();
    if (!created) {
        // The retry is set before the failure counts, so whoever sees the count sees the retry.
        retryAfter(mine);
        listenerFailed("listener did not start: " + error);
        return;
    }
    std::weak_ptr<platform::net::TcpListener> weakListener = created;
    created->start(
        [weak, weakListener, mine](platform::net::TcpListener::State state, const std::string& why) {
            auto self = weak.lock();
            auto failed = weakListener.lock();
            if (!self || !failed) return;
            if (state == platform::net::TcpListener::State::Ready) {
                bool ours = false;
                {
                    std::lock_guard guard(self->lock);
                    ours = self->listener == failed;
                    if (ours) self->listening = true;
                }
                if (ours) self->listenerReady();
                return;
            }
            failed->cancel();
            bool ours = false;
            {
                std::lock_guard guard(self->lock);
                // A late failure of an older listener leaves a good one alone.
                ours = self->listener == failed;
                if (ours) {
                    self->listener.reset();
                    self->listening = false;
                }
            }
            // Released and set before the failure counts, so whoever sees the count
            // can start again and sees the retry.
            if (ours) self->retryAfter(mine);
            self->listenerFailed("listener failed: " + why);
        },
        [weak](std::shared_ptr<platform::net::TcpConnection> connection) {
            if (auto self = weak.lock()) self->answer(connection);
            else connection->cancel();
        });
}

void RoutePeer::State::retryAfter(uint64_t failed) {
    // A start in between (a new serve) has its own retry, so this one steps aside:
    // one chain of retries, never two. A peer gone meanwhile is not started again.
    q->asyncAfter(kListenerRetry, [weak = weak_from_this(), failed] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->lock);
            if (self->attempt != failed) return;
        }
        self->start();
    });
}

void RoutePeer::State::listenerFailed(const std::string& what) {
    {
        std::lock_guard guard(lock);
        ++failures;
        if (failing) return;
        failing = true;
    }
    EventLog::record("wifi.peer", what + "; retrying every 60 s");
}

void RoutePeer::State::listenerReady() {
    {
        std::lock_guard guard(lock);
        if (!failing) return;
        failing = false;
    }
    EventLog::record("wifi.peer", "listener started after failing");
}

void RoutePeer::State::answer(const std::shared_ptr<platform::net::TcpConnection>& connection) {
    const auto remote = connection->remoteIPv4();
    if (!remote || !onBridgeSubnet(*remote, bridgeAddresses())) {
        connection->cancel(); // not a byte to anyone off the bridges
        return;
    }
    std::string name;
    {
        std::lock_guard guard(lock);
        name = model;
    }
    std::optional<std::string> wifiBSD;
    if (const auto wifi = platform::wifi::defaultInterface(); wifi && !wifi->name.empty()) wifiBSD = wifi->name;
    const std::string line = reply(InternetRoute::read(wifiBSD), name);
    connection->start([](const platform::net::TcpConnection::Status&) {});
    connection->sendFinal(line, [connection] { connection->cancel(); });
    q->asyncAfter(kAnswerHold, [connection] { connection->cancel(); });
}

bool RoutePeer::isListening() const {
    std::lock_guard lock(state_->lock);
    return state_->listening;
}

int RoutePeer::listenerFailures() const {
    std::lock_guard lock(state_->lock);
    return state_->failures;
}

bool RoutePeer::localNetworkDenied() const {
    std::lock_guard lock(state_->lock);
    return state_->denied;
}

bool RoutePeer::isAsking(const std::string& gateway) const {
    std::lock_guard lock(state_->lock);
    return state_->inFlight.count(gateway) > 0;
}

std::optional<PeerPath> RoutePeer::cached(const std::string& gateway) const {
    std::lock_guard lock(state_->lock);
    const auto it = state_->answers.find(gateway);
    if (it == state_->answers.end() || platform::Clock::wall() - it->second.at >= kAnswerLife) return std::nullopt;
    return it->second.path;
}

void RoutePeer::askIfDue(const std::string& gateway, bool fromPerson, bool remember) {
    if (gateway.empty()) return;
    auto& defaults = platform::Defaults::standard();
    if (!fromPerson && defaults.getBool(askedKey) != true) return;
    if (fromPerson && remember) (void)defaults.set(askedKey, platform::Value(true));
    {
        std::lock_guard lock(state_->lock);
        if (state_->inFlight.count(gateway)) return;
        const double now = platform::Clock::wall();
        if (!fromPerson)
            if (auto it = state_->lastAsk.find(gateway); it != state_->lastAsk.end() && now - it->second < kAutoSpacing)
                return;
        state_->inFlight.insert(gateway);
        state_->lastAsk[gateway] = now;
    }
    state_->ask(gateway);
}

// g++ 12 takes the strings of the empty answers passed to `end` as read
// uninitialized when those temporaries are destroyed; an empty optional never
// destroys a payload.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void RoutePeer::State::ask(const std::string& gateway) {
    struct Ask {
        std::shared_ptr<platform::net::TcpConnection> connection;
        std::string buffer;
        bool finished = false; // on the queue only
    };
    auto a = std::make_shared<Ask>();
    a->connection = platform::net::TcpConnection::to(gateway, port, q);
    std::weak_ptr<State> weak = shared_from_this();
    // The first of reader, state handler and timer to finish wins.
    auto end = [weak, gateway, a](const std::optional<PeerPath>& path, bool wasDenied) {
        if (a->finished) return;
        a->finished = true;
        a->connection->cancel();
        if (auto self = weak.lock()) self->finish(gateway, path, wasDenied);
    };
    auto read = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakRead = read;
    *read = [a, end, weakRead] {
        a->connection->receive(kMaxLine - a->buffer.size(), [a, end, weakRead](std::string data, bool complete, bool failed) {
            if (a->finished) return;
            a->buffer += data;
            if (!complete && !failed && a->buffer.size() < kMaxLine && a->buffer.find('\n') == std::string::npos) {
                if (auto again = weakRead.lock()) (*again)();
                return;
            }
            end(parse(a->buffer), false);
        });
    };
    using CState = platform::net::TcpConnection::State;
    a->connection->start([end, read](const platform::net::TcpConnection::Status& status) {
        switch (status.state) {
        case CState::Waiting:
            if (status.localNetworkDenied) end(std::nullopt, true);
            break;
        case CState::Ready: (*read)(); break;
        case CState::Failed:
        case CState::Cancelled: end(std::nullopt, status.localNetworkDenied); break;
        }
    });
    q->asyncAfter(kAskGiveUp, [end] { end(std::nullopt, false); });
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void RoutePeer::State::finish(const std::string& gateway, const std::optional<PeerPath>& path, bool wasDenied) {
    bool isChange = false;
    {
        std::lock_guard guard(lock);
        const auto stored = answers.find(gateway);
        const bool differs = path && (stored == answers.end() || stored->second.path != *path);
        isChange = differs || denied != wasDenied;
        denied = wasDenied;
        if (path) answers[gateway] = {*path, platform::Clock::wall()};
    }
    if (isChange) {
        if (path) EventLog::record("wifi.peer", gateway + " says wifi=" + wifiWord(path->wifi) + " link=" + path->link);
        else if (wasDenied) EventLog::record("wifi.peer", "Local Network refused");
        else EventLog::record("wifi.peer", "no answer from " + gateway);
        platform::NotificationCenter::defaultCenter().postAsync(platform::Notification{changed, {}, {}});
    }
    // The ask counts as under way until its outcome is told.
    std::lock_guard guard(lock);
    inFlight.erase(gateway);
}

std::string RoutePeer::reply(const std::optional<InternetRoute>& route, const std::string& model) {
    nlohmann::json j = nlohmann::json::object();
    j["app"] = "Orvelline";
    j["v"] = 1;
    j["model"] = model;
    const auto wifi = route ? route->wifiInPath() : std::nullopt;
    j["wifi"] = wifi ? nlohmann::json(*wifi) : nlohmann::json(nullptr);
    j["link"] = route ? InternetRoute::label(*route, false) : "";
    try {
        return j.dump() + "\n"; // compact, keys sorted
    } catch (const nlohmann::json::exception&) {
        return "\n"; // a text that is not UTF-8: the asker reads no answer
    }
}

std::optional<PeerPath> RoutePeer::parse(std::string_view data) {
    std::string_view line = data;
    for (size_t at = 0; at < data.size();) {
        const size_t end = std::min(data.find('\n', at), data.size());
        if (end > at) {
            line = data.substr(at, end - at);
            break;
        }
        at = end + 1;
    }
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto app = j.find("app");
    const auto v = j.find("v");
    const auto link = j.find("link");
    if (app == j.end() || !app->is_string() || app->get<std::string>() != "Orvelline") return std::nullopt;
    if (v == j.end() || !v->is_number() || v->get<double>() != 1) return std::nullopt;
    if (link == j.end() || !link->is_string()) return std::nullopt;
    PeerPath path;
    if (const auto w = j.find("wifi"); w != j.end() && w->is_boolean()) path.wifi = w->get<bool>();
    path.link = cleanPeerText(link->get<std::string>());
    if (const auto m = j.find("model"); m != j.end() && m->is_string()) path.model = cleanPeerText(m->get<std::string>());
    return path;
}

std::vector<RoutePeer::BridgeAddress> RoutePeer::bridgeAddresses() {
    std::vector<BridgeAddress> out;
    const auto list = platform::network::addressList();
    if (!list) return out;
    for (const auto& entry : *list)
        if (entry.name.rfind("bridge", 0) == 0 && entry.family == "inet" && !entry.netmask.empty())
            out.push_back({entry.address, entry.netmask});
    return out;
}

bool RoutePeer::onBridgeSubnet(const std::string& address, const std::vector<BridgeAddress>& bridges) {
    const auto peer = v4(address);
    if (!peer) return false;
    for (const auto& b : bridges) {
        const auto own = v4(b.addr), mask = v4(b.mask);
        if (own && mask && *mask != 0 && *peer != *own && (*peer & *mask) == (*own & *mask)) return true;
    }
    return false;
}

int RoutePeer::serveProbe(double seconds, const std::string& model) {
    const double span = std::clamp(seconds, 0.0, longestServeProbe);
    auto& peer = shared();
    peer.serve(model);
    platform::MainLoop::runFor(1);
    std::string bridges;
    for (const auto& b : bridgeAddresses()) bridges += (bridges.empty() ? "\"" : ", \"") + b.addr + "/" + b.mask + "\"";
    std::printf("listening=%s on %u; bridges [%s]\n", peer.isListening() ? "true" : "false", unsigned(port),
                bridges.c_str());
    std::fflush(stdout);
    platform::MainLoop::runFor(span);
    return 0;
}

int RoutePeer::askProbe(const std::string& gateway) {
    auto& peer = shared();
    peer.askIfDue(gateway, true, false);
    platform::MainLoop::runFor(3);
    if (const auto answer = peer.cached(gateway)) {
        // An unknown Wi-Fi state prints as JSON's null.
        const char* wifi = !answer->wifi ? "null" : *answer->wifi ? "true" : "false";
        std::printf("answer: wifi=%s link=%s model=%s\n", wifi, answer->link.c_str(), answer->model.c_str());
        return 0;
    }
    std::printf("no answer (denied: %s)\n", peer.localNetworkDenied() ? "true" : "false");
    return 1;
}

std::string RoutePeer::dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

std::optional<uint32_t> RoutePeer::v4(const std::string& text) {
    uint32_t out = 0;
    int parts = 0;
    size_t at = 0;
    while (parts < 4) {
        size_t digits = 0;
        uint32_t part = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            part = part * 10 + uint32_t(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || part > 255) return std::nullopt;
        out = (out << 8) | part;
        if (++parts < 4) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != text.size()) return std::nullopt;
    return out;
}

} // namespace orv
