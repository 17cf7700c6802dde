#include "Orvelline/account/ZentrovaLoopbackReturn.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/intl/Unicode.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {
namespace {

std::mutex& currentLock() {
    static auto* m = new std::mutex();
    return *m;
}
std::shared_ptr<ZentrovaLoopbackReturn>& currentListener() {
    static auto* c = new std::shared_ptr<ZentrovaLoopbackReturn>();
    return *c;
}

// Wakes the poll thread when the set of sockets changed or the listener went
// away; outlives both sides.
struct Wake {
    int fds[2] = {-1, -1};
    Wake() {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    }
    ~Wake() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void ring() const {
        if (fds[1] < 0) return;
        const char b = 1;
        (void)!::write(fds[1], &b, 1);
    }
    void drain() const {
        char buf[64];
        while (fds[0] >= 0 && ::read(fds[0], buf, sizeof buf) > 0) {
        }
    }
};

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8Repaired(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= in.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        if (ok && len == 2) ok = c >= 0xC2;
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 410: return "Gone";
    default: return "OK";
    }
}

} // namespace

struct ZentrovaLoopbackReturn::Impl {
    std::string state, appName;
    double lifetime = 600;
    OnCode onCode;
    Answer answer;
    platform::SerialQueue queue{"zentrova.loopback-return"};

    mutable std::mutex doneLock;
    bool done = false;

    // The queue only.
    struct Connection {
        int fd = -1;
        std::string buffer;
    };
    int listenFd = -1;
    std::map<uint64_t, Connection> connections;
    std::optional<uint64_t> held;
    std::string host;
    bool reported = false;
    uint64_t nextId = 1;
    bool pollerStarted = false;
    std::shared_ptr<Wake> wake = std::make_shared<Wake>();

    void closeConnection(uint64_t id) {
        const auto it = connections.find(id);
        if (it == connections.end()) return;
        ::close(it->second.fd);
        connections.erase(it);
        if (held == id) held.reset();
        wake->ring();
    }

    void closeSockets() {
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
        for (auto it = connections.begin(); it != connections.end();) {
            if (held == it->first) {
                ++it;
                continue;
            }
            ::close(it->second.fd);
            it = connections.erase(it);
        }
        wake->ring();
    }

    // The fixed headers, the page, then the connection ends.
    void send(uint64_t id, int status, const std::string& body) {
        const auto it = connections.find(id);
        if (it == connections.end()) return;
        const std::string message = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                                    "\r\n"
                                    "Content-Type: text/html; charset=utf-8\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) +
                                    "\r\n"
                                    "Cache-Control: no-store\r\n"
                                    "Referrer-Policy: no-referrer\r\n"
                                    "X-Content-Type-Options: nosniff\r\n"
                                    "Content-Security-Policy: default-src 'none'; "
                                    "style-src 'unsafe-inline'; "
                                    "script-src 'unsafe-inline'\r\n"
                                    "Connection: close\r\n\r\n" +
                                    body;
        const int fd = it->second.fd;
        size_t sent = 0;
        int waits = 0;
        while (sent < message.size()) {
            const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits++ < 20) {
                pollfd p{fd, POLLOUT, 0};
                (void)::poll(&p, 1, 100);
                continue;
            }
            break;
        }
        // Unread request bytes would turn the close into a reset that can
        // swallow the page.
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        ::shutdown(fd, SHUT_WR);
        closeConnection(id);
    }
};

std::shared_ptr<ZentrovaLoopbackReturn> ZentrovaLoopbackReturn::make(std::string state, std::string appName,
                                                                     double lifetime, OnCode onCode, Answer answer) {
    std::shared_ptr<ZentrovaLoopbackReturn> l(new ZentrovaLoopbackReturn());
    l->impl_ = std::make_shared<Impl>();
    l->impl_->state = std::move(state);
    l->impl_->appName = std::move(appName);
    l->impl_->lifetime = lifetime;
    l->impl_->onCode = std::move(onCode);
    l->impl_->answer = std::move(answer);
    return l;
}

ZentrovaLoopbackReturn::~ZentrovaLoopbackReturn() {
    // Nobody keeps the listener: its sockets go, the poll thread leaves.
    if (impl_->listenFd >= 0) ::close(impl_->listenFd);
    for (auto& [id, c] : impl_->connections) ::close(c.fd);
    impl_->wake->ring();
}

bool ZentrovaLoopbackReturn::markDone() {
    std::lock_guard lk(impl_->doneLock);
    const bool was = impl_->done;
    impl_->done = true;
    return !was;
}

