#pragma once
// The shared feedback offer controller. So far its activation, which the
// launch runs once: it refreshes the reward wording.
namespace orv {

class FeedbackReporter {
public:
    static FeedbackReporter& shared();
    // Once per process; later calls do nothing. Main thread.
    void activate();

private:
    FeedbackReporter() = default;
    bool active_ = false;
};

} // namespace orv
