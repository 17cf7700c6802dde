// The loss of a permission held before: the mark on every surfacing, one
// notice per episode, the episode ended by a held reading, the quiet look
// that surfaces it, and the 3-second recheck that clears it.
#include <gtest/gtest.h>

#include "Orvelline/permissions/LaunchDecision.hpp"
#include "Orvelline/permissions/LossNotice.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/permissions/StaleRecheck.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::loss_notice_tests {

namespace W = QVPermissionWizard;
namespace L = QVLossNotice;
namespace un = platform::usernotify;
using IDs = std::set<std::string>;

std::vector<un::Notice> lossNotices() {
    un::forgetCache();
    std::vector<un::Notice> out;
    for (auto& n : un::delivered())
        if (n.identifier == L::requestID) out.push_back(n);
    return out;
}

class LossNotice : public ::testing::Test {
protected:
    void SetUp() override {
        W::resetForTests();
        QVPermissionState::resetForTests();
        W::product = wizardtest::product();
        W::permissions = wizardtest::productShaped();
        W::onDecision = [this](const std::string& line) { lines.push_back(line); };
        L::onLossMarkChanged = [this](const IDs& ids) { marks.push_back(ids); };
        L::bundledAppForTests = true;
        ASSERT_TRUE(un::setStatus(platform::privacy::ownClient(), un::AuthorizationStatus::authorized));
    }
    void TearDown() override {
        orvtest::settleOffMainWork();
        W::resetForTests();
        QVPermissionState::resetForTests();
    }
    orvtest::VirtualTime time;
    std::vector<std::string> lines;
    std::vector<IDs> marks;
};

TEST_F(LossNotice, OneNoticePerEpisodeAndTheMarkEveryTime) {
    L::surface({});
    orvtest::settleOffMainWork();
    EXPECT_TRUE(lines.empty() && marks.empty() && lossNotices().empty()) << "an empty list does nothing";
    EXPECT_FALSE(W::qvStore().get(L::surfacedKey()).has_value()) << "and writes nothing";

    L::surface({"accessibility"});
    orvtest::settleOffMainWork();
    L::surface({"accessibility"});
    orvtest::settleOffMainWork();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "wizard: surfacing loss of accessibility (mark and notice)",
                         "wizard: loss of accessibility already surfaced this episode; mark only"}));
    EXPECT_EQ(marks, (std::vector<IDs>{{"accessibility"}, {"accessibility"}}));
    const auto notices = lossNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Orvelline lost Accessibility");
    EXPECT_EQ(notices[0].body, "Click to turn it back on.");
    EXPECT_EQ(notices[0].userInfo.at(L::userInfoKey), un::InfoValue(std::vector<std::string>{"accessibility"}));
    EXPECT_EQ(W::qvStore().getStringArray("QVPermissionWizard.lossSurfaced.orvelline"),
              std::vector<std::string>{"accessibility"});

    // A second permission lost later: the mark holds both, the notice names
    // only the new one.
    lines.clear();
    L::surface({"screen"});
    orvtest::settleOffMainWork();
    EXPECT_EQ(marks.back(), (IDs{"accessibility", "screen"}));
    EXPECT_EQ(lines, std::vector<std::string>{"wizard: surfacing loss of screen (mark and notice)"});
    ASSERT_EQ(lossNotices().size(), 1u) << "the same identifier takes the older notice's place";
    EXPECT_EQ(lossNotices()[0].title, "Orvelline lost Screen Recording");
}

TEST_F(LossNotice, TheLineSortsIdsWhileTheTitleKeepsTheDeclaredOrder) {
    W::permissions = {wizardtest::permission("screen", "Screen Recording", "", wizardtest::kScreenPane),
                      wizardtest::permission("accessibility", "Accessibility", "", wizardtest::kAccessibilityPane)};
    L::surface({"screen", "accessibility", "unknown"});
    orvtest::settleOffMainWork();
    EXPECT_EQ(lines, std::vector<std::string>{"wizard: surfacing loss of accessibility,screen,unknown (mark and notice)"});
    ASSERT_EQ(lossNotices().size(), 1u);
    EXPECT_EQ(lossNotices()[0].title, "Orvelline lost Screen Recording and Accessibility")
        << "an id no permission declares has no title";
    EXPECT_EQ(W::permissionTitles({"accessibility", "screen"}),
              (std::vector<std::string>{"Screen Recording", "Accessibility"}));
}

