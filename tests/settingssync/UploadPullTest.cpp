// Backups, pulls and restores against a stand-in of the settings record
// that answers at once or holds its answers for a race, on virtual time.
#include "tests/settingssync/VaultFixture.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <sys/stat.h>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/settingssync/SyncHealth.hpp"
#include "Orvelline/settingssync/SyncTrace.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace {

using namespace vaulttest;
using orv::RestoreOutcome;
using orv::SyncTrace;

// The record as the account service keeps it: one account half with a
// revision, this Mac's device half, 409 for a stale base.
class Hub {
public:
    struct Put {
        ValueDict body;
    };
    SettingsVault::Transport transport() {
        return [this](const ValueDict& body, const std::string& token, SettingsVault::PutDone done) {
            std::lock_guard lk(mu_);
            puts.push_back({body});
            tokensSeen.push_back(token);
            auto answer = [this, body, done] { answerPut(body, done); };
            if (holdPuts) held.push_back(answer);
            else answer();
        };
    }
    SettingsVault::Reader reader() {
        return [this](const std::string&, std::optional<int> have, SettingsVault::GetDone done) {
            std::lock_guard lk(mu_);
            gets.push_back(have);
            auto answer = [this, have, done] { answerGet(have, done); };
            if (holdGets) held.push_back(answer);
            else answer();
        };
    }
    void release() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lk(mu_);
            now.swap(held);
        }
        for (auto& a : now) a();
    }

    int revision = 0;
    std::optional<std::string> account, device;
    std::optional<std::string> rawGet; // answers every GET with these bytes
    std::deque<std::optional<int>> putScript; // statuses answered instead of storing
    bool offline = false;
    size_t limit = 262144;
    std::atomic<bool> holdPuts{false}, holdGets{false};
    std::vector<Put> puts;
    std::vector<std::optional<int>> gets;
    std::vector<std::string> tokensSeen;

private:
    void answerPut(const ValueDict& body, const SettingsVault::PutDone& done) {
        if (offline) return done(std::nullopt, std::nullopt);
        if (!putScript.empty()) {
            const auto s = putScript.front();
            putScript.pop_front();
            return done(s, s == 200 ? std::optional<int>(revision) : std::nullopt);
        }
        const auto half = [&](const char* f) -> std::optional<std::string> {
            const auto it = body.find(f);
            if (it == body.end()) return std::nullopt;
            return it->second.find("blob")->asString();
        };
        for (const char* f : {"account", "device"})
            if (const auto b = half(f); b && b->size() > limit) return done(413, std::nullopt);
        if (const auto a = half("account")) {
            const Value* base = body.at("account").find("base_revision");
            if (base && int(base->doubleOrZero()) != revision) return done(409, std::nullopt);
            account = a;
            revision += 1;
        }
        if (const auto d = half("device")) device = d;
        done(200, revision);
    }
    void answerGet(std::optional<int> have, const SettingsVault::GetDone& done) {
        if (offline) return done(std::nullopt, std::nullopt);
        if (rawGet) return done(200, rawGet);
        if (have && *have == revision && account) return done(200, R"({"unchanged":true,"revision":)" + std::to_string(revision) + "}");
        ValueDict answer;
        if (account) answer["account"] = Value(ValueDict{{"revision", Value(revision)}, {"blob", Value(*account)}});
        if (device) answer["device"] = Value(ValueDict{{"blob", Value(*device)}});
        done(200, Value(answer).toJsonText());
    }
    std::mutex mu_;
    std::vector<std::function<void()>> held;
};

class SettingsUpload : public VaultTest {
protected:
    void SetUp() override {
        VaultTest::SetUp();
        defaults().removePersistentDomain(platform::Defaults::appDomain());
        tokens->set("token-one");
        v_ = SettingsVault::create(config(), [box = tokens] { return box->get(); }, hub.transport(), hub.reader());
    }
    void TearDown() override {
        v_.reset();
        defaults().removePersistentDomain(platform::Defaults::appDomain());
        VaultTest::TearDown();
    }
    SettingsVault& v() { return *v_; }
    // Runs the queue and its timers for `seconds` of virtual time.
    // Answers queue their handling behind the drain that made them, so the
    // queue is drained until a hop chain (read, reconcile, send, answer) ends.
    void drain() {
        for (int i = 0; i < 12; ++i) v().drainForSelfTest();
    }
    void settle(double seconds = 0) {
        drain();
        for (double t = 0; t < seconds; t += 0.1) {
            platform::Clock::advance(0.1);
            drain();
        }
    }
    void backup() {
        v().backupNow();
        settle();
    }
    std::string last() {
        const auto lines = traceLines();
        return lines.empty() ? "" : lines.back();
    }
    std::optional<Value> accountValue(const std::string& key) {
        if (!hub.account) return std::nullopt;
        const auto b = blob(*hub.account);
        const auto it = b.find(key);
        return it == b.end() ? std::nullopt : std::optional<Value>(it->second);
    }
    bool traced(const std::string& line) {
        for (const auto& l : traceLines())
            if (l == line) return true;
        return false;
    }

