#pragma once
// Notifications between the processes of one user on the simulated Mac.
//
// Transport: a folder of Unix datagram sockets (0700), $ORV_SIMMAC/notify.
// Every process that uses the centre binds one endpoint socket there
// ("ep-<pid>-<n>"); a post sends one datagram to every endpoint in the folder
// (its own included, as the platform delivers to the poster's observers too).
// The kernel attaches the sender's credentials to every datagram; a message
// whose sender fails the credential check (by default: another uid) is
// dropped and logged. A reader thread receives into a bounded inbox that the
// main queue drains a few messages per loop turn, so a flood never holds the
// main thread; a full inbox leaves the rest in the kernel's queue. A sender
// meeting a full queue waits up to the socket's send timeout, or, from the
// background thread and where posts are made patient, while the receiver
// lives up to 10 s; an endpoint that still does not take it is given up on.
//
// The wire is compact JSON {"name","object","info":{k:{"b"|"i"|"s":v}}}, at
// most maxMessageBytes. The object is a string or absent.
//
// Replies: a received notification carries its sender's endpoint; postReply
// sends to that endpoint only, never to every listener.
//
// The running application is the process that holds the app's socket
// ("<bundle id>.app" in the folder); isAppRunning() asks whether a live
// process holds it, so a command-line run with the same bundle id is never
// mistaken for the application. Socket files left by dead processes are
// removed when met.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fs/Result.hpp"
#include "platform/notify/NotificationCenter.hpp"

namespace platform {

struct PeerCredentials {
    int pid = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
};
// Answers whether a message from these credentials may be delivered.
using CredentialCheck = std::function<bool(const PeerCredentials&)>;

// The endpoints the datagram was handed to, or why it was not sent.
using PostResult = Result<int>;

class DistributedNotificationCenter {
public:
    static constexpr size_t maxMessageBytes = 64 * 1024;

    // The process's centre on the default folder, opened on first use.
    static DistributedNotificationCenter& defaultCenter();
    // $ORV_SIMMAC/notify. Per user: the simulated Mac lives in the user's home
    // and the folder is 0700, so no other user can bind or connect there.
    static std::string defaultFolder();
    // Tests: the default centre, when made, closes and opens again at its
    // next use on the default folder of that moment (each test has a
    // simulated Mac of its own), without the observers and the app socket
    // a fresh process would start without.
    static void reopenDefaultForTests();

    // Opens an endpoint in `folder` (created 0700 when missing, tightened to
    // 0700 when it exists) and starts its reader thread.
    explicit DistributedNotificationCenter(std::string folder = defaultFolder());
    ~DistributedNotificationCenter(); // stops the reader, removes its socket files
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    bool isOpen() const;
    const std::string& openError() const; // why the endpoint could not be opened
    const std::string& folder() const;
    const std::string& address() const;   // this endpoint's socket name in the folder

    // Observers run on the main queue. `object` filters by the object string.
    ObserverToken addObserver(const std::string& name, std::optional<std::string> object,
                              NotificationHandler handler);
    ObserverToken addObserver(const std::string& name, NotificationHandler handler) {
        return addObserver(name, std::nullopt, std::move(handler));
    }
    void removeObserver(ObserverToken token);
    size_t observerCount() const;

    // Broadcast to every endpoint of the folder. User info values must be
    // bool, an integer type or std::string; anything else, an object that is
    // not a string, or a message over maxMessageBytes is refused unsent.
    PostResult post(const Notification& notification);
    PostResult post(const std::string& name, std::optional<std::string> object = std::nullopt,
                    UserInfo userInfo = {});
    // The same, sent in order from a thread of the centre's own, so the
    // caller never waits on the folder or on a receiver that does not read.
    // Checked and encoded at once; what was handed off is still sent when
    // the centre closes (at exit for the default one). The count is 0.
    PostResult postInBackground(const std::string& name, std::optional<std::string> object = std::nullopt,
                                UserInfo userInfo = {});
    // Broadcasts from the background thread wait, bounded, for a receiver
    // whose queue is full while its process lives; `post` does too once this
    // is on (a tool that stands for a person's input, whose keys wait for a
    // busy app as a keyboard's do). Off by default: an app's main thread
    // never waits on a receiver.
    void setPostsWaitForBusyReceivers(bool on);
    // Returns once what was handed off to the background so far is sent.
    void waitUntilSent();
    // An endpoint that fails to take a notice is given up on and not sent to
    // again. Whether that happened to one of `pid`.
    bool gaveUpOn(int pid) const;
    // To the endpoint that sent `request` only. Never waits: a reply to an
    // asker that does not read its replies is dropped.
    PostResult postReply(const Notification& request, const std::string& name,
                         std::optional<std::string> object, UserInfo userInfo = {});

    // The application's socket for `bundleId`. Claiming fails while another
    // live process holds it; a stale file of a dead holder is replaced.
    bool claimAppSocket(const std::string& bundleId);
    void releaseAppSocket();
    bool holdsAppSocket() const;
    static bool isAppRunning(const std::string& bundleId, const std::string& folder = defaultFolder());
    static std::string appSocketName(const std::string& bundleId) { return bundleId + ".app"; }

    // Replaces the sender check (default: the sender's uid equals ours).
    void setCredentialCheck(CredentialCheck check);

    // Work run on a reader thread for each notice received, before the main
    // thread can see it: what the notice tells of is made ready off the main
    // thread (the window server's state another process changed, read
    // again). Process-wide; empty removes it.
    static void setBeforeDelivery(std::function<void()> work);

    struct Stats {
        uint64_t received = 0; // delivered to the main queue
        uint64_t dropped = 0;  // refused: credentials, size, unreadable
    };
    Stats stats() const;

    struct State;
private:
    void open(std::string folder);
    void close(); // stops the reader, removes the socket files
    std::shared_ptr<State> state_;
};

// One name watched on the default centre with a plain callback, for the
// facilities that hand their callers a bare id; absent when the centre is
// not open.
std::optional<uint64_t> observeNamed(const std::string& name, std::function<void()> observer);
void stopObservingNamed(uint64_t id);

// The wire format, for the centre and the tools that speak it.
namespace notifywire {
// A user info entry of a shape the wire does not know ({"b": 1}, a bare
// number, ...): kept under its key so a receiver refuses it instead of
// reading the key as absent.
struct Unreadable {};
// Empty optional and `error` set when the notification cannot be sent.
std::optional<std::string> encode(const Notification& notification, std::string* error = nullptr);
// Absent when the datagram is not a well-formed message.
std::optional<Notification> decode(const std::string& datagram);
} // namespace notifywire

} // namespace platform