bool ZentrovaLoopbackReturn::isCurrent() const {
    std::shared_ptr<ZentrovaLoopbackReturn> cur;
    {
        std::lock_guard lk(currentLock());
        cur = currentListener();
    }
    if (cur.get() != this) return false;
    std::lock_guard lk(impl_->doneLock);
    return !impl_->done;
}

bool ZentrovaLoopbackReturn::anyWaiting() {
    std::shared_ptr<ZentrovaLoopbackReturn> cur;
    {
        std::lock_guard lk(currentLock());
        cur = currentListener();
    }
    return cur && cur->isCurrent();
}

void ZentrovaLoopbackReturn::close() {
    {
        std::lock_guard lk(currentLock());
        if (currentListener().get() == this) currentListener().reset();
    }
    std::weak_ptr<ZentrovaLoopbackReturn> weak = weak_from_this();
    impl_->queue.async([weak] {
        if (auto self = weak.lock()) self->impl_->closeSockets();
    });
}

void ZentrovaLoopbackReturn::finish(std::optional<std::string> token, std::optional<std::string> error) {
    if (!markDone()) return;
    close();
    if (impl_->answer) impl_->answer(std::move(token), std::move(error));
}

void ZentrovaLoopbackReturn::abandon() {
    (void)markDone();
    close();
}

void ZentrovaLoopbackReturn::retireCurrent() {
    std::shared_ptr<ZentrovaLoopbackReturn> cur;
    {
        std::lock_guard lk(currentLock());
        cur = std::move(currentListener());
        currentListener().reset();
    }
    if (cur) cur->finish(std::nullopt, std::nullopt);
}

void ZentrovaLoopbackReturn::start(Ready ready) {
    std::shared_ptr<ZentrovaLoopbackReturn> previous;
    {
        std::lock_guard lk(currentLock());
        previous = currentListener();
        currentListener() = shared_from_this();
    }
    if (previous && previous.get() != this && previous->markDone()) {
        previous->impl_->queue.async([weak = std::weak_ptr(previous)] {
            if (auto p = weak.lock()) p->impl_->closeSockets();
        });
        if (previous->impl_->answer) previous->impl_->answer(std::nullopt, std::nullopt);
    }

    std::weak_ptr<ZentrovaLoopbackReturn> weak = weak_from_this();
    impl_->queue.async([weak, ready = std::move(ready)] {
        auto self = weak.lock();
        const auto report = [&](std::optional<std::string> address) {
            if (self) self->impl_->reported = true;
            if (ready) ready(std::move(address));
        };
        if (!self) return report(std::nullopt);
        Impl& im = *self->impl_;
        {
            std::lock_guard lk(im.doneLock);
            if (im.done) return report(std::nullopt);
        }
        // 127.0.0.1 only, a port the system picks.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, int(maxConnections)) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ntohs(addr.sin_port) == 0) {
            if (fd >= 0) ::close(fd);
            return report(std::nullopt);
        }
        im.listenFd = fd;
        im.host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
        im.queue.asyncAfter(im.lifetime, [weak] {
            if (auto s = weak.lock(); s && s->markDone()) {
                s->impl_->closeSockets();
                {
                    std::lock_guard lk(currentLock());
                    if (currentListener() == s) currentListener().reset();
                }
                if (s->impl_->answer) s->impl_->answer(std::nullopt, std::nullopt);
            }
        });
        self->startPolling();
        report("http://" + im.host + path);
    });
}

// A helper thread waits in poll() and hands ready sockets to the queue; it
// holds the listener only while the queue works, and leaves once nothing is
// left to read or the listener is gone.
void ZentrovaLoopbackReturn::startPolling() {
    if (impl_->pollerStarted) return;
    impl_->pollerStarted = true;
    std::weak_ptr<ZentrovaLoopbackReturn> weak = weak_from_this();
    std::shared_ptr<Wake> wake = impl_->wake;
    // Ends, and is joined, as the process ends.
    (void)platform::ending::startThread("loopback return", [weak, wake] {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<std::optional<uint64_t>> ids; // nothing: the listening socket
            {
                auto self = weak.lock();
                if (!self) return;
                bool alive = false;
                self->impl_->queue.sync([&] {
                    const Impl& im = *self->impl_;
                    if (im.listenFd >= 0) {
                        fds.push_back({im.listenFd, POLLIN, 0});
                        ids.emplace_back(std::nullopt);
                    }
                    for (const auto& [id, c] : im.connections) {
                        if (im.held == id) continue;
                        fds.push_back({c.fd, POLLIN, 0});
                        ids.emplace_back(id);
                    }
                    alive = !fds.empty();
                });
                if (!alive) return;
            }
            fds.push_back({wake->fds[0], POLLIN, 0});
            fds.push_back({platform::ending::stoppingFd(), POLLIN, 0});
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR) return;
            if (platform::ending::stopping()) return;
            wake->drain();
            auto self = weak.lock();
            if (!self) return;
            self->impl_->queue.sync([&] {
                for (size_t i = 0; i < ids.size(); ++i) {
                    if (!fds[i].revents) continue;
                    if (!ids[i])
                        self->serve();
                    else
                        self->read(*ids[i]);
                }
            });
        }
    });
}