    orvtest::VirtualTime time;
    Hub hub;
    std::shared_ptr<SettingsVault> v_;
};

TEST_F(SettingsUpload, TheStatusFollowsTheAnswersAndSaysWhenAChangeWasRefusedForGood) {
    const auto status = [&] {
        const auto text = read(SettingsVault::statusFile);
        return text ? orv::syncHealthFromJSON(*text) : std::nullopt;
    };
    defaults().set("clockFormat", "24h");
    backup();
    ASSERT_TRUE(status());
    EXPECT_EQ(status()->state, orv::SyncHealth::State::signedIn);
    EXPECT_TRUE(status()->lastSent);
    EXPECT_EQ(v().syncHealth(true).headline().rfind("Syncing, checked ", 0), 0u);

    defaults().set("clockFormat", "12h");
    hub.putScript = {404};
    backup();
    const auto refused = v().syncStatus(true, 30).health;
    EXPECT_EQ(refused.headline(), "The account refused this Mac's last change");
    EXPECT_EQ(refused.error, "the account answered 404");
    EXPECT_EQ(status()->state, orv::SyncHealth::State::offline);

    // The account is over its size limit: every upload is refused for good.
    hub.limit = 10;
    defaults().set("clockFormat", "h11");
    backup();
    EXPECT_EQ(v().syncStatus(true, 30).health.error, "the account answered 413");
    // No pull answer clears it, answered or not: no pull sends the change.
    for (const bool offline : {false, true}) {
        hub.offline = offline;
        v().pullAccount("pull");
        settle();
        const auto h = v().syncStatus(true, 30).health;
        EXPECT_EQ(h.headline(), "The account refused this Mac's last change") << offline;
        EXPECT_EQ(status()->state, orv::SyncHealth::State::offline);
        EXPECT_EQ(status()->error, "the account answered 413");
    }
    // Nor does the same body offered again.
    hub.offline = false;
    backup();
    EXPECT_TRUE(v().syncStatus(true, 30).health.changeRefused);

    // A changed body the account takes clears it.
    hub.limit = 262144;
    defaults().set("clockFormat", "h23");
    backup();
    EXPECT_EQ(status()->state, orv::SyncHealth::State::signedIn);
    EXPECT_FALSE(v().syncStatus(true, 30).health.changeRefused);

    hub.putScript = {413};
    defaults().set("clockFormat", "h24");
    backup();
    EXPECT_TRUE(v().syncStatus(true, 30).health.changeRefused);
    v().invalidateAccount(); // a sign-out clears it too
    settle();
    EXPECT_EQ(v().syncStatus(true, 30).health.headline(), "First sync pending");
}

// Settings another Mac changed show here at once: one run of the hooks per
// pull or restore that changed a value, none for one that changed nothing.
TEST_F(SettingsUpload, APullOrRestoreThatChangesAValueRunsTheSettingsHooksOnce) {
    struct Hooks {
        std::function<void()> combined = orv::SettingsBridge::syncCombined, battery = orv::SettingsBridge::syncBattery,
                              hide = orv::SettingsBridge::syncHide;
        ~Hooks() {
            orv::SettingsBridge::syncCombined = combined;
            orv::SettingsBridge::syncBattery = battery;
            orv::SettingsBridge::syncHide = hide;
        }
    } kept;
    std::vector<std::string> ran;
    orv::SettingsBridge::syncCombined = [&] { ran.push_back("combined"); };
    orv::SettingsBridge::syncBattery = [&] { ran.push_back("battery"); };
    orv::SettingsBridge::syncHide = [&] { ran.push_back("hide"); };
    const auto pull = [&] {
        v().pullAccount("pull");
        settle();
        platform::MainLoop::runFor(0);
    };
    const std::vector<std::string> once{"combined", "battery", "hide"};

    hub.account = R"({"weatherEnabled":true,"bluetoothEnabled":true})";
    hub.revision = 1;
    pull();
    EXPECT_EQ(defaults().get("weatherEnabled"), Value(true));
    EXPECT_EQ(ran, once);

    ran.clear();
    pull(); // the same values again
    EXPECT_TRUE(ran.empty());

    hub.account = R"({"weatherEnabled":false,"bluetoothEnabled":true})";
    hub.revision = 2;
    v().restoreOnSignIn();
    settle();
    platform::MainLoop::runFor(0);
    EXPECT_EQ(defaults().get("weatherEnabled"), Value(false));
    EXPECT_EQ(ran, once);

    ran.clear();
    v().restoreOnSignIn();
    settle();
    platform::MainLoop::runFor(0);
    EXPECT_TRUE(ran.empty());
}

