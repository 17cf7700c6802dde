#include "platform/notify/NotificationCenter.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "platform/runloop/MainLoop.hpp"

namespace platform {

// ---- Notification ----------------------------------------------------------

std::string Notification::objectString() const {
    if (auto s = std::get_if<std::string>(&object)) return *s;
    return {};
}

bool Notification::hasInfo(const std::string& key) const { return userInfo.count(key) != 0; }

std::optional<std::string> Notification::stringValue(const std::string& key) const {
    if (auto v = value<std::string>(key)) return *v;
    if (auto v = value<const char*>(key); v && *v) return std::string(*v);
    return std::nullopt;
}

std::optional<bool> Notification::boolValue(const std::string& key) const {
    if (auto v = value<bool>(key)) return *v;
    return std::nullopt;
}

namespace {
template <class T>
bool takeInteger(const std::any& a, std::optional<int64_t>& out) {
    if (auto v = std::any_cast<T>(&a)) out = static_cast<int64_t>(*v);
    return out.has_value();
}
template <class... Ts>
std::optional<int64_t> anyInteger(const std::any& a) {
    std::optional<int64_t> out;
    (takeInteger<Ts>(a, out) || ...);
    return out;
}
} // namespace

std::optional<int64_t> Notification::intValue(const std::string& key) const {
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return std::nullopt;
    return anyInteger<int64_t, int, long, long long, unsigned, unsigned long, unsigned long long,
                      short, unsigned short, int8_t, uint8_t>(it->second);
}

// ---- NotificationCenter ----------------------------------------------------

namespace {
struct Entry {
    std::string name;
    NotificationObject object;
    Delivery delivery;
    NotificationHandler handler;
    std::atomic<bool> alive{true};

    bool matches(const Notification& n) const {
        if (!name.empty() && name != n.name) return false;
        if (std::holds_alternative<std::monostate>(object)) return true;
        return object == n.object;
    }
};
} // namespace

struct NotificationCenter::State {
    mutable std::mutex mutex;
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<Entry>> entries; // registration order
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

namespace {

// The system's own notices reach the centres from the facilities that
// notice them: defaults writes and the clock.
void bridgeSystemNotices() {
    Defaults::addChangeObserver([](Defaults* store) {
        Notification n;
        n.name = notices::userDefaultsDidChange;
        if (store) n.object = static_cast<const void*>(store);
        NotificationCenter::defaultCenter().post(n);
    });
    Clock::setNoticeHandler([](const char* what) {
        const std::string w = what;
        Notification n;
        if (w == "system clock changed") {
            n.name = notices::systemClockDidChange;
            NotificationCenter::defaultCenter().post(n);
        } else if (w == "did wake") {
            n.name = notices::didWake;
            NotificationCenter::workspace().post(n);
        } else if (w == "screens did wake") {
            n.name = notices::screensDidWake;
            NotificationCenter::workspace().post(n);
        }
    });
}

} // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // outlives static teardown
    static const bool bridged = (bridgeSystemNotices(), true);
    (void)bridged;
    return *center;
}

NotificationCenter& NotificationCenter::workspace() {
    static NotificationCenter* center = new NotificationCenter();
    (void)defaultCenter(); // the bridge serves both centres
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, NotificationObject object,
                                              Delivery delivery, NotificationHandler handler) {
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = std::move(object);
    entry->delivery = delivery;
    entry->handler = std::move(handler);
    std::lock_guard lock(state_->mutex);
    uint64_t id = state_->nextId++;
    state_->entries.emplace(id, std::move(entry));
    return ObserverToken(id);
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->entries.find(token.id());
        if (it == state_->entries.end()) return;
        removed = std::move(it->second);
        state_->entries.erase(it);
    }
    removed->alive = false;
}

namespace {
void deliver(NotificationCenter::State& state, const Notification& notification);
}

void NotificationCenter::post(const Notification& notification) { deliver(*state_, notification); }

namespace {
void deliver(NotificationCenter::State& state, const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(state.mutex);
        for (auto& [id, entry] : state.entries)
            if (entry->matches(notification)) targets.push_back(entry);
    }
    for (auto& entry : targets) {
        if (!entry->alive) continue;
        if (entry->delivery == Delivery::PostingThread || MainLoop::isMainThread()) {
            entry->handler(notification);
            continue;
        }
        // Off the main thread: hand the call to the main queue and wait for it.
        // A block dropped unrun breaks the promise, which also ends the wait.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        MainLoop::post([entry, notification, done] {
            if (entry->alive) entry->handler(notification);
            done->set_value();
        });
        done.reset();
        finished.wait();
    }
}
} // namespace

void NotificationCenter::post(const std::string& name, NotificationObject object, UserInfo userInfo) {
    Notification n;
    n.name = name;
    n.object = std::move(object);
    n.userInfo = std::move(userInfo);
    post(n);
}

void NotificationCenter::postAsync(Notification notification) {
    MainLoop::post([state = state_, n = std::move(notification)] { deliver(*state, n); });
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(state_->mutex);
    size_t count = 0;
    for (auto& [id, entry] : state_->entries)
        if (entry->name == name) ++count;
    return count;
}

void NotificationCenter::removeAllForTests() {
    std::map<uint64_t, std::shared_ptr<Entry>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->entries);
    }
    for (auto& [id, entry] : dropped) entry->alive = false;
}

} // namespace platform
