#include "platform/notify/DistributedNotificationCenter.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/LoopResets.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace platform {

// ---- wire ------------------------------------------------------------------

namespace notifywire {

namespace {

// Text that goes into the message as it is: printable ASCII but the quote
// and the backslash.
bool plain(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    return true;
}

// The message as the tree below writes it, for names, objects and values of
// plain text, without building the tree (every posted event sends one);
// none when some text needs escaping.
std::optional<std::string> encodePlain(const Notification& n) {
    const std::string* object = std::get_if<std::string>(&n.object);
    if (!plain(n.name) || (object && !plain(*object))) return std::nullopt;
    std::string text = "{\"info\":{";
    bool first = true;
    for (const auto& [key, value] : n.userInfo) {
        if (!plain(key)) return std::nullopt;
        text += first ? "\"" : ",\"";
        first = false;
        text += key;
        if (auto b = n.boolValue(key)) {
            text += *b ? "\":{\"b\":true}" : "\":{\"b\":false}";
        } else if (auto str = n.stringValue(key)) {
            if (!plain(*str)) return std::nullopt;
            text += "\":{\"s\":\"";
            text += *str;
            text += "\"}";
        } else if (auto i = n.intValue(key)) {
            text += "\":{\"i\":";
            text += std::to_string(*i);
            text += "}";
        } else {
            return std::nullopt;
        }
    }
    text += "},\"name\":\"";
    text += n.name;
    text += object ? "\",\"object\":\"" + *object + "\"}" : std::string("\",\"object\":null}");
    return text;
}

} // namespace

std::optional<std::string> encode(const Notification& n, std::string* error) {
    if (!n.name.empty() && (std::holds_alternative<std::monostate>(n.object) || std::get_if<std::string>(&n.object)))
        if (auto text = encodePlain(n); text && text->size() <= DistributedNotificationCenter::maxMessageBytes)
            return text;
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (n.name.empty()) return fail("A notification needs a name.");
    nlohmann::json msg = nlohmann::json::object();
    msg["name"] = n.name;
    if (auto s = std::get_if<std::string>(&n.object))
        msg["object"] = *s;
    else if (std::holds_alternative<std::monostate>(n.object))
        msg["object"] = nullptr;
    else
        return fail("The object of \"" + n.name + "\" is not a string, so it cannot leave the process.");
    nlohmann::json info = nlohmann::json::object();
    for (const auto& [key, value] : n.userInfo) {
        if (auto b = n.boolValue(key))
            info[key] = {{"b", *b}};
        else if (auto s = n.stringValue(key))
            info[key] = {{"s", *s}};
        else if (auto i = n.intValue(key))
            info[key] = {{"i", *i}};
        else
            return fail("The user info value \"" + key + "\" is not a string, Boolean or integer.");
    }
    msg["info"] = std::move(info);
    std::string text = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > DistributedNotificationCenter::maxMessageBytes)
        return fail("The message \"" + n.name + "\" is " + std::to_string(text.size()) +
                    " bytes, over the limit of " +
                    std::to_string(DistributedNotificationCenter::maxMessageBytes) + ".");
    return text;
}

std::optional<Notification> decode(const std::string& datagram) {
    if (datagram.size() > DistributedNotificationCenter::maxMessageBytes) return std::nullopt;
    auto msg = platform::jsonio::parseBounded(datagram);
    if (!msg.is_object()) return std::nullopt;
    auto name = msg.find("name");
    if (name == msg.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return std::nullopt;
    Notification n;
    n.name = name->get<std::string>();
    if (auto object = msg.find("object"); object != msg.end() && object->is_string())
        n.object = object->get<std::string>();
    auto info = msg.find("info");
    if (info == msg.end() || !info->is_object()) return n;
    // Entries of an unknown shape stay as unreadable values; the rest of the message stands.
    for (const auto& [key, wrapped] : info->items()) {
        n.userInfo[key] = Unreadable{};
        if (!wrapped.is_object() || wrapped.size() != 1) continue;
        auto entry = wrapped.begin();
        const std::string& tag = entry.key();
        const nlohmann::json& v = entry.value();
        if (tag == "b" && v.is_boolean())
            n.userInfo[key] = v.get<bool>();
        else if (tag == "i" && v.is_number_integer())
            n.userInfo[key] = v.get<int64_t>();
        else if (tag == "s" && v.is_string())
            n.userInfo[key] = v.get<std::string>();
    }
    return n;
}

} // namespace notifywire

