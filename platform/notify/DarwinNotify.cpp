#include "platform/notify/DarwinNotify.hpp"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/notify/DistributedNotificationCenter.hpp"

namespace platform::darwinnotify {
namespace {

std::atomic<bool> gFails{false};

struct Registry {
    std::mutex mu;
    int32_t next = 1;
    std::map<int32_t, ObserverToken> tokens;
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

} // namespace

std::optional<int32_t> registerDispatch(const std::string& name, std::function<void()> handler) {
    if (gFails || name.empty() || !handler) return std::nullopt;
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (!center.isOpen()) return std::nullopt;
    const ObserverToken observer =
        center.addObserver(darwinWire, name, [handler = std::move(handler)](const Notification&) { handler(); });
    if (!observer) return std::nullopt;
    Registry& r = registry();
    std::lock_guard hold(r.mu);
    const int32_t token = r.next++;
    r.tokens[token] = observer;
    return token;
}

void cancel(int32_t token) {
    ObserverToken observer;
    {
        Registry& r = registry();
        std::lock_guard hold(r.mu);
        auto it = r.tokens.find(token);
        if (it == r.tokens.end()) return;
        observer = it->second;
        r.tokens.erase(it);
    }
    DistributedNotificationCenter::defaultCenter().removeObserver(observer);
}

bool post(const std::string& name) {
    if (name.empty()) return false;
    auto& center = DistributedNotificationCenter::defaultCenter();
    return center.isOpen() && bool(center.post(darwinWire, name));
}

void setRegistrationFailsForTests(bool fails) { gFails = fails; }

size_t registrationCount() {
    Registry& r = registry();
    std::lock_guard hold(r.mu);
    return r.tokens.size();
}

} // namespace platform::darwinnotify