TEST_F(LossNotice, ClearEndsTheEpisodeAndLiftsTheMarkOnlyWhereItWas) {
    // Notified by an earlier process: this one never marked it.
    L::setSurfaced({"accessibility", "screen"});
    L::clear({"accessibility"});
    EXPECT_EQ(L::surfaced(), IDs{"screen"});
    EXPECT_TRUE(marks.empty()) << "nothing was marked in this process";

    L::surface({"screen"});
    orvtest::settleOffMainWork();
    EXPECT_EQ(lines.back(), "wizard: loss of screen already surfaced this episode; mark only");
    ASSERT_EQ(lossNotices().size(), 0u);
    un::Center::current().add(L::requestID, "t", "b", un::NoticeInfo{}, nullptr);
    ASSERT_EQ(lossNotices().size(), 1u);

    marks.clear();
    L::clear({"accessibility", "screen"});
    EXPECT_EQ(marks, std::vector<IDs>{IDs{}}) << "told the empty set once";
    EXPECT_TRUE(L::surfaced().empty());
    EXPECT_TRUE(lossNotices().empty()) << "the delivered notice goes with the last loss";

    L::surface({"screen"});
    orvtest::settleOffMainWork();
    EXPECT_EQ(lines.back(), "wizard: surfacing loss of screen (mark and notice)") << "a new episode";
}

TEST_F(LossNotice, RefusedOrImpossibleNoticesStillMarkAndCloseTheEpisode) {
    const struct {
        const char* name;
        bool bundled;
        un::AuthorizationStatus status;
        size_t notices;
    } cases[] = {
        {"denied", true, un::AuthorizationStatus::denied, 0},
        {"not an .app bundle", false, un::AuthorizationStatus::authorized, 0},
        {"not determined: asked, then sent", true, un::AuthorizationStatus::notDetermined, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        L::resetForTests();
        L::onLossMarkChanged = [this](const IDs& ids) { marks.push_back(ids); };
        L::setSurfaced({});
        un::Center::current().removeDelivered({L::requestID});
        L::bundledAppForTests = c.bundled;
        ASSERT_TRUE(un::setStatus(platform::privacy::ownClient(), c.status));
        marks.clear();
        lines.clear();
        L::surface({"accessibility"});
        orvtest::settleOffMainWork();
        EXPECT_EQ(marks, std::vector<IDs>{{"accessibility"}});
        EXPECT_EQ(lines, std::vector<std::string>{"wizard: surfacing loss of accessibility (mark and notice)"});
        EXPECT_EQ(L::surfaced(), IDs{"accessibility"});
        EXPECT_EQ(lossNotices().size(), c.notices);
    }
}

TEST_F(LossNotice, AClickOnALossNoticeOpensTheWizardAndNothingElseDoes) {
    L::bundledAppForTests = false;
    L::installClickHandlerIfNone();
    EXPECT_FALSE(un::Center::delegate()) << "no notification calls outside an .app";
    L::bundledAppForTests = true;
    L::installClickHandlerIfNone();
    const auto handler = un::Center::delegate();
    ASSERT_TRUE(handler);
    L::installClickHandlerIfNone();
    EXPECT_EQ(un::Center::delegate(), handler) << "set once";

    bool done = false;
    handler->didReceive({"another-notice", {}}, [&] { done = true; });
    EXPECT_TRUE(done) << "the completion comes either way";
    EXPECT_FALSE(L::handle("another-notice"));
    EXPECT_TRUE(L::handle(L::requestID));
    platform::Clock::advance(0); // the wizard opens on the next turn (unconfigured here: nothing to show)
    unsigned shown = 0;
    handler->willPresent({}, [&](unsigned options) { shown = options; });
    EXPECT_EQ(shown, un::kPresentList | un::kPresentBanner);
}

TEST_F(LossNotice, AnotherDelegateIsNeverReplaced) {
    struct Other : un::Delegate {
        void didReceive(const un::Response&, std::function<void()> done) override { done(); }
        void willPresent(const un::Notice&, std::function<void(unsigned)> done) override { done(0); }
    };
    const auto other = std::make_shared<Other>();
    un::Center::setDelegate(other);
    L::installClickHandlerIfNone();
    EXPECT_EQ(un::Center::delegate(), other);
}

TEST_F(LossNotice, TheSelfTestPassesEveryCheck) {
    std::vector<std::string> failed;
    size_t checks = 0;
    L::selftest([&](const std::string& name, bool passed) {
        ++checks;
        if (!passed) failed.push_back(name);
    });
    EXPECT_EQ(checks, 9u);
    EXPECT_TRUE(failed.empty()) << failed.front();
}

// The quiet look: a loss is surfaced, setup never held waits for a person.
class QuietCheck : public LossNotice {
protected:
    void look() {
        W::checkQuietly(0);
        platform::Clock::advance(0);
        orvtest::settleOffMainWork();
        platform::Clock::advance(0);
    }
    orvtest::ScopedEnv any{"QV_WIZARD_ANY_LAUNCH", "1"};
    bool axOn = false;
};

TEST_F(QuietCheck, ALossHeldLastRunIsSurfacedAndNeverHeldSetupWaits) {
    W::permissions = {QVPermission("accessibility", "Accessibility", "", {}, "", wizardtest::kAccessibilityPane,
                                   [this] { return axOn; }),
                      QVPermission("screen", "Screen Recording", "", {}, "", wizardtest::kScreenPane,
                                   [] { return false; }, {}, {}, true)};
    W::priorGranted = {"accessibility"};
    look(); // the settle window runs out in virtual time
    for (int i = 0; i < 40 && marks.empty(); ++i) {
        platform::Clock::advance(5);
        orvtest::settleOffMainWork();
    }
    EXPECT_EQ(marks, std::vector<IDs>{{"accessibility"}});
    // Each state is said once, when it starts, however often the settle window rechecks.
    for (const char* once : {"wizard: quiet check: screen never held here; setup waits for a person's open (no notice)",
                             "wizard: settling, accessibility read false but were held last run"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), once), 1) << once;
    EXPECT_EQ(lines.back(), "wizard: surfacing loss of accessibility (mark and notice)");
    EXPECT_FALSE(W::waitingToBeBroughtForward()) << "the quiet check never waits to open a window";

    // Held again: the next look clears the mark and the episode.
    axOn = true;
    lines.clear();
    look();
    EXPECT_EQ(marks.back(), IDs{});
    EXPECT_TRUE(L::surfaced().empty());
}