// ---- socket helpers ----------------------------------------------------------

namespace {

constexpr const char* kEndpointPrefix = "ep-";

bool validSocketName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A folder of sockets, checked once and then always reached through its
// descriptor (/proc/self/fd/<n>/<name>): a folder swapped in under the same
// path after the check changes nothing.
struct SocketFolder {
    std::string path;
    int dirFd = -1;

    SocketFolder(std::string p, int checkedFd) : path(std::move(p)), dirFd(checkedFd) {}
    // An existing folder of this user, not a link; dirFd -1 otherwise.
    explicit SocketFolder(std::string p) : path(std::move(p)) {
        dirFd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (dirFd >= 0 && (::fstat(dirFd, &st) != 0 || st.st_uid != ::getuid())) {
            ::close(dirFd);
            dirFd = -1;
        }
    }
    ~SocketFolder() {
        if (dirFd >= 0) ::close(dirFd);
        if (changes) ::munmap(static_cast<void*>(changes), sizeof(uint64_t));
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

private:
    mutable std::mutex changesMutex;
    mutable bool changesTried = false;
    mutable std::atomic<uint64_t>* changes = nullptr;

public:

    bool address(const std::string& name, sockaddr_un& addr, socklen_t& len) const {
        std::memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        if (dirFd < 0) return false;
        const std::string full = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
        if (full.size() >= sizeof addr.sun_path) return false;
        std::memcpy(addr.sun_path, full.data(), full.size());
        len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + full.size() + 1);
        return true;
    }
    void unlink(const std::string& name) const {
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) changed();
    }
    // Counts the names made or removed here in a small file every process
    // maps: a listing is kept while the count stands, however close together
    // the changes come (the folder's own times may be coarse). Null when the
    // file cannot be kept.
    std::atomic<uint64_t>* changeCount() const {
        std::lock_guard lock(changesMutex);
        if (changesTried || dirFd < 0) return changes;
        changesTried = true;
        const int fd = ::openat(dirFd, ".names-changed", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_size >= off_t(sizeof(uint64_t)) || ::ftruncate(fd, sizeof(uint64_t)) == 0)) {
            void* p = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) changes = static_cast<std::atomic<uint64_t>*>(p);
        }
        ::close(fd);
        return changes;
    }
    // After a name is made or removed.
    void changed() const {
        if (auto* c = changeCount()) c->fetch_add(1, std::memory_order_release);
    }
    std::string file(const std::string& name) const { return fs::join(viaDescriptor(), name); }
    std::string viaDescriptor() const { return "/proc/self/fd/" + std::to_string(dirFd); }
};