void ZentrovaLoopbackReturn::serve() {
    Impl& im = *impl_;
    for (;;) {
        if (im.listenFd < 0) return;
        const int fd = ::accept4(im.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (im.connections.size() >= maxConnections) {
            ::close(fd);
            continue;
        }
        const uint64_t id = im.nextId++;
        im.connections[id] = {fd, {}};
        // A silent or slow browser connection does not stay; the held one waits
        // for its page.
        std::weak_ptr<ZentrovaLoopbackReturn> weak = weak_from_this();
        im.queue.asyncAfter(connectionSeconds, [weak, id] {
            if (auto self = weak.lock(); self && self->impl_->held != id) self->impl_->closeConnection(id);
        });
    }
}

void ZentrovaLoopbackReturn::read(uint64_t id) {
    Impl& im = *impl_;
    const auto it = im.connections.find(id);
    if (it == im.connections.end()) return;
    auto& buffer = it->second.buffer;
    char chunk[maxHeadBytes];
    for (;;) {
        const ssize_t n = ::recv(it->second.fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return im.closeConnection(id); // an error, or the peer stopped before the blank line
        buffer.append(chunk, size_t(n));
        if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
            const std::string head = utf8Repaired(buffer.substr(0, end));
            buffer.clear();
            return act(id, head);
        }
        if (buffer.size() > maxHeadBytes) return im.closeConnection(id);
    }
}

void ZentrovaLoopbackReturn::act(uint64_t id, const std::string& head) {
    Impl& im = *impl_;
    const Request request = verdict(head, im.state, im.host);
    switch (request.kind) {
    case Request::Kind::code: {
        if (!markDone()) return im.send(id, 410, page(Page::notThisWindow, im.appName));
        im.held = id;
        close();
        // The reply keeps the listener, and so the held connection, until
        // the browser has its page.
        auto once = std::make_shared<std::atomic<bool>>(false);
        Reply reply = [self = shared_from_this(), id, once](bool signedIn) {
            if (once->exchange(true)) return;
            self->impl_->queue.async([self, id, signedIn] {
                self->impl_->send(id, signedIn ? 200 : 400,
                                  page(signedIn ? Page::signedIn : Page::failed, self->impl_->appName));
            });
        };
        if (im.onCode) im.onCode(request.text, std::move(reply));
        return;
    }
    case Request::Kind::hubError: {
        // Only the request that ends the listener becomes the held one: a
        // later error must not take the place of a return still waiting for
        // its page.
        if (!markDone()) return im.send(id, 400, page(Page::failed, im.appName));
        im.held = id;
        close();
        im.send(id, 400, page(Page::failed, im.appName));
        if (im.answer) im.answer(std::nullopt, request.text);
        return;
    }
    case Request::Kind::wrongState: return im.send(id, 400, page(Page::notThisWindow, im.appName));
    case Request::Kind::other: return im.send(id, 404, "");
    }
}

ZentrovaLoopbackReturn::Request ZentrovaLoopbackReturn::verdict(const std::string& head,
                                                                const std::string& expectedState,
                                                                const std::string& expectedHost) {
    using K = Request::Kind;
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const auto next = head.find("\r\n", at);
        lines.push_back(head.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 2;
    }
    std::vector<std::string> pieces;
    for (size_t at = 0; at <= lines[0].size();) {
        const auto space = lines[0].find(' ', at);
        const auto piece = lines[0].substr(at, space == std::string::npos ? std::string::npos : space - at);
        if (!piece.empty()) pieces.push_back(piece);
        if (space == std::string::npos) break;
        at = space + 1;
    }
    if (pieces.size() != 3 || pieces[0] != "GET" || pieces[2].rfind("HTTP/1.", 0) != 0) return {K::other, {}};

    std::string target;
    for (char c : pieces[1]) target += c == '+' ? std::string("%20") : std::string(1, c);
    const auto url = platform::net::Url::parse("http://127.0.0.1" + target);
    if (!url || url->lowerHost() != "127.0.0.1" || !url->port.empty()) return {K::other, {}};
    const auto decodedPath = percentDecoded(url->path);
    if (!decodedPath || *decodedPath != path) return {K::other, {}};

    std::optional<std::string> host;
    for (size_t i = 1; i < lines.size() && !host; ++i)
        if (platform::intl::asciiLower(lines[i]).rfind("host:", 0) == 0)
            host = platform::intl::asciiLower(trimmed(lines[i].substr(5)));
    if (!host || *host != platform::intl::asciiLower(expectedHost)) return {K::other, {}};

    const auto items = platform::net::queryItems(url->query);
    const auto first = [&](const char* name) -> const platform::net::QueryItem* {
        for (const auto& item : items)
            if (item.name == name) return &item;
        return nullptr;
    };
    const auto* state = first("state");
    if (!state || !state->value || *state->value != expectedState) return {K::wrongState, {}};
    if (const auto* code = first("code"); code && code->value && !code->value->empty()) return {K::code, *code->value};
    if (const auto* described = first("error_description"); described && described->value) {
        if (described->value->empty()) return {K::other, {}};
        return {K::hubError, *described->value};
    }
    if (const auto* error = first("error"); error && error->value && !error->value->empty())
        return {K::hubError, *error->value};
    return {K::other, {}};
}

std::string ZentrovaLoopbackReturn::escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ZentrovaLoopbackReturn::page(Page kind, const std::string& appName) {
    const std::string name = escape(appName);
    std::string title, paragraph, icon, tone;
    switch (kind) {
    case Page::signedIn:
        title = "You\u2019re signed in to " + name;
        paragraph = "You can close this tab and go back to " + name + ".";
        icon = "M14 23.5l6 6 11-13";
        tone = "ok";
        break;
    case Page::failed:
        title = "Sign-in didn\u2019t finish";
        paragraph = "Go back to " + name + " and choose Continue with Zentrova again.";
        icon = "M16 16l13 13M29 16L16 29";
        tone = "warn";
        break;
    case Page::notThisWindow:
        title = "This link isn\u2019t for this sign-in";
        paragraph = "Go back to " + name + " and start the sign-in there.";
        icon = "M22.5 14v10M22.5 30v.5";
        tone = "warn";
        break;
    }
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
           "charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, "
           "initial-scale=1\">\n"
           "<meta name=\"color-scheme\" content=\"light dark\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<title>" +
           title +
           "</title>\n<style>\n"
           ":root{--bg:#F6F4EF;--card:#FFFFFF;--ink:#1D1B18;--muted:#5C5750;--"
           "mark:#2F6F62;--line:#E4E0D8}\n"
           ".warn{--mark:#8A5A1F}\n"
           "@media (prefers-color-scheme: "
           "dark){:root{--bg:#141413;--card:#1E1E1C;--ink:#F2EFE8;--muted:#"
           "B3ADA3;"
           "--mark:#7CC4B2;--line:#2E2D2A}.warn{--mark:#E0B072}}\n"
           "*,*::before,*::after{box-sizing:border-box}\n"
           "body{margin:0;min-height:100vh;display:grid;place-items:center;"
           "padding:24px;background:var(--bg);"
           "color:var(--ink);font:16px/1.5 "
           "-apple-system,BlinkMacSystemFont,\"Helvetica Neue\",sans-serif}\n"
           "main{background:var(--card);border:1px solid "
           "var(--line);border-radius:18px;padding:40px 44px 32px;"
           "max-width:440px;text-align:center}\n"
           "svg{display:block;width:46px;height:46px;margin:0 auto 18px}\n"
           "svg circle{fill:var(--mark)}\n"
           "svg "
           "path{fill:none;stroke:var(--card);stroke-width:3.2;stroke-linecap:"
           "round;stroke-linejoin:round}\n"
           "h1{font:600 22px/1.3 ui-serif,\"New York\",Georgia,serif;margin:0 0 "
           "8px;text-wrap:balance}\n"
           "p{margin:0;color:var(--muted);text-wrap:balance}\n"
           "footer{margin-top:26px;font-size:11px;letter-spacing:.16em;text-"
           "transform:uppercase;color:var(--muted)}\n"
           "</style>\n</head>\n<body class=\"" +
           tone +
           "\">\n<main>\n"
           "<svg viewBox=\"0 0 45 45\" aria-hidden=\"true\"><circle cx=\"22.5\" "
           "cy=\"22.5\" r=\"22.5\"/><path d=\"" +
           icon + "\"/></svg>\n<h1>" + title + "</h1>\n<p>" + paragraph +
           "</p>\n<footer>Zentrova account</footer>\n</main>\n"
           "<script>history.replaceState(null, \"\", "
           "\"/zentrova-auth\");</script>\n</body>\n</html>\n";
}

} // namespace orv
