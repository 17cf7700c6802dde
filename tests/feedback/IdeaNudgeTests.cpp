// The idea nudge's schedule: sessions six hours apart, the eleven rules of
// eligibility at their exact thresholds, the kept show times, dismissals
// turning it off for good, and one set of keys per app key.
#include <gtest/gtest.h>

#include "Orvelline/feedback/IdeaNudge.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;

namespace {

constexpr double T = 1'800'000'000;
constexpr double kDay = 86400;

class IdeaNudgeTest : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
    }
};

TEST_F(IdeaNudgeTest, CountsASessionOnlyAfterMoreThanSixHours) {
    EXPECT_EQ(IdeaNudge::noteSession(T), 1);
    EXPECT_EQ(IdeaNudge::get("firstSeen"), T);
    EXPECT_EQ(IdeaNudge::get("lastSession"), T);
    EXPECT_FALSE(IdeaNudge::eligible(T));
    EXPECT_EQ(IdeaNudge::noteSession(T + 21600), 1);
    EXPECT_EQ(IdeaNudge::noteSession(T + 21601), 2);
    EXPECT_EQ(IdeaNudge::get("firstSeen"), T);
    EXPECT_EQ(platform::Defaults::standard().getDouble("zentrova.fbnudge.trovanel.sessions"), 2);
}

TEST_F(IdeaNudgeTest, EligibilityFollowsEachRuleAtItsThreshold) {
    struct Row {
        const char* name;
        double sessions, firstSeenAgo, submitAgo, dismissAgo;
        std::vector<double> shownAgo; // oldest first
        bool off;
        bool eligible;
    };
    const double old = 400 * kDay;
    const Row rows[] = {
        {"nothing blocks", 3, 3 * kDay, 0, 0, {}, false, true},
        {"two sessions", 2, old, 0, 0, {}, false, false},
        {"a second short of three days", 3, 3 * kDay - 1, 0, 0, {}, false, false},
        {"off for good", 9, old, 0, 0, {}, true, false},
        {"a report a second short of 90 days", 3, old, 90 * kDay - 1, 0, {}, false, false},
        {"a report 90 days ago", 3, old, 90 * kDay, 0, {}, false, true},
        {"a dismissal a second short of 14 days", 3, old, 0, 14 * kDay - 1, {}, false, false},
        {"a dismissal 14 days ago", 3, old, 0, 14 * kDay, {}, false, true},
        {"one show 14 days ago, 7 sessions", 7, old, 0, 0, {14 * kDay}, false, false},
        {"one show 14 days ago, 8 sessions", 8, old, 0, 0, {14 * kDay}, false, true},
        {"one show a second short of 14 days", 9, old, 0, 0, {14 * kDay - 1}, false, false},
        {"two shows, the later 14 days ago", 3, old, 0, 0, {100 * kDay, 14 * kDay}, false, true},
        {"three shows in a year", 9, old, 0, 0, {364 * kDay, 200 * kDay, 100 * kDay}, false, false},
        {"the oldest of three 365 days old", 9, old, 0, 0, {365 * kDay, 200 * kDay, 100 * kDay}, false, true},
        {"a show stamped in the future", 9, old, 0, 0, {-kDay}, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Feedback::setAppKey(r.name); // a fresh set of keys per row
        IdeaNudge::set("sessions", r.sessions);
        IdeaNudge::set("firstSeen", T - r.firstSeenAgo);
        IdeaNudge::set("lastSubmitAt", r.submitAgo ? T - r.submitAgo : 0);
        IdeaNudge::set("lastDismissAt", r.dismissAgo ? T - r.dismissAgo : 0);
        std::vector<double> shown;
        for (double ago : r.shownAgo) shown.push_back(T - ago);
        IdeaNudge::setShownAt(shown);
        if (r.off) {
            ASSERT_TRUE(platform::Defaults::standard().set(IdeaNudge::prefix() + "off", platform::Value(true)));
        }
        EXPECT_EQ(IdeaNudge::eligible(T), r.eligible);
    }
}

TEST_F(IdeaNudgeTest, KeepsTheLastSixShowsAndReadsAMixedListAsNone) {
    for (int i = 1; i <= 7; ++i) IdeaNudge::recordShown(i);
    EXPECT_EQ(IdeaNudge::shownAt(), (std::vector<double>{2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(platform::Defaults::standard().set(
        "zentrova.fbnudge.trovanel.shownAt", platform::Value(platform::ValueArray{platform::Value(1.0), "2"})));
    EXPECT_TRUE(IdeaNudge::shownAt().empty());
}

TEST_F(IdeaNudgeTest, ThreeDismissalsInARowTurnItOffForGood) {
    IdeaNudge::recordDismissal(T);
    IdeaNudge::recordDismissal(T + 1);
    IdeaNudge::recordSubmission(T + 2);
    EXPECT_EQ(IdeaNudge::get("dismissals"), 0);
    EXPECT_EQ(IdeaNudge::get("lastSubmitAt"), T + 2);
    IdeaNudge::recordDismissal(T + 3);
    EXPECT_EQ(IdeaNudge::get("dismissals"), 1);
    EXPECT_FALSE(platform::Defaults::standard().getBool("zentrova.fbnudge.trovanel.off").value_or(false));
    IdeaNudge::recordDismissal(T + 4);
    IdeaNudge::recordDismissal(T + 5);
    EXPECT_EQ(platform::Defaults::standard().getBool("zentrova.fbnudge.trovanel.off"), true);
    IdeaNudge::recordSubmission(T + 6);
    IdeaNudge::set("sessions", 20);
    IdeaNudge::set("firstSeen", 1);
    EXPECT_FALSE(IdeaNudge::eligible(T + 400 * kDay)) << "off stays off, even after a delivered report";
    Feedback::setAppKey("another");
    EXPECT_EQ(IdeaNudge::get("dismissals"), 0) << "another app key reads fresh keys";
}

} // namespace