int newSocket() {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // A receiver that stopped reading must not hold a poster forever.
    timeval tv{0, 500'000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int buf = 4 * static_cast<int>(DistributedNotificationCenter::maxMessageBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    return fd;
}

// Binds a new socket at `name`; -1 with errno set on failure.
int bindAt(const SocketFolder& folder, const std::string& name) {
    sockaddr_un addr;
    socklen_t len;
    if (!folder.address(name, addr, len)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = newSocket();
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    folder.changed();
    return fd;
}

enum class Probe { Live, Stale, Missing };

// Whether a live socket is bound at `name`.
Probe probe(const SocketFolder& folder, const std::string& name) {
    sockaddr_un addr;
    socklen_t len;
    if (!folder.address(name, addr, len)) return Probe::Missing;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::Missing;
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
    int err = errno;
    ::close(fd);
    if (rc == 0) return Probe::Live;
    return err == ECONNREFUSED ? Probe::Stale : Probe::Missing;
}

// "ep-<pid>-..." names carry their owner's pid; the file is stale only when
// that process is gone (a socket still being bound also refuses briefly).
bool endpointOwnerGone(const std::string& name) {
    int pid = std::atoi(name.c_str() + std::strlen(kEndpointPrefix));
    if (pid <= 0) return true;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The folder (and, for the simulated Mac's own, $ORV_SIMMAC above it) must be
// this user's, private and not a link; checked before anything is changed.
// Answers the checked folder's descriptor, or -1 with a sentence.
int privateFolder(const std::string& path, std::string& error) {
    if (path == DistributedNotificationCenter::defaultFolder() && !fs::makePrivateDir(fs::simmacRoot(), &error))
        return -1;
    return fs::openPrivateDir(path, &error);
}

// Set once by the window server of a running app; read for every notice.
std::mutex beforeDeliveryMu;
std::shared_ptr<const std::function<void()>>& beforeDeliverySlot() {
    static auto* slot = new std::shared_ptr<const std::function<void()>>();
    return *slot;
}
std::shared_ptr<const std::function<void()>> beforeDelivery() {
    std::lock_guard lock(beforeDeliveryMu);
    return beforeDeliverySlot();
}
} // namespace

// ---- state -----------------------------------------------------------------

struct DistributedNotificationCenter::State {
    std::string folderPath;
    std::unique_ptr<SocketFolder> folder;
    std::string openError;
    std::string address;
    int endpointFd = -1;
    int wakeFd = -1;
    ending::OwnedThread reader;
    std::atomic<bool> stopping{false};

    NotificationCenter observers;

    mutable std::mutex mutex; // guards the fields below
    int appFd = -1;
    std::string appName;
    std::vector<int> retired; // released descriptors the reader closes
    CredentialCheck check;
    Stats stats;
    std::deque<std::pair<Notification, size_t>> inbox; // received (with its size), waiting for the main thread
    bool drainQueued = false;
    uint64_t drainResets = 0;
    bool readerPaused = false;
    size_t inboxBytes = 0;
    static constexpr size_t kPerTurn = 16;
    static constexpr size_t kInboxCap = 1024;
    static constexpr size_t kInboxByteCap = 16 * 1024 * 1024;
    bool inboxFull() const { return inbox.size() >= kInboxCap || inboxBytes >= kInboxByteCap; }

    // Broadcasts handed off by posters that must not wait, sent in order by
    // one thread of their own.
    std::mutex outMutex; // guards the fields below
    std::condition_variable outCv;
    std::condition_variable sentCv; // the outbox went empty
    std::deque<std::pair<std::string, std::string>> outbox; // the notice's name, its bytes
    ending::OwnedThread sender;
    bool senderStopping = false;
    bool sending = false; // a notice taken from the outbox is being sent
    std::atomic<bool> patientPosts{false};
    // Endpoints that failed to take a notice: never sent to again (and named once).
    std::set<std::string> deadEnds;

    // The folder's names as last listed, and the folder's change time and
    // count of changes then.
    std::mutex namesMutex; // guards the fields below
    std::vector<std::string> names;
    timespec namesChanged{};
    uint64_t namesCount = 0;
    bool namesKept = false;

    // The folder's names, listed again only when its change time or its
    // count of changes moved. Without the count, a folder changed within two
    // seconds of the listing is listed every time: a file system keeping
    // coarse times may not move it for a second change.
    std::vector<std::string> endpointNames() {
        struct stat st {};
        timespec now{};
        if (::fstat(folder->dirFd, &st) != 0 || ::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            return fs::listNames(folder->viaDescriptor());
        // Read before the listing: a change counted after it is seen next time.
        const auto* counter = folder->changeCount();
        const uint64_t count = counter ? counter->load(std::memory_order_acquire) : 0;
        std::lock_guard lock(namesMutex);
        if (namesKept && count == namesCount && st.st_mtim.tv_sec == namesChanged.tv_sec &&
            st.st_mtim.tv_nsec == namesChanged.tv_nsec)
            return names;
        names = fs::listNames(folder->viaDescriptor());
        namesChanged = st.st_mtim;
        namesCount = count;
        namesKept = counter || now.tv_sec > st.st_mtim.tv_sec + 2;
        return names;
    }

    // Sends `bytes` to every endpoint of the folder but the dead ones; the
    // number that took it.
    // `patient`: a receiver whose queue is full is waited for (bounded).
    int deliver(const std::string& noteName, const std::string& bytes, bool patient) {
        int delivered = 0;
        std::vector<std::string> failed;
        for (const auto& name : endpointNames()) {
            if (name.rfind(kEndpointPrefix, 0) != 0 || !validSocketName(name)) continue;
            {
                std::lock_guard lock(outMutex);
                if (deadEnds.count(name)) continue;
            }
            // Our own endpoint is read by our own reader: waiting on it
            // while our main thread does not drain would only stall us.
            const bool own = name == address;
            int err = own ? sendTo(name, bytes, false) : patient ? sendToWaiting(name, bytes) : sendTo(name, bytes);
            if (own && (err == EAGAIN || err == EWOULDBLOCK)) continue;
            if (err == 0) {
                ++delivered;
            } else if (err == ECONNREFUSED) {
                if (endpointOwnerGone(name)) folder->unlink(name);
            } else if (err != ENOENT) {
                std::lock_guard lock(outMutex);
                if (deadEnds.insert(name).second) failed.push_back(name + " (" + std::strerror(err) + ")");
            }
        }
        if (!failed.empty()) {
            std::string list;
            for (const auto& f : failed) list += (list.empty() ? "" : ", ") + f;
            host::systemLog("simmac notify: \"" + noteName + "\" not handed to " + list +
                            "; nothing more is sent there");
        }
        return delivered;
    }

    void sendLoop() {
        std::unique_lock lock(outMutex);
        for (;;) {
            outCv.wait(lock, [&] { return senderStopping || !outbox.empty(); });
            if (outbox.empty()) return; // stopping, everything sent
            auto next = std::move(outbox.front());
            outbox.pop_front();
            sending = true;
            lock.unlock();
            (void)deliver(next.first, next.second, true);
            lock.lock();
            sending = false;
            if (outbox.empty()) sentCv.notify_all();
        }
    }

    void handOff(std::string noteName, std::string bytes) {
        {
            std::lock_guard lock(outMutex);
            outbox.emplace_back(std::move(noteName), std::move(bytes));
            if (!sender.joinable() && !sender.start("notify.send", [this] { sendLoop(); }, [this] {
                    {
                        std::lock_guard stop(outMutex);
                        senderStopping = true;
                    }
                    outCv.notify_one();
                })) {
                // The process is past its end: nothing sends any more.
                outbox.clear();
                sentCv.notify_all();
                return;
            }
        }
        outCv.notify_one();
    }

    // Sends what was handed off, then ends the sending thread.
    void finishSending() {
        {
            std::lock_guard lock(outMutex);
            if (!sender.joinable()) return;
            senderStopping = true;
        }
        outCv.notify_one();
        sender.join();
        std::lock_guard lock(outMutex);
        senderStopping = false;
    }

    void drop(const std::string& why) {
        {
            std::lock_guard lock(mutex);
            ++stats.dropped;
        }
        host::systemLog("simmac notify: dropped a message: " + why);
    }

    void receiveOne(int fd, std::vector<char>& buf) {
        sockaddr_un from;
        std::memset(&from, 0, sizeof from);
        iovec iov{buf.data(), buf.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n < 0) return;

        std::optional<ucred> cred;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred u;
                std::memcpy(&u, CMSG_DATA(c), sizeof u);
                cred = u;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // Nobody sends descriptors here; close any that arrive.
                size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                    ::close(passed);
                }
            }
        }
        if (!cred) return drop("no sender credentials");
        PeerCredentials peer{cred->pid, cred->uid, cred->gid};
        CredentialCheck checkNow;
        {
            std::lock_guard lock(mutex);
            checkNow = check;
        }
        bool allowed = checkNow ? checkNow(peer) : peer.uid == ::getuid();
        if (!allowed)
            return drop("sender uid " + std::to_string(peer.uid) + " (pid " +
                        std::to_string(peer.pid) + ") is not this user");
        if (static_cast<size_t>(n) > maxMessageBytes || (msg.msg_flags & MSG_TRUNC))
            return drop("from pid " + std::to_string(peer.pid) + ": over " +
                        std::to_string(maxMessageBytes) + " bytes");
        auto note = notifywire::decode(std::string(buf.data(), static_cast<size_t>(n)));
        if (!note) return drop("from pid " + std::to_string(peer.pid) + ": not a readable message");

        // The sender's bound name is where a reply goes; only endpoints of
        // this folder can be answered.
        if (msg.msg_namelen > offsetof(sockaddr_un, sun_path)) {
            std::string path(from.sun_path, ::strnlen(from.sun_path, msg.msg_namelen -
                                                                          offsetof(sockaddr_un, sun_path)));
            std::string name = fs::baseName(path);
            if (name.rfind(kEndpointPrefix, 0) == 0 && validSocketName(name)) note->sender = name;
        }
        note->senderPid = peer.pid;
        if (auto work = beforeDelivery()) (*work)();
        bool post = false;
        {
            std::lock_guard lock(mutex);
            ++stats.received;
            inbox.emplace_back(std::move(*note), static_cast<size_t>(n));
            inboxBytes += static_cast<size_t>(n);
            // One drain at a time; one dropped by a main-loop reset is queued again.
            const uint64_t resets = mainLoopResets();
            if (!drainQueued || drainResets != resets) {
                drainQueued = true;
                drainResets = resets;
                post = true;
            }
        }
        if (post) MainLoop::post([weak = selfRef] { drainOn(weak); });
    }

    // Main thread: delivers at most kPerTurn messages, then lets the loop's
    // timers and other work run before the rest, so a flood of requests
    // never holds the main thread.
    static void drainOn(const std::weak_ptr<State>& weak) {
        auto self = weak.lock(); // keeps the observers alive while they run
        if (!self) return;
        std::vector<Notification> batch;
        bool more = false, resume = false;
        {
            std::lock_guard lock(self->mutex);
            while (!self->inbox.empty() && batch.size() < kPerTurn) {
                self->inboxBytes -= std::min(self->inboxBytes, self->inbox.front().second);
                batch.push_back(std::move(self->inbox.front().first));
                self->inbox.pop_front();
            }
            more = !self->inbox.empty();
            self->drainQueued = more;
            resume = self->readerPaused && !self->inboxFull();
        }
        if (resume) self->wake();
        for (const auto& n : batch) self->observers.post(n);
        if (more) MainLoop::postAfter(0, [weak] { drainOn(weak); });
    }

    void readLoop() {
        sigset_t all; // process signals belong to the main thread
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::vector<char> buf(maxMessageBytes + 1);
        while (!stopping) {
            int appNow;
            bool full;
            {
                std::lock_guard lock(mutex);
                appNow = appFd;
                for (int fd : retired) ::close(fd);
                retired.clear();
                // A full inbox leaves the rest in the kernel's queue (senders
                // then wait or fail) until the main thread has caught up.
                full = readerPaused = inboxFull();
            }
            pollfd fds[3] = {{wakeFd, POLLIN, 0}, {endpointFd, POLLIN, 0}, {appNow, POLLIN, 0}};
            int count = full ? 1 : appNow >= 0 ? 3 : 2;
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                ssize_t r = ::read(wakeFd, &v, sizeof v);
                (void)r;
                continue; // the set of sockets may have changed
            }
            for (int i = 1; i < count; ++i)
                if (fds[i].revents & POLLIN) receiveOne(fds[i].fd, buf);
        }
    }

    void wake() {
        uint64_t one = 1;
        ssize_t r = ::write(wakeFd, &one, sizeof one);
        (void)r;
    }

    // Sends one datagram from this endpoint; returns 0 or errno. `wait`
    // false: a receiver whose queue is full is not waited for (EAGAIN).
    int sendTo(const std::string& name, const std::string& bytes, bool wait = true) {
        sockaddr_un addr;
        socklen_t len;
        if (!folder->address(name, addr, len)) return ENAMETOOLONG;
        ssize_t n = ::sendto(endpointFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT),
                             reinterpret_cast<sockaddr*>(&addr), len);
        return n < 0 ? errno : 0;
    }

    // A receiver whose queue is full is waited for while it lives, as a
    // keyboard's events wait for a busy app, up to kReceiverWait; then it is
    // given up on.
    static constexpr double kReceiverWait = 10;
    int sendToWaiting(const std::string& name, const std::string& bytes) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReceiverWait);
        for (;;) {
            int err = sendTo(name, bytes); // waits up to the socket's send timeout
            if ((err != EAGAIN && err != EWOULDBLOCK) || std::chrono::steady_clock::now() >= until ||
                endpointOwnerGone(name))
                return err;
        }
    }

    // Whether an endpoint of `pid` was given up on.
    bool gaveUpOn(int pid) {
        const std::string prefix = std::string(kEndpointPrefix) + std::to_string(pid) + "-";
        std::lock_guard lock(outMutex);
        for (const auto& name : deadEnds)
            if (name.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Returns once everything handed off so far has been sent.
    void waitUntilSent() {
        std::unique_lock lock(outMutex);
        sentCv.wait(lock, [&] { return outbox.empty() && !sending; });
    }

    std::weak_ptr<State> selfRef;
};

// ---- centre ----------------------------------------------------------------

std::string DistributedNotificationCenter::defaultFolder() {
    return fs::join(fs::simmacRoot(), "notify");
}

namespace {
std::atomic<bool> defaultMade{false};
std::atomic<bool> defaultClosed{false}; // reopened on the default folder at its next use
} // namespace

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    // Destroyed at exit so its socket file goes with the process.
    static DistributedNotificationCenter center;
    // Its threads end with the process's others; the socket file goes as
    // the center is destroyed.
    static const bool stopsAtEnd = [] {
        ending::atStop([] {
            auto& s = *center.state_;
            if (s.folder) s.finishSending();
            if (s.reader.joinable()) {
                s.stopping = true;
                s.wake();
                s.reader.join();
            }
        });
        return true;
    }();
    (void)stopsAtEnd;
    defaultMade = true;
    if (defaultClosed.exchange(false)) center.open(defaultFolder());
    return center;
}