TEST_F(QuietCheck, NothingEverHeldIsNoLossOnTheSameIdentity) {
    W::permissions = {QVPermission("accessibility", "Accessibility", "", {}, "", wizardtest::kAccessibilityPane,
                                   [] { return false; })};
    look();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "wizard: quiet check: accessibility never held here; setup waits for a person's open (no notice)",
                         "wizard: not needed (granted or skipped: accessibility)"}));
    EXPECT_TRUE(marks.empty());
}

// The 3-second recheck.
class Recheck : public LossNotice {
protected:
    int asked = 0, restarts = 0;
    std::optional<W::Readings> answer;
    void hooks() {
        W::freshProcessGrants = [this] {
            ++asked;
            return answer;
        };
        W::restartThisProcess = [this] {
            ++restarts;
            return true;
        };
    }
    void tick(bool capable, double now) {
        W::StaleRecheck::tick(capable, now, [this](const std::string& line) { logged.push_back(line); });
        orvtest::settleOffMainWork();
    }
    std::vector<std::string> logged;
};

TEST_F(Recheck, AsksAtMostEveryThirtySecondsWhileOff) {
    const double t = 1'000'000;
    EXPECT_TRUE(W::StaleRecheck::due(false, std::nullopt, t));
    EXPECT_FALSE(W::StaleRecheck::due(false, t - 10, t));
    EXPECT_TRUE(W::StaleRecheck::due(false, t - 30, t)) << "exactly 30 s is due";
    EXPECT_TRUE(W::StaleRecheck::due(false, t - 31, t));
    EXPECT_FALSE(W::StaleRecheck::due(true, std::nullopt, t));
    EXPECT_FALSE(W::StaleRecheck::due(true, t - 31, t));

    hooks();
    answer = W::Readings{{"accessibility", true}, {"screen", false}, {"location", true}};
    tick(false, t);
    tick(false, t + 10);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(logged, std::vector<std::string>{"stale-recheck: capability off here; a fresh copy reads it off too"});
    tick(false, t + 31);
    EXPECT_EQ(asked, 2);
    answer.reset();
    tick(false, t + 62);
    EXPECT_EQ(logged.back(), "stale-recheck: capability off here; a fresh copy reads nothing (no answer)");
    EXPECT_EQ(restarts, 0) << "a copy lacking an id, or no answer, restarts nothing";
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("stale-recheck") != std::string::npos; }))
        << "the recheck's line stays out of the decision log";
}

TEST_F(Recheck, AFreshCopyHoldingEveryPermissionRestartsQuietly) {
    hooks();
    answer = W::Readings{{"accessibility", true}, {"screen", true}, {"location", true}};
    tick(false, 1'000'000);
    EXPECT_EQ(logged, std::vector<std::string>{"stale-recheck: capability off here; a fresh copy reads it held"});
    EXPECT_EQ(restarts, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("wizard: quiet restart 1 of 2", 0), 0u) << lines.back();
}

TEST_F(Recheck, EverythingHeldForgivesAndClearsWithoutAsking) {
    hooks();
    W::RestartSurvival::store({{"accessibility", {1, 1'000'000}}});
    L::surface({"accessibility"});
    orvtest::settleOffMainWork();
    marks.clear();
    tick(true, 1'000'000);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(W::RestartSurvival::failures().empty());
    EXPECT_EQ(marks, std::vector<IDs>{IDs{}});
    EXPECT_TRUE(L::surfaced().empty());

    // No hooks: the tick only forgives and clears, even while off.
    W::freshProcessGrants = nullptr;
    tick(false, 1'000'100);
    EXPECT_EQ(asked, 0);
}

} // namespace orv::loss_notice_tests
