#include "Orvelline/feedback/FeedbackReporter.hpp"

#include <atomic>
#include <cstdlib>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackBannerPanel.hpp"
#include "Orvelline/feedback/FeedbackComposerWindow.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "Orvelline/feedback/FeedbackScreenshotWatcher.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

namespace {

bool hasArgument(const char* flag) {
    for (const auto& a : platform::host::arguments())
        if (a == flag) return true;
    return false;
}

bool envIsOne(const char* name) {
    const char* v = std::getenv(name);
    return v && std::string(v) == "1";
}

std::optional<bool>& envMutedCache() {
    static std::optional<bool> cached;
    return cached;
}

} // namespace

void FeedbackReporterTesting::forgetEnvMuted() { envMutedCache().reset(); }

const char* FeedbackReporter::rawValue(Trigger trigger) {
    return trigger == Trigger::shake ? "shake" : "screenshot";
}

namespace {
std::atomic<bool> reporterMade{false};
} // namespace

FeedbackReporter& FeedbackReporter::shared() {
    static FeedbackReporter* reporter = new FeedbackReporter;
    reporterMade = true;
    return *reporter;
}

FeedbackReporter::FeedbackReporter() : watcher_(FeedbackScreenshotWatcher::make()) {
    // The reporter lives for the whole process.
    watcher_->onScreenshot = [this] { offer(Trigger::screenshot); };
}

void FeedbackReporter::forgetForTesting() {
    if (!reporterMade) return;
    auto& r = shared();
    r.resetForTesting();
    r.active_ = false;
    if (r.watcher_->isStarted()) { // a started watcher stops as it goes
        r.watcher_ = FeedbackScreenshotWatcher::make();
        r.watcher_->onScreenshot = [&r] { r.offer(Trigger::screenshot); };
    }
}

bool FeedbackReporter::envMuted() {
    auto& cached = envMutedCache();
    if (!cached) cached = envIsOne("FEEDBACK_QA_MUTE") || hasArgument("-FeedbackQAMute");
    return *cached;
}

bool FeedbackReporter::muted() const {
    if (auto suppress = Feedback::suppressPrompts()) return *suppress;
    return envMuted();
}

void FeedbackReporter::activate() {
    platform::assertMain("FeedbackReporter::activate");
    if (active_) return;
    active_ = true;
    watcher_->start();
    Feedback::refreshRewards();
    if (hasArgument("-FeedbackQAOffer") || envIsOne("FEEDBACK_QA_OFFER"))
        platform::MainLoop::postAfter(testOfferDelaySeconds, [] { shared().offer(Trigger::screenshot); });
}

void FeedbackReporter::offer(Trigger trigger) {
    platform::assertMain("FeedbackReporter::offer");
    const std::string raw = rawValue(trigger);
    if (muted()) {
        Feedback::log(raw + ": feedback banner MUTED");
        return;
    }
    if (FeedbackComposerWindow::isOpen()) {
        Feedback::log(raw + ": composer already open, no banner");
        return;
    }
    const double now = platform::Clock::wall();
    if (now - lastOfferedAt_ <= offerSpacingSeconds) return;
    lastOfferedAt_ = now;
    Feedback::log(raw + ": taken, feedback offered");
    const uint64_t serial = ++offerSerial_;
    auto front = FeedbackBannerPanel::anchorWindow();
    snapshot_ = Feedback::captureWindowSnapshot(front.get());
    if (auto provider = Feedback::snapshotProvider()) {
        // Bytes that come after this offer is gone (or replaced) change nothing.
        provider([serial](std::optional<std::string> bytes) {
            platform::MainLoop::post([serial, bytes = std::move(bytes)] {
                auto& self = shared();
                if (!bytes || !self.offering() || self.offerSerial_ != serial) return;
                self.snapshot_ = bytes;
            });
        });
    }
    setPhase({trigger});
    FeedbackBannerPanel::show();
    armDismiss(dismissAfterSeconds);
}

void FeedbackReporter::armDismiss(double seconds) {
    cancelDismiss();
    dismissTask_ = platform::MainLoop::postAfter(seconds, [] {
        auto& self = shared();
        self.dismissTask_.reset();
        self.dismiss("timed out");
    });
}

void FeedbackReporter::cancelDismiss() {
    if (dismissTask_) platform::MainLoop::cancel(*dismissTask_);
    dismissTask_.reset();
}

void FeedbackReporter::dismiss(const std::string& reason) {
    platform::assertMain("FeedbackReporter::dismiss");
    if (!offering()) return;
    cancelDismiss();
    Feedback::log("feedback: banner dismissed (" + reason + ")");
    snapshot_.reset();
    setPhase({});
    FeedbackBannerPanel::hide();
}

void FeedbackReporter::act() {
    platform::assertMain("FeedbackReporter::act");
    if (!offering()) return;
    cancelDismiss();
    setPhase({});
    FeedbackBannerPanel::hide();
    if (handler_) {
        Feedback::log("feedback: handing off to the surface's own reporting sheet");
        auto handler = handler_;
        handler();
        return;
    }
    Feedback::log("feedback: opening the sheet (comment + optional diagnostics)");
    Feedback::setComposerDiagCode(std::nullopt);
    auto picture = std::move(snapshot_);
    snapshot_.reset();
    FeedbackComposerWindow::present(FeedbackIntent::idea, std::move(picture));
    if (auto uploader = Feedback::diagnosticsUploader()) {
        uploader("user-report", [](std::optional<std::string> code) {
            platform::MainLoop::post([code = std::move(code)] {
                if (code) {
                    Feedback::setComposerDiagCode(code);
                    Feedback::log("feedback: diagnostics bundle uploaded, code=" + *code);
                } else {
                    Feedback::log("feedback: diagnostics bundle upload FAILED (sheet unaffected)");
                }
            });
        });
    }
}

void FeedbackReporter::setHandler(const std::string& key, std::function<void()> handler) {
    if (handler) {
        handlerKey_ = key;
        handler_ = std::move(handler);
        return;
    }
    if (handlerKey_ && *handlerKey_ == key) {
        handlerKey_.reset();
        handler_ = {};
    }
}

void FeedbackReporter::resetForTesting() {
    cancelDismiss();
    snapshot_.reset();
    lastOfferedAt_ = -1e300;
    setPhase({});
    FeedbackBannerPanel::hide();
}

void FeedbackReporter::addPhaseObserver(std::function<void()> observer) {
    phaseObservers_.push_back(std::move(observer));
}

void FeedbackReporter::setPhase(Phase phase) {
    phase_ = phase;
    for (const auto& o : phaseObservers_) o();
}

} // namespace orv