void DistributedNotificationCenter::reopenDefaultForTests() {
    if (!defaultMade || defaultClosed) return;
    auto& center = defaultCenter();
    if (center.folder() == defaultFolder()) return;
    center.close();
    defaultClosed = true;
}

DistributedNotificationCenter::DistributedNotificationCenter(std::string folderPath) { open(std::move(folderPath)); }

void DistributedNotificationCenter::open(std::string folderPath) {
    state_ = std::make_shared<State>();
    auto& s = *state_;
    s.selfRef = state_;
    s.folderPath = std::move(folderPath);
    const int dirFd = privateFolder(s.folderPath, s.openError);
    if (dirFd < 0) return;
    s.folder = std::make_unique<SocketFolder>(s.folderPath, dirFd);

    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 16 && s.endpointFd < 0; ++attempt) {
        std::string name = std::string(kEndpointPrefix) + std::to_string(::getpid()) + "-" +
                           std::to_string(++serial);
        int fd = bindAt(*s.folder, name);
        if (fd >= 0) {
            s.endpointFd = fd;
            s.address = name;
        } else if (errno != EADDRINUSE) {
            s.openError = "Could not open a notification endpoint in " + s.folderPath + ": " +
                          std::strerror(errno) + ".";
            return;
        } else if (probe(*s.folder, name) == Probe::Stale) {
            s.folder->unlink(name); // left by an earlier process with our pid
        }
    }
    if (s.endpointFd < 0) {
        s.openError = "Could not open a notification endpoint in " + s.folderPath + ".";
        return;
    }
    s.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wakeFd < 0) {
        s.openError = "Could not start the notification reader.";
        ::close(s.endpointFd);
        s.folder->unlink(s.address);
        s.endpointFd = -1;
        return;
    }
    auto* st = state_.get();
    const bool reading = s.reader.start("notify.read", [st] { st->readLoop(); }, [st] {
        st->stopping = true;
        st->wake();
    });
    if (!reading) {
        s.openError = "Could not start the notification reader.";
        ::close(s.wakeFd);
        s.wakeFd = -1;
        ::close(s.endpointFd);
        s.folder->unlink(s.address);
        s.endpointFd = -1;
    }
}

