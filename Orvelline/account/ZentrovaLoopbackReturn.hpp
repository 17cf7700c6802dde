#pragma once
// A one-shot HTTP listener on 127.0.0.1 that takes the browser's return
// from the sign-in page: exactly one GET of "/zentrova-auth" carrying the
// attempt's state and addressed to the bound port. It hands the code on,
// holds that connection until the exchange is over, then answers with a
// small page. Everything else gets a refusal page or an empty 404 and the
// listener waits on. One listener is current per process; starting another
// ends the previous one. It knows nothing of tokens or the keychain.
//
// All sockets, timers and connection state live on the listener's serial
// queue ("zentrova.loopback-return"); a helper thread only waits in poll()
// and hands ready sockets to the queue.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv {

class ZentrovaLoopbackReturn : public std::enable_shared_from_this<ZentrovaLoopbackReturn> {
public:
    using Reply = std::function<void(bool signedIn)>; // any thread, once
    using OnCode = std::function<void(const std::string& code, Reply reply)>;
    using Answer = std::function<void(std::optional<std::string> token, std::optional<std::string> error)>;
    using Ready = std::function<void(std::optional<std::string> address)>;

    static constexpr const char* path = "/zentrova-auth";
    static constexpr size_t maxConnections = 16;
    static constexpr size_t maxHeadBytes = 16384;
    static constexpr double connectionSeconds = 10;
    static constexpr const char* stoppedListeningLine =
        "The sign-in stopped listening. Choose Continue with Zentrova again.";

    static std::shared_ptr<ZentrovaLoopbackReturn> make(std::string state, std::string appName, double lifetime,
                                                        OnCode onCode, Answer answer);
    ~ZentrovaLoopbackReturn();

    // Becomes current (ending the previous listener) and binds; `ready` gets
    // "http://127.0.0.1:<port>/zentrova-auth" or nothing, once, on the queue.
    void start(Ready ready);
    bool isCurrent() const;
    // Ends the listener unless done, then `answer` with exactly these.
    void finish(std::optional<std::string> token, std::optional<std::string> error);
    // Done and closed, no callback.
    void abandon();
    // Ends the current listener with neither value.
    static void retireCurrent();
    // The current listener, when one waits (not done).
    static bool anyWaiting();
    // Stops listening and drops every connection but the held one. Sets no
    // flag and calls nothing: callers mark the listener done first.
    void close();
    // Whether `done` was false; sets it.
    bool markDone();

    struct Request {
        enum class Kind { code, hubError, wrongState, other } kind = Kind::other;
        std::string text;
        bool operator==(const Request&) const = default;
    };
    enum class Page { signedIn, failed, notThisWindow };

    static Request verdict(const std::string& requestHead, const std::string& expectedState,
                           const std::string& expectedHost);
    static std::string page(Page page, const std::string& appName);
    static std::string escape(const std::string& text);

    struct Impl;

private:
    ZentrovaLoopbackReturn() = default;
    // The queue only.
    void startPolling();
    void serve();
    void read(uint64_t id);
    void act(uint64_t id, const std::string& head);
    std::shared_ptr<Impl> impl_;
};

} // namespace orv
