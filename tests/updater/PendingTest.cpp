// The pending update on virtual time: holding, claiming and giving back,
// the five-minute retry and its limits, and a staged bundle that vanished.
#include <algorithm>

#include "Orvelline/updater/UpdateState.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
namespace detail = orv::QVUpdate::detail;

class PendingTest : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        qv::appKey = "orvelline";
        // An installable target that need not exist: nothing here reaches a shim.
        qv::setTargetBundlePath(platform::fs::home() + "/Applications/Orvelline.app");
        qv::onStatus = [this](const std::string& text) { statuses_.push_back(text); };
        detail::checkRequest = [this](bool interactive) { checks_.push_back(interactive); };
    }
    // A staged bundle in a work folder of its own, as the gate leaves it.
    std::string staged(const std::string& tag) {
        auto work = platform::fs::makeScratchDir("QVUpdate-orvelline-" + tag + "-");
        EXPECT_TRUE(work);
        const std::string app = work.value_or("") + "/Orvelline.app";
        EXPECT_TRUE(platform::fs::writeAtomic(app + "/Contents/Info.plist", "<plist/>", 0644));
        return app;
    }
    static qv::Appcast entry(const std::string& version, int64_t build) {
        qv::Appcast e;
        e.version = version;
        e.build = build;
        e.notes = "Notes of " + version;
        return e;
    }
    static bool exists(const std::string& path) { return platform::fs::exists(path); }
    void advance(double seconds) {
        platform::Clock::advance(seconds);
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
    orvtest::VirtualTime virtualTime_;
    std::vector<std::string> statuses_;
    std::vector<bool> checks_;
};

TEST(HeldRetryRule, FourRows) {
    struct Row {
        bool pending, autoInstall, holds;
        qv::HeldRetry want;
    };
    const Row rows[] = {
        {false, true, false, qv::HeldRetry::stop},
        {true, false, false, qv::HeldRetry::stop},
        {true, true, true, qv::HeldRetry::wait},
        {true, true, false, qv::HeldRetry::install},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pending << r.autoInstall << r.holds);
        EXPECT_EQ(qv::heldRetry(r.pending, r.autoInstall, r.holds), r.want);
    }
}

TEST_F(PendingTest, AClaimKeepsTheDescriptionAndAGiveBackLosesToANewerHold) {
    const std::string older = staged("a"), newer = staged("b");
    detail::hold(older, entry("9.0", 900));
    auto claimed = detail::claimPending();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->first, older);
    EXPECT_EQ(claimed->second, "9.0");
    EXPECT_FALSE(qv::hasPendingUpdate());
    EXPECT_EQ(qv::pendingUpdateVersion(), "9.0");
    EXPECT_EQ(qv::pendingUpdateNotes(), "Notes of 9.0");

    detail::hold(newer, entry("9.1", 910));
    detail::returnPending(older);
    auto now = detail::claimPending();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->first, newer);
    // The dropped update's work folder goes with it.
    EXPECT_FALSE(exists(platform::fs::dirName(older)));
    EXPECT_TRUE(exists(newer));
}

TEST_F(PendingTest, TheSameBuildHeldAgainKeepsTheIntactOneAndNothingIsHeldOnceASwapStarted) {
    const std::string first = staged("a"), second = staged("b");
    detail::hold(first, entry("9.0", 900));
    detail::hold(second, entry("9.0", 900));
    EXPECT_FALSE(exists(platform::fs::dirName(second)));
    {
        std::lock_guard lock(detail::stateLock());
        detail::swapScheduled = true;
    }
    detail::hold(staged("c"), entry("9.1", 910));
    EXPECT_EQ(qv::pendingUpdateVersion(), "9.0");
    auto claimed = detail::claimPending();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->first, first);
}

TEST_F(PendingTest, TwoArmsScheduleOneRetryAndLiveWorkReArmsWithoutInstalling) {
    int asked = 0;
    qv::setMustNotInstallNow([&] {
        ++asked;
        return true;
    });
    detail::hold(staged("a"), entry("9.0", 900));
    qv::armLiveWorkRetry();
    qv::armLiveWorkRetry();
    EXPECT_TRUE(qv::isLiveWorkRetryArmed());
    advance(299);
    EXPECT_EQ(asked, 0);
    advance(1);
    EXPECT_EQ(asked, 1); // one retry, not two
    for (int round = 2; round <= 4; ++round) {
        EXPECT_TRUE(qv::isLiveWorkRetryArmed());
        advance(300);
        EXPECT_EQ(asked, round);
    }
    EXPECT_TRUE(qv::hasPendingUpdate());
    EXPECT_TRUE(statuses_.empty());
}

TEST_F(PendingTest, ThreeRetriesThatCannotStartTheSwapPostTheSentenceAndStop) {
    qv::_devStagePreview("9.0", std::nullopt, std::nullopt, false);
    qv::armLiveWorkRetry();
    for (int i = 1; i <= 3; ++i) {
        advance(300);
        EXPECT_EQ(qv::testing::heldInstallFailures(), i);
        EXPECT_TRUE(qv::hasPendingUpdate()); // given back each time
    }
    EXPECT_FALSE(qv::isLiveWorkRetryArmed());
    advance(900);
    EXPECT_EQ(qv::testing::heldInstallFailures(), 3);
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.back(), "v9.0 could not start installing; it installs at the next check or on quit");
    EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), "installing v9.0… (no longer in use)"), 3);
}

TEST_F(PendingTest, AutomaticInstallOffStopsTheRetryAndLeavesTheUpdatePending) {
    qv::setAutoInstall(false);
    detail::hold(staged("a"), entry("9.0", 900));
    qv::armLiveWorkRetry();
    advance(300);
    EXPECT_FALSE(qv::isLiveWorkRetryArmed());
    EXPECT_TRUE(qv::hasPendingUpdate());
}

TEST_F(PendingTest, AStagedBundleThatVanishedIsDroppedAndInstallNowChecksInstead) {
    const std::string app = staged("a");
    detail::hold(app, entry("9.0", 900));
    platform::fs::removeTree(platform::fs::dirName(app));
    qv::installPendingNow();
    EXPECT_FALSE(qv::hasPendingUpdate());
    EXPECT_EQ(checks_, std::vector<bool>{true});

    const std::string gone = staged("c");
    detail::hold(gone, entry("9.1", 910));
    platform::fs::removeTree(platform::fs::dirName(gone));
    qv::installPendingOnQuitIfAny();
    EXPECT_FALSE(qv::hasPendingUpdate());
    EXPECT_EQ(checks_.size(), 1u); // quitting starts no check

    // With nothing pending, install-now is a check a person asked for.
    qv::installPendingNow();
    EXPECT_EQ(checks_, (std::vector<bool>{true, true}));
}

TEST_F(PendingTest, ACourtesyHoldIsNeverAskedWhenSilentInstallsAreOn) {
    int asked = 0;
    qv::shouldDeferInstall = [&] {
        ++asked;
        return true;
    };
    EXPECT_TRUE(qv::courtesyHolds());
    qv::setSilentWhenActive(true);
    EXPECT_FALSE(qv::courtesyHolds());
    EXPECT_EQ(asked, 1);
}

} // namespace