DistributedNotificationCenter::~DistributedNotificationCenter() { close(); }

void DistributedNotificationCenter::close() {
    auto& s = *state_;
    if (s.folder) s.finishSending();
    if (s.reader.joinable()) {
        s.stopping = true;
        s.wake();
        s.reader.join();
    }
    releaseAppSocket();
    for (int fd : s.retired) ::close(fd);
    s.retired.clear();
    if (s.endpointFd >= 0) {
        ::close(s.endpointFd);
        s.folder->unlink(s.address);
        s.endpointFd = -1;
    }
    if (s.wakeFd >= 0) ::close(s.wakeFd);
    s.wakeFd = -1;
}

bool DistributedNotificationCenter::isOpen() const { return state_->endpointFd >= 0; }
const std::string& DistributedNotificationCenter::openError() const { return state_->openError; }
const std::string& DistributedNotificationCenter::folder() const { return state_->folderPath; }
const std::string& DistributedNotificationCenter::address() const { return state_->address; }

ObserverToken DistributedNotificationCenter::addObserver(const std::string& name,
                                                         std::optional<std::string> object,
                                                         NotificationHandler handler) {
    NotificationObject filter = std::monostate{};
    if (object) filter = *object;
    return state_->observers.addObserver(name, std::move(filter), Delivery::MainQueue,
                                         std::move(handler));
}

