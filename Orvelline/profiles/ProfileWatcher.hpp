#pragma once
// Notices that the connected screens changed, waits until the change has
// settled (1 s after the last notice; up to 5 s while a screen still reads
// "Unknown Display") and switches the app over to the new display setup: its
// plan, its own-item seats, the owner record, the divider, the settled
// notification and a restore pass. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

class ProfileWatcher : public std::enable_shared_from_this<ProfileWatcher> {
public:
    static constexpr const char* settled = "Orvelline.displaySetupSettled";
    // A change of screens heard of that settled as the setup in use (a
    // monitor back and gone again within the settling time): no plan or
    // seat changes, but the system laid the bar out anew meanwhile.
    static constexpr const char* settledAsBefore = "Orvelline.displaySetupSettledAsBefore";
    static constexpr double coalesceSeconds = 1.0;

    // How the watcher reads the connected screens; the platform's by default.
    struct Screens {
        std::function<std::vector<std::string>()> uuids;
        std::function<std::string()> label;
    };

    static std::shared_ptr<ProfileWatcher> make(std::optional<Screens> screens = std::nullopt);
    static ProfileWatcher& shared();
    ~ProfileWatcher();
    ProfileWatcher(const ProfileWatcher&) = delete;
    ProfileWatcher& operator=(const ProfileWatcher&) = delete;

    // Completes a switch a process ended in the middle of ("setup-switch.json"):
    // the incoming setup's plan, seats and owner record. Whether there was one.
    static bool finishInterruptedSwitch();
    static std::string switchRecordPath();

    // The setup the app launched on, read at once: the watcher starts a few
    // seconds later, and a change meanwhile is still a change from it.
    void noteLaunchSetup();
    // Completes a cut-short switch first.
    void start();
    // Settles at once, without waiting out a handshake.
    void settleForSelfTest();
    // Stops watching; released, a watcher stops as well.
    void stop();

    const std::string& lastID() const { return lastID_; }
    bool watching() const { return bool(token_); }
    bool waiting() const { return settleTimer_ != 0; }
    // Uptime of the last change of the screens this watcher heard of, settled
    // or not: a change may settle as no new setup, and its windows still move.
    std::optional<double> lastChangeAt() const { return lastChangeAt_; }
    std::optional<double> unknownSince() const { return unknownSince_; }

private:
    explicit ProfileWatcher(Screens screens);
    void coalesce();
    void settle(bool waitOutHandshake);
    // Files the outgoing setup and puts the incoming one in place; false
    // when the setup is the one in use (nothing to announce).
    bool switchTo(const std::string& id);
    void schedule(double seconds);
    void cancelTimer();

    Screens screens_;
    std::string lastID_;
    platform::ObserverToken token_;
    platform::TimerId settleTimer_ = 0;
    std::optional<double> unknownSince_;
    std::optional<double> lastChangeAt_;
    bool heardChange_ = false; // since the last settle that read screens
    std::optional<std::string> launchID_;
};

} // namespace orv
