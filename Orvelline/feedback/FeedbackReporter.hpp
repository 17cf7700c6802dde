#pragma once
// The shared feedback offer controller: when the person saves a screenshot
// of the app, it offers (a banner over the app's front window) to turn it
// into feedback. It owns the screenshot watcher, decides whether an offer
// may be made (the mute switches, the composer already open, two seconds
// since the last offer), holds the offer's phase and the picture of the
// front window taken when the offer was made, dismisses it after eight
// seconds and acts on the banner's buttons. Nothing is sent from here: "Tell
// us" opens the composer, whose Send is the only way out. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/MainLoop.hpp"

namespace orv {

class FeedbackScreenshotWatcher;

class FeedbackReporter {
public:
    enum class Trigger { screenshot, shake };
    static const char* rawValue(Trigger trigger);

    // Idle, or offering for a trigger.
    struct Phase {
        std::optional<Trigger> offeringFor;
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    static constexpr double dismissAfterSeconds = 8;
    static constexpr double offerSpacingSeconds = 2;
    static constexpr double testOfferDelaySeconds = 2;

    static FeedbackReporter& shared();

    // Once per process: starts the watcher, refreshes the reward wording
    // and arms the test offer ("-FeedbackQAOffer" among the arguments, else
    // FEEDBACK_QA_OFFER exactly "1"). Later calls do nothing.
    void activate();

    void offer(Trigger trigger);
    // The banner's "Tell us".
    void act();
    // Takes the offer down; the reason only goes into the log line.
    void dismiss(const std::string& reason);
    // A surface with a reporting sheet of its own takes "Tell us"; an empty
    // handler clears the registration only when the key is the stored one.
    void setHandler(const std::string& key, std::function<void()> handler);
    // Everything back to idle and the banner hidden (tests).
    void resetForTesting();
    // As a fresh process has it: idle, not active, its watcher not started
    // (tests; nothing is made when no test used the reporter).
    static void forgetForTesting();

    const Phase& phase() const { return phase_; }
    bool offering() const { return phase_.offeringFor.has_value(); }
    const std::optional<std::string>& snapshot() const { return snapshot_; }
    double lastOfferedAt() const { return lastOfferedAt_; }
    bool dismissArmed() const { return dismissTask_.has_value(); }
    // Watching for screenshots and holding the reward wording (the launch's copy that stays).
    bool isActive() const { return active_; }

    // FEEDBACK_QA_MUTE exactly "1", else "-FeedbackQAMute" among the
    // arguments; read once per process.
    static bool envMuted();
    // `Feedback::suppressPrompts` when it holds a value, else envMuted().
    bool muted() const;

    FeedbackScreenshotWatcher& watcher() { return *watcher_; }

    // Called after every change of the phase (the banner draws again).
    void addPhaseObserver(std::function<void()> observer);

private:
    FeedbackReporter();
    void armDismiss(double seconds);
    void cancelDismiss();
    void setPhase(Phase phase);

    Phase phase_;
    std::optional<std::string> snapshot_;
    double lastOfferedAt_ = -1e300; // the distant past
    std::optional<platform::TimerId> dismissTask_;
    std::optional<std::string> handlerKey_;
    std::function<void()> handler_;
    std::shared_ptr<FeedbackScreenshotWatcher> watcher_;
    std::vector<std::function<void()>> phaseObservers_;
    uint64_t offerSerial_ = 0; // which offer a late picture belongs to
    bool active_ = false;
};

namespace FeedbackReporterTesting {
// Reads the mute switches again at the next use (tests change them).
void forgetEnvMuted();
} // namespace FeedbackReporterTesting

} // namespace orv
