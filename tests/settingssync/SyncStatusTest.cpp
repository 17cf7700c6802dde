// The sync status: the answer-code table, headlines and details, the clock
// text, the status file's JSON form, the bounded-wait reader and the
// publisher that writes only changed bytes.
#include "tests/settingssync/VaultFixture.hpp"

#include <atomic>
#include <future>
#include <sys/stat.h>
#include <thread>

#include "Orvelline/settingssync/SyncHealth.hpp"
#include "tests/support/TimeFixtures.hpp"

namespace {

using namespace vaulttest;
using orv::SyncHealth;
using orv::SyncStatus;
using orv::syncHealthFromJSON;
using orv::syncHealthJSON;
using State = SyncHealth::State;

// 2026-12-17 15:00:00 and 15:07:00 in UTC.
constexpr double at1500 = 1797519600;
constexpr double at1507 = at1500 + 7 * 60;

TEST(SyncHealthRules, TheAnswerCodeDecidesTheStateAndItsError) {
    const struct {
        std::optional<int> code;
        State state;
        std::optional<std::string> error;
    } rows[] = {
        {std::nullopt, State::unknown, std::nullopt},
        {-2, State::offline, "the account's answer could not be read"},
        {401, State::expired, "the account refused this Mac's sign-in"},
        {200, State::signedIn, std::nullopt},
        {503, State::offline, "the account answered 503"},
        {404, State::offline, "the account answered 404"},
        {-1, State::offline, "the account did not answer"},
        {0, State::offline, "the account did not answer"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code ? std::to_string(*r.code) : "none");
        const SyncHealth h = SettingsVault::health(true, r.code, at1500, std::nullopt, std::nullopt, false);
        EXPECT_EQ(h.state, r.state);
        EXPECT_EQ(h.error, r.error);
        EXPECT_TRUE(h.syncOn);
        EXPECT_EQ(h.lastCheck, at1500);
        EXPECT_FALSE(h.personID);
        // Signed out wins over every code, 200 included.
        EXPECT_EQ(SettingsVault::health(false, r.code, at1500, at1500, at1500, true), SyncHealth::signedOut());
    }
}

TEST(SyncHealthRules, FirstSyncIsPendingOnlyWithNoRevisionAndNoAnswer) {
    EXPECT_TRUE(SettingsVault::firstSyncPending(std::nullopt, std::nullopt));
    EXPECT_FALSE(SettingsVault::firstSyncPending(std::nullopt, at1500));
    EXPECT_FALSE(SettingsVault::firstSyncPending(0, std::nullopt));
}

TEST(SyncHealthRules, EveryHeadlineRow) {
    timetest::PinnedDefaults zone("UTC", "de_DE");
    const auto make = [](State s, bool syncOn, bool pending, std::optional<double> check) {
        SyncHealth h;
        h.state = s;
        h.syncOn = syncOn;
        h.firstSyncPending = pending;
        h.lastCheck = check;
        return h;
    };
    const struct {
        SyncHealth health;
        std::string headline;
    } rows[] = {
        {SyncHealth::signedOut(), "Signed out"},
        {make(State::signedIn, false, true, at1500), "Signed in, sync is off"},
        {make(State::signedIn, true, true, at1500), "First sync pending"},
        {make(State::signedIn, true, false, std::nullopt), "Syncing"},
        {make(State::signedIn, true, false, at1500), "Syncing, checked 3pm"},
        {make(State::signedIn, true, false, at1507), "Syncing, checked 3:07pm"},
        {make(State::expired, true, false, at1500), "Sign-in expired: sign in again"},
        {make(State::offline, true, false, at1500), "Offline: changes wait on this Mac and send when it reconnects"},
        {make(State::unknown, false, true, std::nullopt), "Signed in, sync is off"},
        {make(State::unknown, true, true, std::nullopt), "First sync pending"},
        {make(State::unknown, true, false, std::nullopt), "Signed in, checking the account"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.health.headline(), r.headline);
}

TEST(SyncHealthRules, AFinalPutAnswerSaysTheChangeWasRefusedNotThatItWaits) {
    const SyncHealth refused = SettingsVault::health(true, 404, at1500, std::nullopt, std::nullopt, false, true);
    EXPECT_EQ(refused.state, State::offline); // the status file stays as it was
    EXPECT_EQ(refused.headline(), "The account refused this Mac's last change");
    EXPECT_EQ(refused.detail(), "The account answered 404");
    // 401 keeps its own headline; a no-answer never counts as refused.
    EXPECT_EQ(SettingsVault::health(true, 401, at1500, {}, {}, false, true).headline(), "Sign-in expired: sign in again");
    EXPECT_EQ(SettingsVault::health(true, -1, at1500, {}, {}, false, true).headline(),
              "Offline: changes wait on this Mac and send when it reconnects");
    EXPECT_EQ(SettingsVault::health(true, 503, at1500, {}, {}, false, false).headline(),
              "Offline: changes wait on this Mac and send when it reconnects");
}

TEST(SyncHealthRules, TheDetailJoinsItsPartsAndHidesAnErrorWhileSignedIn) {
    timetest::PinnedDefaults zone("UTC", "de_DE");
    SyncHealth h = SettingsVault::health(true, 503, at1500, at1507, at1500 - 3600, false);
    EXPECT_EQ(h.detail(), "Last sent 3:07pm \u00B7 last received 2pm \u00B7 the account answered 503");
    EXPECT_EQ(SettingsVault::health(true, -1, {}, {}, {}, false).detail(), "The account did not answer");
    EXPECT_FALSE(SettingsVault::health(true, 200, at1500, {}, {}, false).detail());
    EXPECT_FALSE(SyncHealth::signedOut().detail());

    const SyncHealth ok = SettingsVault::health(true, 200, at1500, at1507, at1500, false);
    const std::string line = ok.headline() + ". " + ok.detail().value_or("");
    EXPECT_EQ(line, "Syncing, checked 3pm. Last sent 3:07pm \u00B7 last received 3pm");

    SyncHealth odd = ok;
    odd.error = "the account answered 500";
    EXPECT_EQ(odd.detail(), "Last sent 3:07pm \u00B7 last received 3pm");
}

TEST(SyncHealthRules, TheClockFollowsTheSystemZone) {
    timetest::PinnedDefaults zone("America/New_York", "de_DE");
    EXPECT_EQ(SyncHealth::clock(at1500), "10am");
    EXPECT_EQ(SyncHealth::clock(at1507), "10:07am");
}

TEST(SyncHealthRules, AcceptsComparesOnlyWhileSignedIn) {
    const SyncHealth in = SettingsVault::health(true, 200, {}, {}, {}, false);
    EXPECT_TRUE(in.accepts(std::nullopt, std::nullopt));
    EXPECT_TRUE(in.accepts("a", "a"));
    EXPECT_FALSE(in.accepts("a", std::nullopt));
    EXPECT_FALSE(SyncHealth::signedOut().accepts(std::nullopt, std::nullopt));
}

TEST(SyncHealthRules, TheJsonFormHasNoNullsAndDatesSince2001) {
    const SyncHealth h = SettingsVault::health(true, 503, at1500, std::nullopt, std::nullopt, false);
    const auto text = syncHealthJSON(h);
    ASSERT_TRUE(text);
    const auto value = Value::fromJsonText(*text);
    ASSERT_TRUE(value && value->asDictionary());
    const ValueDict& d = *value->asDictionary();
    std::vector<std::string> keys;
    for (const auto& [k, v] : d) {
        keys.push_back(k);
        EXPECT_FALSE(v.isNull()) << k;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"error", "firstSyncPending", "lastCheck", "state", "syncOn"}));
    EXPECT_EQ(d.at("state").asString(), "offline");
    EXPECT_EQ(d.at("lastCheck").asDouble(), at1500 - 978307200);
    EXPECT_EQ(d.at("syncOn").asBool(), true);
    EXPECT_EQ(syncHealthFromJSON(*text), h);