void DistributedNotificationCenter::removeObserver(ObserverToken token) {
    state_->observers.removeObserver(token);
}

size_t DistributedNotificationCenter::observerCount() const { return state_->observers.observerCount(); }

PostResult DistributedNotificationCenter::post(const Notification& notification) {
    auto& s = *state_;
    if (!isOpen()) return PostResult::failure(s.openError);
    std::string why;
    auto bytes = notifywire::encode(notification, &why);
    if (!bytes) return PostResult::failure(why);
    return PostResult::success(s.deliver(notification.name, *bytes, s.patientPosts.load()));
}

namespace {
Notification notice(const std::string& name, std::optional<std::string> object, UserInfo userInfo) {
    Notification n;
    n.name = name;
    if (object) n.object = std::move(*object);
    n.userInfo = std::move(userInfo);
    return n;
}
} // namespace

PostResult DistributedNotificationCenter::postInBackground(const std::string& name, std::optional<std::string> object,
                                                           UserInfo userInfo) {
    auto& s = *state_;
    if (!isOpen()) return PostResult::failure(s.openError);
    std::string why;
    auto bytes = notifywire::encode(notice(name, std::move(object), std::move(userInfo)), &why);
    if (!bytes) return PostResult::failure(why);
    s.handOff(name, std::move(*bytes));
    return PostResult::success(0);
}

