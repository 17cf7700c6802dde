// The vault engine: backup scheduling, the kept copy's rules, sign-out, the
// trace file, and readers that never wait for a busy queue or main thread.
#include "tests/settingssync/VaultFixture.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace {

using namespace vaulttest;

class VaultEngine : public VaultTest {
protected:
    orvtest::VirtualTime time;
};

TEST_F(VaultEngine, TenChangesInASecondMakeOneBackupAndNoneWhileSignedOut) {
    auto& v = vault();
    for (int i = 0; i < 10; ++i) v.scheduleBackup();
    v.drainForSelfTest();
    platform::Clock::advance(2);
    v.drainForSelfTest();
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 0);
    EXPECT_FALSE(SettingsVaultTestAccess::pendingSince(v));

    tokens->set("sync-token");
    for (int i = 0; i < 10; ++i) {
        v.scheduleBackup();
        platform::Clock::advance(0.09);
    }
    v.drainForSelfTest();
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 0); // still armed
    EXPECT_TRUE(SettingsVaultTestAccess::pendingSince(v));
    platform::Clock::advance(0.2);
    v.drainForSelfTest();
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 1);
    platform::Clock::advance(5);
    v.drainForSelfTest();
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 1);
}

TEST_F(VaultEngine, EveryDefaultsChangeSchedulesABackup) {
    tokens->set("sync-token");
    auto& v = vault();
    v.startObserving();
    v.startObserving(); // once only
    defaults().set("clockFormat", "24h");
    defaults().set("clockEnabled", false);
    v.drainForSelfTest();
    platform::Clock::advance(1.5);
    v.drainForSelfTest();
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 1);
}

TEST_F(VaultEngine, ABackupWhileSignedOutIsTraced) {
    auto& v = vault();
    v.backupNow();
    v.drainForSelfTest();
    EXPECT_EQ(traceLines(), std::vector<std::string>{"backup: skipped, no sync token"});
    EXPECT_EQ(SettingsVaultTestAccess::backupRuns(v), 0);
}

TEST_F(VaultEngine, TheKeptCopyServesOnlyItsRevisionEpochAndToken) {
    tokens->set("token-one");
    auto& v = vault();
    SettingsVaultTestAccess::setKnownRevision(v, 4);
    SettingsVaultTestAccess::noteAccountCopy(v, 4, std::string(R"({"clockFormat":"24h"})"), 0, "token-one");
    auto copy = SettingsVaultTestAccess::currentCopy(v, "token-one");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->token, SettingsVault::tokenMark("token-one"));
    EXPECT_EQ(copy->token.find("token-one"), std::string::npos);
    EXPECT_FALSE(SettingsVaultTestAccess::currentCopy(v, "token-two"));
    SettingsVaultTestAccess::setKnownRevision(v, 5);
    EXPECT_FALSE(SettingsVaultTestAccess::currentCopy(v, "token-one"));

    SettingsVaultTestAccess::setKnownRevision(v, 4);
    ASSERT_TRUE(SettingsVaultTestAccess::currentCopy(v, "token-one"));
    v.invalidateAccount();
    EXPECT_EQ(SettingsVaultTestAccess::accountEpoch(v), 1);
    EXPECT_FALSE(SettingsVaultTestAccess::accountCopy(v));
    EXPECT_FALSE(SettingsVaultTestAccess::knownRevision(v));
    // A copy from before the sign-out, or made under another token, is not kept.
    SettingsVaultTestAccess::noteAccountCopy(v, 4, std::string("{}"), 0, "token-one");
    EXPECT_FALSE(SettingsVaultTestAccess::accountCopy(v));
    SettingsVaultTestAccess::noteAccountCopy(v, 4, std::string("{}"), 1, "token-two");
    EXPECT_FALSE(SettingsVaultTestAccess::accountCopy(v));
    SettingsVaultTestAccess::noteAccountCopy(v, 4, std::string("[1]"), 1, "token-one");
    EXPECT_FALSE(SettingsVaultTestAccess::accountCopy(v));

    const struct {
        std::optional<int> rev, epoch, known;
        std::optional<std::string> mark;
        bool usable;
    } rules[] = {
        {4, 0, 4, "m", true}, {4, 0, 5, "m", false}, {4, 1, 4, "m", false},
        {4, 0, 4, "x", false}, {std::nullopt, 0, 4, "m", false}, {4, 0, std::nullopt, "m", false},
    };
    for (const auto& r : rules)
        EXPECT_EQ(SettingsVault::copyUsable(r.rev, r.epoch, r.mark, r.known, 0, "m"), r.usable);
}