    EXPECT_EQ(syncHealthJSON(SyncHealth::signedOut()), R"({"firstSyncPending":false,"state":"signedOut","syncOn":false})");
    // Reading needs the three required keys and a known state; unknown keys are ignored.
    EXPECT_FALSE(syncHealthFromJSON(R"({"state":"signedIn","syncOn":true})"));
    EXPECT_FALSE(syncHealthFromJSON(R"({"state":"asleep","syncOn":true,"firstSyncPending":false})"));
    EXPECT_TRUE(syncHealthFromJSON(R"({"state":"signedIn","syncOn":true,"firstSyncPending":false,"x":1})"));
}

class SyncStatusReader : public VaultTest {
protected:
    // Holds the vault queue until the returned promise is kept.
    std::promise<void> hold(SettingsVault& v) {
        std::promise<void> release;
        std::shared_future<void> held = release.get_future().share();
        auto running = std::make_shared<std::atomic<bool>>(false);
        v.onVaultQueue([running, held] {
            *running = true;
            held.wait();
        });
        while (!*running) std::this_thread::yield();
        return release;
    }
};

TEST_F(SyncStatusReader, AFreshVaultHeldBusyAnswersTheFallbackUnderEpochMinusOne) {
    auto& v = vault();
    auto release = hold(v);
    const SyncStatus in = v.syncStatus(true, 0);
    EXPECT_EQ(in.epoch, -1);
    EXPECT_EQ(in.health.state, State::unknown);
    EXPECT_TRUE(in.health.firstSyncPending);
    EXPECT_EQ(in.health.headline(), "First sync pending");
    EXPECT_EQ(v.syncStatus(false, 0), (SyncStatus{-1, SyncHealth::signedOut()}));
    release.set_value();
    v.drainForSelfTest();
}