PostResult DistributedNotificationCenter::post(const std::string& name, std::optional<std::string> object,
                                               UserInfo userInfo) {
    return post(notice(name, std::move(object), std::move(userInfo)));
}

PostResult DistributedNotificationCenter::postReply(const Notification& request, const std::string& name,
                                                    std::optional<std::string> object, UserInfo userInfo) {
    auto& s = *state_;
    if (!isOpen()) return PostResult::failure(s.openError);
    if (request.sender.empty() || !validSocketName(request.sender))
        return PostResult::failure("The request \"" + request.name +
                                   "\" did not come from another endpoint, so there is no one to reply to.");
    std::string why;
    auto bytes = notifywire::encode(notice(name, std::move(object), std::move(userInfo)), &why);
    if (!bytes) return PostResult::failure(why);
    // An asker that does not read its replies is not waited for: the reply is dropped.
    int err = s.sendTo(request.sender, *bytes, false);
    if (err == EAGAIN || err == EWOULDBLOCK)
        return PostResult::failure("The process that asked is not reading its replies, so this one was dropped.");
    if (err != 0)
        return PostResult::failure(err == ECONNREFUSED || err == ENOENT
                                       ? "The process that asked is gone."
                                       : std::string("The reply could not be sent: ") + std::strerror(err) + ".");
    return PostResult::success(1);
}