TEST_F(SettingsUpload, FirstUploadReadsThenGoesReadFreeAndNeverRepeatsABody) {
    defaults().set("clockFormat", "24h");
    backup();
    EXPECT_EQ(hub.gets.size(), 1u); // the pre-upload read
    EXPECT_EQ(hub.revision, 1);
    EXPECT_EQ(accountValue("clockFormat"), Value("24h"));
    EXPECT_EQ(last(), "put: answered 200");
    const Value* base = hub.puts[0].body.at("account").find("base_revision");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->doubleOrZero(), 0);

    for (int i = 0; i < 5; ++i) backup();
    EXPECT_EQ(hub.puts.size(), 1u);
    EXPECT_EQ(last(), "backup: skipped, same body already settled");

    defaults().set("clockFormat", "12h");
    backup();
    EXPECT_EQ(hub.gets.size(), 1u); // the copy at revision 1 was current
    EXPECT_TRUE(traced("backup: no pre-upload read; the account copy at revision 1 is current"));
    EXPECT_EQ(hub.revision, 2);
    EXPECT_EQ(hub.puts[1].body.at("account").find("base_revision")->doubleOrZero(), 1);
    EXPECT_EQ(SettingsVaultTestAccess::readFreeSends(v()), 1);
    EXPECT_EQ(SettingsVaultTestAccess::preUploadReads(v()), 1);
    // The step trace has the body's milestones, never the token. It is
    // written on its own queue: wait (at most 10 s) for the last milestone.
    std::optional<std::string> steps;
    for (int i = 0; i < 500; ++i) {
        steps = read(SyncTrace::fileName);
        if (steps && steps->find("sync acked app=trovanel rev=2") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(steps);
    for (const char* step : {"sync written app=trovanel", "sync sent app=trovanel", "sync acked app=trovanel rev=2"})
        EXPECT_NE(steps->find(step), std::string::npos) << step;
    EXPECT_EQ(steps->find("token-one"), std::string::npos);
}

TEST_F(SettingsUpload, EveryPutAnswer) {
    const struct {
        std::optional<int> status;
        std::string line;
        bool settled;
        int code;
    } cases[] = {
        {200, "put: answered 200", true, 200},          {400, "put: answered 400", true, 400},
        {401, "put: answered 401", true, 401},          {404, "put: answered 404", true, 404},
        {408, "put: answered 408", false, 408},         {429, "put: answered 429", false, 429},
        {503, "put: answered 503", false, 503},         {std::nullopt, "put: answered no response", false, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        defaults().set("clockFormat", "v" + std::to_string(++n)); // a new body each time
        hub.putScript = {c.status};
        const size_t before = hub.puts.size();
        backup();
        EXPECT_EQ(hub.puts.size(), before + 1);
        EXPECT_EQ(last(), c.line);
        EXPECT_EQ(SettingsVaultTestAccess::lastAnswerCode(v()), c.code);
        EXPECT_EQ(SettingsVaultTestAccess::lastSettled(v()).has_value(), c.settled);
        EXPECT_FALSE(SettingsVaultTestAccess::inFlight(v()));
        EXPECT_FALSE(SettingsVaultTestAccess::transactionActive(v()));
        // Settled: the same body is not sent again; otherwise the next trigger resends it.
        backup();
        EXPECT_EQ(hub.puts.size(), before + (c.settled ? 1 : 2));
    }
}

TEST_F(SettingsUpload, AnOversizedDeviceHalfGivesWayThenTheAccountHalfIsFinal) {
    defaults().set("clockFormat", "24h");
    defaults().set("batteryMacNameText", std::string(300, 'x'));
    hub.limit = 200;
    backup();
    ASSERT_EQ(hub.puts.size(), 2u);
    EXPECT_TRUE(traced("put: device half refused (413: too large); sending the account half alone, so the "
                       "account's device copy of this Mac stays as it was"));
    EXPECT_FALSE(hub.puts[1].body.count("device"));
    EXPECT_EQ(hub.revision, 1);

    hub.limit = 10; // now the account half is too large as well
    defaults().set("clockFormat", "12h");
    backup();
    EXPECT_EQ(hub.puts.size(), 4u);
    EXPECT_EQ(last(), "put: answered 413");
    backup();
    EXPECT_EQ(hub.puts.size(), 4u); // final for those bytes
}

TEST_F(SettingsUpload, ConflictsReadAgainAfterAGrowingDelay) {
    defaults().set("clockFormat", "24h");
    hub.putScript = {409, 409, 409, 409};
    backup();
    settle(0.3);
    settle(0.5);
    settle(0.7);
    settle(31);
    std::vector<std::string> delays;
    for (const auto& l : traceLines())
        if (l.rfind("put: 409", 0) == 0) delays.push_back(l);
    EXPECT_EQ(delays, (std::vector<std::string>{
                          "put: 409, the account moved; reading again in 0.2 s (streak 1)",
                          "put: 409, the account moved; reading again in 0.4 s (streak 2)",
                          "put: 409, the account moved; reading again in 0.6000000000000001 s (streak 3)",
                          "put: 409, the account moved; reading again in 30.0 s (streak 4)",
                      }));
    EXPECT_EQ(hub.revision, 1); // the fifth send is stored
    EXPECT_EQ(hub.gets.size(), 5u);
}

TEST_F(SettingsUpload, AnotherMacsChangeIsAdoptedAfterAConflictAndBothValuesEndUp) {
    defaults().set("clockFormat", "24h");
    backup(); // revision 1, copy kept
    // Another Mac writes before this Mac's next read-free upload.
    auto other = blob(*hub.account);
    other["clockEnabled"] = Value(false);
    hub.account = *SettingsVault::json(Value(other));
    hub.revision = 2;
    defaults().set("metricsEnabled", true);
    backup();
    EXPECT_TRUE(traced("put: 409, the account moved; reading again in 0.2 s (streak 1)"));
    settle(0.5);
    EXPECT_TRUE(traced("backup: adopted from the account: clockEnabled"));
    EXPECT_EQ(defaults().get("clockEnabled"), Value(false));
    EXPECT_EQ(accountValue("clockEnabled"), Value(false));
    EXPECT_EQ(accountValue("metricsEnabled"), Value(true));
    EXPECT_EQ(hub.revision, 3);
}

TEST_F(SettingsUpload, WithNoBaseTheAccountsValuesAreTakenBeforeSending) {
    hub.account = R"({"clockFormat":"12h","owned_keys":["clockFormat"]})";
    hub.revision = 4;
    defaults().set("clockFormat", "24h");
    defaults().set("metricsEnabled", true);
    backup();
    EXPECT_EQ(defaults().get("clockFormat"), Value("12h")); // another Mac's value, not replaced unseen
    EXPECT_EQ(accountValue("clockFormat"), Value("12h"));
    EXPECT_EQ(accountValue("metricsEnabled"), Value(true));
    EXPECT_EQ(hub.revision, 5);
}

TEST_F(SettingsUpload, AnAnswerFromBeforeASignOutChangesNothing) {
    defaults().set("clockFormat", "24h");
    hub.holdPuts = true;
    backup();
    ASSERT_EQ(hub.puts.size(), 1u);
    v().invalidateAccount();
    settle();
    hub.release();
    settle();
    EXPECT_FALSE(SettingsVaultTestAccess::knownRevision(v()));
    EXPECT_FALSE(SettingsVaultTestAccess::accountCopy(v()));
    EXPECT_FALSE(SettingsVaultTestAccess::lastSettled(v()));
    EXPECT_FALSE(SettingsVaultTestAccess::lastAnswerCode(v()));
    EXPECT_FALSE(SettingsVaultTestAccess::inFlight(v()));
    EXPECT_FALSE(SettingsVaultTestAccess::transactionActive(v()));
}

TEST_F(SettingsUpload, SignedOutNothingIsSent) {
    tokens->set(std::nullopt);
    defaults().set("clockFormat", "24h");
    v().scheduleBackup();
    backup();
    settle(2);
    EXPECT_TRUE(hub.puts.empty());
    EXPECT_TRUE(hub.gets.empty());
    EXPECT_EQ(last(), "backup: skipped, no sync token");
}

TEST_F(SettingsUpload, FailedReadsBackOffAndTheChangeArrivesByItself) {
    defaults().set("clockFormat", "24h");
    hub.offline = true;
    std::vector<double> backoffs;
    backup();
    EXPECT_EQ(last(), "backup: pre-upload read failed (-1)");
    backoffs.push_back(SettingsVaultTestAccess::retryBackoff(v()));
    for (int i = 0; i < 5; ++i) {
        backup(); // inside the back-off: nothing is tried
        EXPECT_EQ(last().rfind("backup: skipped, read backoff until ", 0), 0u) << last();
        const size_t lines = traceLines().size();
        backup(); // said once per back-off
        EXPECT_EQ(traceLines().size(), lines);
        settle(backoffs.back() + 1.2); // the armed backup fails again
        backoffs.push_back(SettingsVaultTestAccess::retryBackoff(v()));
    }
    EXPECT_EQ(backoffs, (std::vector<double>{60, 120, 240, 480, 900, 900}));
    EXPECT_EQ(hub.gets.size(), 6u);
    hub.offline = false;
    settle(901.2);
    EXPECT_EQ(accountValue("clockFormat"), Value("24h"));
    EXPECT_EQ(SettingsVaultTestAccess::retryBackoff(v()), 0);
}

TEST_F(SettingsUpload, AChangeDuringAnUploadMakesExactlyOneMoreBackup) {
    defaults().set("clockFormat", "24h");
    hub.holdGets = true;
    v().backupNow();
    settle();
    defaults().set("clockFormat", "12h");
    for (int i = 0; i < 3; ++i) v().backupNow();
    settle();
    EXPECT_EQ(last(), "backup: queued behind an upload in flight");
    hub.holdGets = false;
    hub.release();
    settle();
    EXPECT_EQ(hub.puts.size(), 1u); // the reconcile sent the newest body; the queued backup finds it settled
    EXPECT_EQ(accountValue("clockFormat"), Value("12h"));
    backup();
    EXPECT_EQ(hub.puts.size(), 1u);
}

// A launch holds its uploads while its items take their seats and its
// restore lands: the seat writes, the restore's seed and layout sync's
// requests of those seconds leave in one upload at the hold's end.
TEST_F(SettingsUpload, ALaunchSendsItsFirstSecondsInOneUpload) {
    v().holdBackupsFor(SettingsVault::launchSettleSeconds);
    v().startObserving();
    v().restoreOnSignIn();
    const char* seat = "NSStatusItem Preferred Position orvelline.clock";
    struct Step {
        double at;
        std::function<void()> act;
    } steps[] = {
        {1, [&] { defaults().set(seat, 1200.0); }},
        {3, [&] { defaults().set("NSStatusItem Preferred Position orvelline.weather", 1160.0); }},
        {6, [&] { v().backupNow(); }}, // layout sync's request after its launch pull
        {10, [&] { defaults().set(seat, 1180.0); }},
        {18, [&] { defaults().set("clockFormat", "24h"); }},
        {27, [&] { defaults().set(seat, 1170.0); }},
    };
    double now = 0;
    for (const auto& step : steps) {
        settle(step.at - now);
        now = step.at;
        step.act();
    }
    settle(SettingsVault::launchSettleSeconds - 0.5 - now);
    EXPECT_TRUE(hub.puts.empty()) << "an upload inside the launch's hold";
    settle(1.5);
    ASSERT_EQ(hub.puts.size(), 1u);
    EXPECT_EQ(accountValue("clockFormat"), Value("24h"));
    ASSERT_TRUE(hub.device);
    EXPECT_EQ(blob(*hub.device)[seat].doubleOrZero(), 1170) << *hub.device;

    // After the hold a change leaves a second later, as ever.
    defaults().set("clockFormat", "12h");
    settle(1.5);
    EXPECT_EQ(hub.puts.size(), 2u);
    EXPECT_EQ(accountValue("clockFormat"), Value("12h"));
}

TEST(SettingsRecordBody, FingerprintsDependOnTokenNotBaseRevision) {
    ValueDict body{{"schema_version", Value(1)}, {"account", Value(ValueDict{{"blob", Value("{}")}})}};
    const std::string one = SettingsVault::fingerprint(body, "token-one");
    EXPECT_EQ(one.size(), 64u);
    EXPECT_NE(one, SettingsVault::fingerprint(body, "token-two"));
    EXPECT_EQ(SettingsVault::answeredRevision(R"({"revision":3})"), 3);
    EXPECT_EQ(SettingsVault::answeredRevision(R"({"account":{"revision":4}})"), 4);
    EXPECT_EQ(SettingsVault::answeredRevision(R"({"error":"x"})"), std::nullopt);
    EXPECT_EQ(SettingsVault::recordAddress("https://accounts.zentrova.com", "trovanel"),
              "https://accounts.zentrova.com/api/settings/trovanel");
    EXPECT_EQ(SettingsVault::recordAddress("http://accounts.zentrova.com/", "trovanel"), std::nullopt);
    EXPECT_EQ(SettingsVault::recordAddress("https://", "trovanel"), std::nullopt);
}

TEST_F(SettingsUpload, TheBaseRevisionNeverChangesTheFingerprint) {
    defaults().set("clockFormat", "24h");
    const auto a = SettingsVaultTestAccess::onQueue(v(), [&] { return v().buildBody("token-one"); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->stamp, SettingsVault::fingerprint(a->body, "token-one"));
    backup();
    ASSERT_EQ(hub.puts.size(), 1u);
    EXPECT_EQ(SettingsVaultTestAccess::lastSettled(v()), a->stamp); // sent with base_revision 0
}

// ---- Pulls ----

TEST_F(SettingsUpload, PullsWaitBehindAnUploadAndShareOneRead) {
    defaults().set("clockFormat", "24h");
    hub.holdGets = true;
    v().backupNow();
    settle();
    std::vector<bool> results;
    std::mutex mu;
    for (int i = 0; i < 2; ++i)
        v().pullAccount("pull", false, [&](bool applied) {
            std::lock_guard lk(mu);
            results.push_back(applied);
        });
    settle();
    EXPECT_EQ(last(), "pull: waiting for the upload in flight, runs when it finishes");
    hub.holdGets = false;
    hub.release();
    settle();
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(hub.gets.size(), 2u); // the upload's read and one "poll"
}

TEST_F(SettingsUpload, ASecondPullIsRefusedAndAnArmedBackupDoesNotStopOne) {
    hub.account = R"({"clockFormat":"12h"})";
    hub.revision = 1;
    hub.holdGets = true;
    v().scheduleBackup(); // armed only
    std::optional<bool> first, second;
    v().pullAccount("pull", false, [&](bool a) { first = a; });
    v().pullAccount("pull", false, [&](bool a) { second = a; });
    settle();
    EXPECT_EQ(second, false);
    EXPECT_TRUE(traced("pull: skipped, a pull is already out"));
    hub.release();
    settle();
    EXPECT_EQ(first, true);
    EXPECT_EQ(defaults().get("clockFormat"), Value("12h"));
    settle(1.5); // the armed backup runs before the hub goes
}

TEST_F(SettingsUpload, AnUploadStartedDuringTheReadRepeatsThePull) {
    hub.account = R"({"clockFormat":"12h"})";
    hub.revision = 1;
    hub.holdGets = true;
    std::optional<bool> result;
    v().pullAccount("pull", false, [&](bool a) { result = a; });
    settle();
    defaults().set("metricsEnabled", true);
    v().backupNow(); // its read is held too
    settle();
    hub.holdGets = false;
    hub.release();
    settle();
    EXPECT_TRUE(traced("pull: an upload started while the answer was out; pulling again after it"));
    EXPECT_EQ(result, true); // answered by the pull after the upload
    EXPECT_EQ(accountValue("metricsEnabled"), Value(true));
}

TEST_F(SettingsUpload, ASignOutDuringTheReadDiscardsTheAnswer) {
    hub.account = R"({"clockFormat":"12h"})";
    hub.revision = 1;
    hub.holdGets = true;
    std::optional<bool> result;
    v().pullAccount("pull", false, [&](bool a) { result = a; });
    settle();
    v().invalidateAccount();
    settle();
    hub.release();
    settle();
    EXPECT_EQ(result, false);
    EXPECT_FALSE(defaults().get("clockFormat"));
    EXPECT_FALSE(SettingsVaultTestAccess::knownRevision(v()));
}

TEST_F(SettingsUpload, ACheapUnchangedPullKeepsTheCopy) {
    defaults().set("clockFormat", "24h");
    backup();
    std::optional<bool> result;
    v().pullAccount("settings", true, [&](bool a) { result = a; });
    settle();
    EXPECT_EQ(hub.gets.back(), 1);
    EXPECT_EQ(result, false);
    EXPECT_TRUE(SettingsVaultTestAccess::currentCopy(v(), "token-one"));
}

TEST_F(SettingsUpload, AnUnreadableAccountCopyIsReportedAndLaterReplaced) {
    defaults().set("clockFormat", "24h");
    hub.account = R"({"broken")";
    hub.revision = 2;
    std::optional<bool> result;
    v().pullAccount("pull", false, [&](bool a) { result = a; });
    settle();
    EXPECT_EQ(result, false);
    EXPECT_EQ(last(), "pull: the account's settings copy could not be read (revision 2); nothing applied here");
    EXPECT_EQ(SettingsVaultTestAccess::knownRevision(v()), 2);
    EXPECT_EQ(SettingsVaultTestAccess::lastAnswerCode(v()), -2);
    EXPECT_EQ(defaults().get("clockFormat"), Value("24h"));
    backup();
    EXPECT_EQ(accountValue("clockFormat"), Value("24h"));
    EXPECT_EQ(SettingsVaultTestAccess::lastAnswerCode(v()), 200);
}

// ---- Restores ----

TEST_F(SettingsUpload, RestoreAppliesTheAccountOrSeedsAnEmptyOne) {
    std::optional<RestoreOutcome> outcome;
    v().restoreOnSignIn([&](RestoreOutcome o) { outcome = o; });
    settle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, RestoreOutcome::Kind::empty);

    hub.account = R"({"batteryShowPercent":false,"owned_keys":["batteryShowPercent"]})";
    hub.revision = 7;
    outcome.reset();
    v().restoreOnSignIn([&](RestoreOutcome o) { outcome = o; });
    settle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (RestoreOutcome{RestoreOutcome::Kind::restored, 1}));
    EXPECT_EQ(defaults().get("batteryShowPercent"), Value(false));
    EXPECT_TRUE(read(SettingsVault::baseFile));

    tokens->set(std::nullopt);
    outcome.reset();
    v().restoreOnSignIn([&](RestoreOutcome o) { outcome = o; });
    EXPECT_EQ(outcome->kind, RestoreOutcome::Kind::notSignedIn); // at once, on the caller's thread
}

TEST_F(SettingsUpload, ValuesARestoreReplacesAreKeptInADatedFolder) {
    hub.account = R"({"batteryShowPercent":false,"clockFormat":"24h"})";
    hub.revision = 3;
    defaults().set("batteryShowPercent", true);
    defaults().set("clockFormat", "24h"); // equal: nothing to keep
    v().restoreOnSignIn();
    settle();
    std::string folder;
    for (const auto& name : platform::fs::listNames(dir))
        if (name.rfind("before-account-", 0) == 0) folder = name;
    ASSERT_EQ(folder.size(), std::string("before-account-yyyyMMdd-HHmmss").size()) << folder;
    EXPECT_EQ(read(folder + "/settings.json"), R"({"batteryShowPercent":true})");
    EXPECT_TRUE(traced("restore: this Mac's replaced values are kept in " + folder +
                       ": batteryShowPercent"));
    EXPECT_EQ(defaults().get("batteryShowPercent"), Value(false));
    struct stat st{};
    ASSERT_EQ(::stat(file(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second restore in the same second replaces nothing more: no folder.
    v().restoreOnSignIn();
    settle();
    int folders = 0;
    for (const auto& name : platform::fs::listNames(dir)) folders += name.rfind("before-account-", 0) == 0;
    EXPECT_EQ(folders, 1);
}

TEST_F(SettingsUpload, ARestoreKeepsAsideOnlyWhatItReplacesAndTheNewestTenFolders) {
    const auto folders = [&] {
        std::vector<std::string> out;
        for (const auto& name : platform::fs::listNames(dir))
            if (name.rfind("before-account-", 0) == 0) out.push_back(name);
        std::sort(out.begin(), out.end());
        return out;
    };
    // A base where both Macs agreed; then this Mac changes one value, unsent,
    // and another Mac a second one and a third to a value of the wrong kind.
    defaults().registerDefaults({{"clockEnabled", true}});
    hub.account = R"({"batteryShowPercent":false,"clockEnabled":false,"clockFormat":"24h"})";
    hub.revision = 1;
    v().pullAccount("pull");
    settle();
    defaults().set("clockFormat", "12h"); // not yet uploaded: the restore keeps it
    hub.account = R"({"batteryShowPercent":true,"clockEnabled":"yes","clockFormat":"24h"})";
    hub.revision = 2;
    v().restoreOnSignIn();
    settle();
    ASSERT_EQ(folders().size(), 1u);
    EXPECT_EQ(read(folders()[0] + "/settings.json"), R"({"batteryShowPercent":false})");
    EXPECT_TRUE(traced("restore: this Mac's replaced values are kept in " + folders()[0] + ": batteryShowPercent"));
    EXPECT_EQ(defaults().get("clockFormat"), Value("12h"));
    EXPECT_EQ(defaults().get("batteryShowPercent"), Value(true));
    EXPECT_EQ(defaults().get("clockEnabled"), Value(false)) << "the wrong kind is passed over, so nothing is replaced";

    // Older folders beyond the newest ten go.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(platform::fs::makePrivateDir(file("before-account-20200101-0000" + std::to_string(10 + i))));
    ASSERT_TRUE(platform::fs::makePrivateDir(file("before-account-20200101-000021-2")));
    ASSERT_TRUE(platform::fs::makePrivateDir(file("before-account-20200101-000021-10")));
    hub.account = R"({"batteryShowPercent":false,"clockFormat":"24h"})";
    hub.revision = 3;
    platform::Clock::advance(2); // a folder of its own second
    v().restoreOnSignIn();
    settle();
    const auto left = folders();
    ASSERT_EQ(left.size(), 10u);
    EXPECT_EQ(left[0], "before-account-20200101-000016");
    EXPECT_EQ(left[8].substr(0, 19), "before-account-2026") << "the restores' own folders stay";
}

TEST_F(SettingsUpload, RestoreGivesWayToAnUpload) {
    hub.account = R"({"clockFormat":"12h"})";
    hub.revision = 1;
    defaults().set("clockFormat", "24h");
    // An upload's read is out: the restore sends no read of its own.
    hub.holdGets = true;
    v().backupNow();
    settle();
    std::optional<RestoreOutcome> outcome;
    v().restoreOnSignIn([&](RestoreOutcome o) { outcome = o; });
    settle();
    EXPECT_EQ(hub.gets.size(), 1u);
    EXPECT_TRUE(traced("restore: an upload is out; the live pull takes over"));
    hub.holdGets = false;
    hub.release();
    settle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, RestoreOutcome::Kind::unanswered);

    // An upload that starts while the restore's read is out.
    hub.holdGets = true;
    outcome.reset();
    v().restoreOnSignIn([&](RestoreOutcome o) { outcome = o; });
    settle();
    defaults().set("metricsEnabled", true);
    v().backupNow();
    settle();
    hub.holdGets = false;
    hub.release();
    settle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, RestoreOutcome::Kind::unanswered);
    EXPECT_TRUE(traced("restore: an upload started while the read was out; the live pull takes over"));
    EXPECT_EQ(accountValue("metricsEnabled"), Value(true));
}

// ---- The step trace ----

TEST(SyncTraceLine, Format) {
    const double at = 1797112137.25;
    EXPECT_EQ(SyncTrace::line("trovanel", SyncTrace::Step::acked, at, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt),
              "2026-12-12T21:48:57.250Z sync acked app=trovanel ms=1797112137250");
    EXPECT_EQ(SyncTrace::line("trovanel", SyncTrace::Step::learned, at, 4, 2, std::string("pull 2 now! ü-é"), true),
              "2026-12-12T21:48:57.250Z sync learned app=trovanel rev=4 seq=2 reason=pullnowü-é changed=yes "
              "ms=1797112137250");
    EXPECT_EQ(SyncTrace::line("a", SyncTrace::Step::stored, 0.0005, std::nullopt, std::nullopt, std::string("42"), false),
              "1970-01-01T00:00:00.000Z sync stored app=a reason= changed=no ms=1");
}

TEST_F(VaultTest, TheStepTraceCreatesItsFilePrivateAndTrimsAtALineBoundary) {
    const std::string path = dir + "/deep/er/" + SyncTrace::fileName;
    {
        SyncTrace trace(path, "trovanel");
        trace.note(SyncTrace::Step::written, std::nullopt, 1);
        trace.flush();
    }
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string old;
    for (int i = 0; i < 10; ++i) old += "line-" + std::to_string(i) + "-abcdefgh\n"; // 16 bytes each
    ASSERT_TRUE(platform::fs::writeAtomic(path, old).ok);
    SyncTrace::append(path, 100, "new\n");
    // The last 50 bytes start mid-line; that partial line goes.
    EXPECT_EQ(platform::fs::readFile(path), "line-7-abcdefgh\nline-8-abcdefgh\nline-9-abcdefgh\nnew\n");
    SyncTrace::append(path, 0, "newest\n");
    EXPECT_EQ(platform::fs::readFile(path), "newest\n");
}

} // namespace