TEST_F(SyncStatusReader, ABusyQueueGivesTheLastStatusComputed) {
    auto& v = vault();
    SettingsVaultTestAccess::setKnownRevision(v, 4);
    const SyncStatus first = v.syncStatus(true, 30); // an idle queue answers at once
    EXPECT_EQ(first.epoch, 0);
    EXPECT_EQ(first.health.headline(), "Signed in, checking the account");

    v.invalidateAccount(); // a later epoch the held reader cannot see yet
    v.drainForSelfTest();
    auto release = hold(v);
    EXPECT_EQ(v.syncStatus(true, 0), first);
    release.set_value();
    v.drainForSelfTest();
    // The computation the caller gave up on still lands for the next call.
    auto again = hold(v);
    const SyncStatus late = v.syncStatus(true, 0);
    EXPECT_EQ(late.epoch, 1);
    EXPECT_TRUE(late.health.firstSyncPending);
    again.set_value();
    v.drainForSelfTest();
}

TEST_F(SyncStatusReader, UnchangedFactsArePublishedOnce) {
    tokens->set("sync-token");
    auto& v = vault();
    const std::string file = this->file(SettingsVault::statusFile);
    v.invalidateAccount(); // publishes
    v.drainForSelfTest();
    const auto text = read(SettingsVault::statusFile);
    ASSERT_TRUE(text);
    EXPECT_EQ(syncHealthFromJSON(*text).value_or(SyncHealth::signedOut()).state, State::unknown);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_EQ(::unlink(file.c_str()), 0);
    v.invalidateAccount(); // the same facts: nothing is written
    v.drainForSelfTest();
    EXPECT_FALSE(read(SettingsVault::statusFile));

    tokens->set(std::nullopt); // signed out is a new status
    v.invalidateAccount();
    v.drainForSelfTest();
    EXPECT_EQ(read(SettingsVault::statusFile), R"({"firstSyncPending":false,"state":"signedOut","syncOn":false})");
}

} // namespace