void DistributedNotificationCenter::setPostsWaitForBusyReceivers(bool on) { state_->patientPosts = on; }

void DistributedNotificationCenter::waitUntilSent() {
    if (isOpen()) state_->waitUntilSent();
}

bool DistributedNotificationCenter::gaveUpOn(int pid) const { return state_->gaveUpOn(pid); }

bool DistributedNotificationCenter::claimAppSocket(const std::string& bundleId) {
    auto& s = *state_;
    if (!isOpen()) return false;
    std::string name = appSocketName(bundleId);
    if (bundleId.empty() || !validSocketName(name) || name.rfind(kEndpointPrefix, 0) == 0) return false;
    {
        std::lock_guard lock(s.mutex);
        if (s.appFd >= 0) return s.appName == name;
    }
    // Claims are serialised so a stale file is never removed under a new holder.
    fs::FileLock claimLock(s.folder->file(".app-claim"));
    int fd = bindAt(*s.folder, name);
    if (fd < 0 && errno == EADDRINUSE) {
        if (probe(*s.folder, name) != Probe::Stale) return false;
        s.folder->unlink(name);
        fd = bindAt(*s.folder, name);
    }
    if (fd < 0) return false;
    {
        std::lock_guard lock(s.mutex);
        s.appFd = fd;
        s.appName = name;
    }
    s.wake();
    return true;
}

void DistributedNotificationCenter::releaseAppSocket() {
    auto& s = *state_;
    int fd;
    std::string name;
    {
        std::lock_guard lock(s.mutex);
        fd = s.appFd;
        name = s.appName;
        s.appFd = -1;
        s.appName.clear();
    }
    if (fd < 0) return;
    s.folder->unlink(name);
    if (s.reader.joinable() && !s.stopping) {
        // The reader may be polling it: it closes the descriptor itself once
        // it has moved on, so the number cannot be reused under it.
        {
            std::lock_guard lock(s.mutex);
            s.retired.push_back(fd);
        }
        s.wake();
    } else {
        ::close(fd);
    }
}

bool DistributedNotificationCenter::holdsAppSocket() const {
    std::lock_guard lock(state_->mutex);
    return state_->appFd >= 0;
}

bool DistributedNotificationCenter::isAppRunning(const std::string& bundleId, const std::string& folderPath) {
    std::string name = appSocketName(bundleId);
    if (bundleId.empty() || !validSocketName(name)) return false;
    SocketFolder folder(folderPath);
    if (folder.dirFd < 0) return false;
    switch (probe(folder, name)) {
    case Probe::Live:
        return true;
    case Probe::Missing:
        return false;
    case Probe::Stale: {
        fs::FileLock claimLock(folder.file(".app-claim"));
        if (probe(folder, name) == Probe::Stale) folder.unlink(name);
        return false;
    }
    }
    return false;
}

void DistributedNotificationCenter::setBeforeDelivery(std::function<void()> work) {
    std::lock_guard lock(beforeDeliveryMu);
    beforeDeliverySlot() = work ? std::make_shared<const std::function<void()>>(std::move(work)) : nullptr;
}

void DistributedNotificationCenter::setCredentialCheck(CredentialCheck check) {
    std::lock_guard lock(state_->mutex);
    state_->check = std::move(check);
}

DistributedNotificationCenter::Stats DistributedNotificationCenter::stats() const {
    std::lock_guard lock(state_->mutex);
    return state_->stats;
}

std::optional<uint64_t> observeNamed(const std::string& name, std::function<void()> observer) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (!observer || !center.isOpen()) return std::nullopt;
    const ObserverToken token =
        center.addObserver(name, [observer = std::move(observer)](const Notification&) { observer(); });
    if (!token) return std::nullopt;
    return token.id();
}

void stopObservingNamed(uint64_t id) { DistributedNotificationCenter::defaultCenter().removeObserver(ObserverToken(id)); }

} // namespace platform
