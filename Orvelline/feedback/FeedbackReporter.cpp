#include "Orvelline/feedback/FeedbackReporter.hpp"

#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

FeedbackReporter& FeedbackReporter::shared() {
    static FeedbackReporter* reporter = new FeedbackReporter;
    return *reporter;
}

void FeedbackReporter::activate() {
    platform::assertMain();
    if (active_) return;
    active_ = true;
    Feedback::refreshRewards();
}

} // namespace orv