TEST_F(VaultEngine, AlreadySettledUnlessTheAccountMovedAway) {
    tokens->set("token-one");
    auto& v = vault();
    const ValueDict body{{"schema_version", Value(1)},
                         {"account", Value(ValueDict{{"blob", Value(R"({"clockFormat":"24h"})")}})}};
    EXPECT_FALSE(SettingsVaultTestAccess::alreadySettled(v, "stamp", body, "token-one"));
    SettingsVaultTestAccess::setLastSettled(v, std::string("stamp"));
    EXPECT_TRUE(SettingsVaultTestAccess::alreadySettled(v, "stamp", body, "token-one")); // no copy to disagree
    EXPECT_FALSE(SettingsVaultTestAccess::alreadySettled(v, "other", body, "token-one"));
    SettingsVaultTestAccess::setKnownRevision(v, 3);
    SettingsVaultTestAccess::noteAccountCopy(v, 3, std::string(R"({"clockFormat":"12h"})"), 0, "token-one");
    EXPECT_FALSE(SettingsVaultTestAccess::alreadySettled(v, "stamp", body, "token-one")); // another Mac moved it
    SettingsVaultTestAccess::noteAccountCopy(v, 3, std::string(R"({"clockFormat":"24h","owned_keys":[]})"), 0,
                                             "token-one");
    EXPECT_TRUE(SettingsVaultTestAccess::alreadySettled(v, "stamp", body, "token-one"));
    SettingsVaultTestAccess::setDedupe(v, false);
    EXPECT_FALSE(SettingsVaultTestAccess::alreadySettled(v, "stamp", body, "token-one"));
}

TEST(SettingsVaultPullRules, GateAndUsableAnswer) {
    using orv::PullGate;
    EXPECT_EQ(SettingsVault::pullGate(false, false, false), PullGate::go); // an armed backup does not stop a pull
    EXPECT_EQ(SettingsVault::pullGate(false, true, false), PullGate::wait);
    EXPECT_EQ(SettingsVault::pullGate(false, false, true), PullGate::wait);
    EXPECT_EQ(SettingsVault::pullGate(true, true, true), PullGate::busy);
    EXPECT_TRUE(SettingsVault::pullAnswerUsable(2, 2, 5, 5, false, false));
    EXPECT_FALSE(SettingsVault::pullAnswerUsable(2, 3, 5, 5, false, false)); // signed out meanwhile
    EXPECT_FALSE(SettingsVault::pullAnswerUsable(2, 2, 5, 6, false, false)); // an upload started
    EXPECT_FALSE(SettingsVault::pullAnswerUsable(2, 2, 5, 5, true, false));
    EXPECT_FALSE(SettingsVault::pullAnswerUsable(2, 2, 5, 5, false, true));
}

TEST(SettingsVaultMark, IsTwentyFourHexDigitsAndStable) {
    const std::string mark = SettingsVault::tokenMark("a.b.c");
    EXPECT_EQ(mark.size(), 24u);
    EXPECT_EQ(mark.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(mark, SettingsVault::tokenMark("a.b.c"));
    EXPECT_NE(mark, SettingsVault::tokenMark("a.b.d"));
}

TEST_F(VaultEngine, TheTraceKeepsItsNewest300Lines) {
    auto& v = vault();
    SettingsVaultTestAccess::onQueue(v, [&] {
        for (int i = 1; i <= 302; ++i) v.trace("line " + std::to_string(i));
    });
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 3");
    EXPECT_EQ(lines.back(), "line 302");
    const auto raw = read(SettingsVault::traceFile);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->substr(0, 21).find_first_not_of("0123456789-:TZ "), std::string::npos) << raw->substr(0, 21);
}

TEST_F(VaultEngine, PullFailuresAnswerWhileTheQueueIsHeld) {
    auto& v = vault();
    SettingsVaultTestAccess::setPullFailures(v, 3);
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    std::atomic<bool> running{false};
    v.onVaultQueue([&running, held] {
        running = true;
        held.wait();
    });
    while (!running) std::this_thread::yield();
    EXPECT_EQ(v.currentPullFailures(), 3); // read while the queue is held
    release.set_value();
    v.drainForSelfTest();
}

TEST_F(VaultEngine, TheNoticeIsPostedWithoutWaitingForTheMainThread) {
    int seen = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        SettingsVault::resolvedFromAccount, platform::Delivery::MainQueue, [&](const platform::Notification&) { ++seen; });
    // Posted from another thread while the main thread is busy here: it returns.
    std::thread poster([] { SettingsVault::announceResolvedFromAccount(); });
    poster.join();
    EXPECT_EQ(seen, 0); // delivered only when the main loop turns
    platform::Clock::advance(0.3);
    EXPECT_EQ(seen, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(VaultEngine, ABlockOnTheQueueMayReleaseTheVault) {
    auto& v = vault();
    (void)v;
    std::weak_ptr<SettingsVault> weak = shared();
    auto keep = shared();
    shared().reset();
    SettingsVault* raw = keep.get();
    std::atomic<bool> ran{false};
    raw->onVaultQueue([held = std::move(keep), &ran]() mutable {
        held.reset(); // the last holder lets go on the vault's own queue
        ran = true;
    });
    while (!ran) std::this_thread::yield();
    EXPECT_TRUE(weak.expired());
}

} // namespace
