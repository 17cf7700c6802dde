#pragma once
// In-process notification centres: the default centre and the workspace
// centre. Observers are registered for a name (and optionally an object) and
// are identified by the token the registration returns; they stay until
// removed by that token.
//
// Delivery:
// - Delivery::PostingThread runs the handler inside post(), on the poster's
//   thread.
// - Delivery::MainQueue runs the handler on the main queue. post() waits for
//   it: posted on the main thread it runs at once; posted from another thread
//   the block goes through MainLoop::post and the poster blocks until the main
//   thread has run it (so a poster stalls while the main thread is blocked).
// A handler removed before its queued delivery ran is not called.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// What a notification is about: nothing, a string (an id, a token) or an
// object identity compared by address.
using NotificationObject = std::variant<std::monostate, std::string, const void*>;

// User info values: any copyable value. Cross-process notifications carry
// only bool, int64_t and std::string.
using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    NotificationObject object;
    UserInfo userInfo;
    // Cross-process notifications only: the sending endpoint (where a reply
    // goes) and the sender's process id. Empty / 0 for in-process ones.
    std::string sender;
    int senderPid = 0;

    // The object as a string; empty when it is absent or not a string.
    std::string objectString() const;
    bool hasInfo(const std::string& key) const;
    // Typed reads of user info; absent when missing or of another type.
    // intValue accepts any integer type (not bool).
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<int64_t> intValue(const std::string& key) const;
    template <class T> const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

enum class Delivery { PostingThread, MainQueue };

// Identifies one registration. A default-constructed token is empty.
class ObserverToken {
public:
    ObserverToken() = default;
    explicit ObserverToken(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
private:
    uint64_t id_ = 0;
};

using NotificationHandler = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();
    static NotificationCenter& workspace();

    // `name` empty observes every name; an object filter of monostate
    // observes every object, otherwise only notifications whose object equals it.
    ObserverToken addObserver(const std::string& name, NotificationObject object,
                              Delivery delivery, NotificationHandler handler);
    ObserverToken addObserver(const std::string& name, Delivery delivery,
                              NotificationHandler handler) {
        return addObserver(name, std::monostate{}, delivery, std::move(handler));
    }
    // Unknown or already removed tokens are ignored. Safe from any thread and
    // from inside a handler.
    void removeObserver(ObserverToken token);

    // Synchronous: returns after every matching handler ran (see above).
    void post(const Notification& notification);
    void post(const std::string& name, NotificationObject object = std::monostate{},
              UserInfo userInfo = {});
    // Asynchronous: posts on the main queue later (from any thread).
    void postAsync(Notification notification);

    size_t observerCount() const;
    size_t observerCount(const std::string& name) const;
    // Drops every observer (test set-up).
    void removeAllForTests();

    struct State;
private:
    std::shared_ptr<State> state_;
};

} // namespace platform
