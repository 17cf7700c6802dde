// "--settings-readfree-selftest": when an upload may skip the read of the
// account record that normally comes before it, and when it must read;
// the cheap revision check, dedupe against the kept copy, restore races,
// the agreement rule, and the rule that the main thread never waits for the
// vault queue. Every vault talks to an in-process stand-in of the account
// service; the vaults read a scratch defaults domain and a private folder.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/settingssync/SelfTestSupport.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

namespace {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// A one-shot signal with a bounded wait.
class Signal {
public:
    void fire() {
        std::lock_guard lk(mu_);
        fired_ = true;
        cv_.notify_all();
    }
    bool wait(double seconds) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return fired_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool fired_ = false;
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
std::string ms(double seconds) { return std::to_string(static_cast<long long>(seconds * 1000)); }

// The account service's settings record: one account half and its
// revision; answers at once on the calling queue (the vault's).
struct Hub {
    int revision = 0;
    std::optional<ValueDict> account;
    int gets = 0;
    int attempts = 0;
    bool failPuts = false;
    bool offline = false;
    std::vector<ValueDict> puts;
    std::vector<std::optional<int>> bases;
    std::function<void()> beforeAnswer;

    std::string token() {
        std::lock_guard lk(tokenLock);
        return token_;
    }
    void setToken(std::string t) {
        std::lock_guard lk(tokenLock);
        token_ = std::move(t);
    }

    void runBeforeAnswer() {
        if (!beforeAnswer) return;
        auto f = std::move(beforeAnswer);
        beforeAnswer = nullptr;
        f();
    }
    void read(std::optional<int> have, const SettingsVault::GetDone& done) {
        if (offline) {
            runBeforeAnswer();
            return done(std::nullopt, std::nullopt);
        }
        ++gets;
        std::string answer = "{}";
        if (have && *have == revision && account) {
            answer = R"({"revision":)" + std::to_string(*have) + R"(,"unchanged":true})";
        } else if (account) {
            const std::string blob = SettingsVault::json(Value(*account)).value_or("{}");
            answer = SettingsVault::json(Value(ValueDict{
                                             {"account", Value(ValueDict{{"blob", Value(blob)}, {"revision", Value(revision)}})}}))
                         .value_or("{}");
        }
        runBeforeAnswer();
        done(200, answer);
    }
    void put(const ValueDict& body, const SettingsVault::PutDone& done) {
        ++attempts;
        if (offline || failPuts) return done(std::nullopt, std::nullopt);
        puts.push_back(body);
        const auto half = body.find("account");
        const ValueDict* accountHalf = half == body.end() ? nullptr : half->second.asDictionary();
        std::optional<int> base;
        if (accountHalf)
            if (const auto it = accountHalf->find("base_revision"); it != accountHalf->end())
                if (const auto d = it->second.asDouble()) base = int(*d);
        bases.push_back(base);
        if (base && *base != revision) return done(409, revision);
        if (accountHalf)
            if (const auto it = accountHalf->find("blob"); it != accountHalf->end() && it->second.asString())
                if (const auto parsed = Value::fromJsonText(*it->second.asString()); parsed && parsed->asDictionary()) {
                    account = *parsed->asDictionary();
                    ++revision;
                    return done(200, base ? std::optional<int>(revision) : std::nullopt);
                }
        done(200, std::nullopt);
    }
    std::optional<std::string> value(const std::string& key) const {
        if (!account) return std::nullopt;
        const auto it = account->find(key);
        return it == account->end() ? std::nullopt : it->second.asString();
    }

private:
    std::mutex tokenLock;
    std::string token_ = "selftest-fixture-token-1";
};

int layoutV(const std::optional<std::string>& bytes) {
    const auto v = bytes ? Value::fromJsonText(*bytes) : std::nullopt;
    const Value* n = v && v->asDictionary() ? v->find("v") : nullptr;
    const auto d = n ? n->asDouble() : std::nullopt;
    return d && *d == double(int64_t(*d)) ? int(*d) : -1;
}

} // namespace

int SettingsVault::readFreeSelfTest() {
    selftest::CheckLines check;
    const std::string pid = std::to_string(::getpid());
    const auto scratchMade = selftest::privateFolder("orvelline-readfree-selftest-" + pid + "-");
    const auto freezeMade = selftest::privateFolder("orvelline-readfree-selftest-" + pid + "-freeze-");
    ScratchSuite suite("orvelline.selftest.settings-readfree");
    if (!scratchMade || !freezeMade || !suite.defaults()) {
        std::printf("READ-FREE SELFTEST FAILED: no private scratch folder or defaults domain\n");
        for (const auto& d : {scratchMade, freezeMade})
            if (d) selftest::removeFolder(*d);
        return 1;
    }
    platform::Defaults& store = *suite.defaults();
    const std::string dir = *scratchMade, freezeDir = *freezeMade;
    const std::string K = "selftestReadFree-" + pid, O = "selftestReadFreeOther-" + pid;
    const std::string layoutKey = "file:rf-layout.json";

    const auto writeLayout = [&](int v) {
        (void)platform::fs::writeAtomic(dir + "/rf-layout.json", "{\"v\":" + std::to_string(v) + "}");
    };
    const auto localLayout = [&] { return layoutV(platform::fs::readFile(dir + "/rf-layout.json")); };
    const auto setLocal = [&](const std::string& key, const std::string& value) { store.set(key, Value(value)); };
    const auto local = [&](const std::string& key) { return store.getString(key); };

    const auto baseConfig = [](const std::string& supportDir) {
        SettingsVaultConfig c;
        c.appKey = "selftest";
        c.hub = SettingsVaultConfig::defaultHub();
        c.supportDir = supportDir;
        c.schemaVersion = 1;
        return c;
    };
    SettingsVaultConfig readFree = baseConfig(dir);
    readFree.declaredDefaults = {{K, SettingsScope::account}, {O, SettingsScope::account}};
    readFree.declaredFiles = {{"rf-layout.json", SettingsScope::account}};
    readFree.fileResolvers["rf-layout.json"] = [](const std::optional<std::string>& localBytes,
                                                  const std::string& incoming) -> std::optional<std::string> {
        if (layoutV(localBytes) < layoutV(incoming)) return incoming;
        return std::nullopt;
    };

    const auto makeVault = [&](const std::shared_ptr<Hub>& hub) {
        auto v = create(
            readFree, [hub] { return std::optional<std::string>(hub->token()); },
            [hub](const ValueDict& body, const std::string&, PutDone done) { hub->put(body, done); },
            [hub](const std::string&, std::optional<int> have, GetDone done) { hub->read(have, done); });
        v->defaults_ = &store; // before any work reaches its queue
        return v;
    };
    const auto onQueue = [](SettingsVault& v, const std::function<void()>& block) { v.io_->sync(block); };
    const auto settle = [&](SettingsVault& v, double wait = 0) {
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        for (int i = 0; i < 10; ++i) onQueue(v, [] {});
    };
    const auto backup = [&](SettingsVault& v) {
        v.backupNow();
        settle(v);
    };
    // The vault's own history replaced with a known one.
    const auto primeBase = [&](SettingsVault& v, const SettingsBlob& base) {
        onQueue(v, [&] {
            v.baseLoaded_ = true;
            v.accountBase_ = base;
        });
    };
    const auto primeCopy = [&](SettingsVault& v, Hub& hub, int revision, const SettingsBlob& blob) {
        const std::string mark = tokenMark(hub.token());
        onQueue(v, [&] {
            v.knownRevision_ = revision;
            v.accountCopy_ = AccountCopy{revision, v.accountEpoch_, mark, blob, json(Value(blob))};
        });
    };
    const auto otherMacWrites = [](Hub& hub, const std::string& key, const Value& value) {
        if (!hub.account) hub.account = ValueDict{};
        (*hub.account)[key] = value;
        ++hub.revision;
    };

    std::shared_ptr<Hub> hub;
    std::shared_ptr<SettingsVault> vault;
    const auto reset = [&](const std::string& k = "A", int layout = 1) {
        vault.reset();
        // The private folder stays; only what the last pass left goes.
        for (const auto& name : platform::fs::listNames(dir)) selftest::removeFolder(dir + "/" + name);
        store.remove(K);
        store.remove(O);
        writeLayout(layout);
        setLocal(K, k);
        hub = std::make_shared<Hub>();
        vault = makeVault(hub);
    };
    const auto G = [&] { return hub->gets; };
    const auto layoutOf = [](const Value& v) { return layoutV(SettingsVault::json(v)); };

    // ---- 1. Read-free uploads and answers ----
    {
        reset();
        SettingsVault& v = *vault;
        backup(v);
        check(G() == 1 && hub->puts.size() == 1, "control: the first upload reads the account first (" +
                                                     std::to_string(G()) + " read, " +
                                                     std::to_string(hub->puts.size()) + " upload)");
        setLocal(K, "B2");
        backup(v);
        int sends = 0;
        onQueue(v, [&] { sends = v.readFreeSends_; });
        check(G() == 1 && hub->puts.size() == 2 && sends == 1,
              "read-free: the next upload sends with no read (" + std::to_string(G()) + " read in all, " +
                  std::to_string(hub->puts.size()) + " uploads)");
        const std::string lastBase =
            hub->bases.empty() ? "none" : std::to_string(hub->bases.back().value_or(-1));
        check(!hub->bases.empty() && hub->bases.back() == 1 && hub->revision == 2 && hub->value(K) == "B2",
              "read-free: the upload names the revision the copy holds (base " + lastBase + ", hub now " +
                  std::to_string(hub->revision) + ")");
        onQueue(v, [&] { v.readFreeEnabled_ = false; });
        setLocal(K, "A3");
        backup(v);
        check(G() == 2, "inert control: with read-free off, the same kind of change reads first (" +
                            std::to_string(G()) + " reads)");
        onQueue(v, [&] { v.readFreeEnabled_ = true; });

        const int before = hub->revision;
        otherMacWrites(*hub, K, Value("B"));
        setLocal(O, "x");
        v.backupNow();
        settle(v, 0.5);
        settle(v);
        bool staleBase = false;
        for (const auto& b : hub->bases) staleBase = staleBase || b == before;
        check(staleBase && G() == 3, "moved: the stale upload got 409 and wrote nothing, then the retry read (" +
                                         std::to_string(G()) + " reads)");
        check(hub->value(K) == "B" && hub->value(O) == "x" && local(K) == "B",
              "moved: the other Mac's change is adopted and this Mac's lands beside it");

        hub->failPuts = true;
        setLocal(O, "y");
        backup(v);
        hub->failPuts = false;
        int noted = G();
        backup(v);
        check(G() - noted == 1, "no answer: the next upload reads first instead of trusting the copy (" +
                                    std::to_string(G() - noted) + " read)");

        hub->offline = true;
        setLocal(O, "z");
        backup(v);
        backup(v);
        const int attempts = hub->attempts;
        for (int i = 0; i < 5; ++i) backup(v);
        check(hub->attempts == attempts, "offline: five more triggers try no upload while the read backs off (" +
                                             std::to_string(hub->attempts - attempts) + " tried)");
        check(attempts >= 1 && attempts > int(hub->puts.size()),
              "control: the attempt counter sees an offline upload (the read-free send that failed counted)");
        hub->offline = false;
    }

    // ---- 2. Revert ----
    for (const bool decoy : {false, true}) {
        reset();
        SettingsVault& v = *vault;
        hub->account = ValueDict{{K, Value("C")}, {layoutKey, Value(ValueDict{{"v", Value(1)}})}};
        hub->revision = 7;
        primeBase(v, {{K, Value("A")}});
        primeCopy(v, *hub, 7,
                  decoy ? SettingsBlob{{K, Value("A")}, {layoutKey, Value(ValueDict{{"v", Value(1)}})}} : *hub->account);
        setLocal(O, "w");
        backup(v);
        if (!decoy)
            check(hub->value(K) == "C" && local(K) == "C" && G() == 1 && hub->value(O) == "w",
                  "revert: the copy shows a key to adopt, so the upload reads first and the other Mac's C is kept (" +
                      std::to_string(G()) + " read)");
        else
            check(hub->value(K) == "A" && G() == 0,
                  "decoy: reconciling against the base instead of the account copy puts A back over the other Mac's C");
    }

    // ---- 3. Dry run for files with resolvers ----
    for (const bool dryRun : {true, false}) {
        reset("A", 3);
        SettingsVault& v = *vault;
        onQueue(v, [&] { v.dryRunEnabled_ = dryRun; });
        hub->account = ValueDict{{K, Value("A")}, {layoutKey, Value(ValueDict{{"v", Value(5)}})}};
        hub->revision = 4;
        primeBase(v, {{K, Value("A")}});
        auto pulled = std::make_shared<std::optional<bool>>();
        v.pullAccount("selftest", false, [pulled](bool applied) { *pulled = applied; });
        settle(v);
        if (dryRun)
            check(*pulled == std::optional<bool>(true) && localLayout() == 5,
                  "pull: a full pull records the copy and takes the newer layout (local v" +
                      std::to_string(localLayout()) + ")");
        otherMacWrites(*hub, layoutKey, Value(ValueDict{{"v", Value(4)}}));
        writeLayout(3);
        setLocal(O, "q");
        v.backupNow();
        settle(v, 0.5);
        settle(v);
        const auto sent = [&] {
            return hub->account && hub->account->count(layoutKey) ? layoutOf(hub->account->at(layoutKey)) : -1;
        };
        if (!dryRun) {
            check(sent() == 5, "decoy: without the dry run the stale copy's v5 comes back over the account's v4 (sent v" +
                                   std::to_string(sent()) + ")");
            continue;
        }
        check(sent() == 4 && localLayout() == 4,
              "layout: the dry run reads first; the live account's v4 is resolved and sent, never the stale v5 (sent v" +
                  std::to_string(sent()) + ", local v" + std::to_string(localLayout()) + ")");
        int noted = G();
        writeLayout(9);
        setLocal(O, "r");
        backup(v);
        check(sent() == 9 && G() == noted,
              "layout: a newer local layout is kept and sent with no read (v9, " + std::to_string(G() - noted) + " reads)");
        noted = G();
        v.pullAccount("selftest", true);
        settle(v);
        setLocal(O, "s");
        backup(v);
        check(G() == noted + 1 && hub->value(O) == "s",
              "cheap check: an unchanged answer keeps the copy (1 peek, no pre-upload read)");
    }

    // ---- 4. Dedupe against the copy ----
    for (const bool decoy : {false, true}) {
        reset();
        SettingsVault& v = *vault;
        backup(v);
        otherMacWrites(*hub, K, Value("B"));
        v.pullAccount("selftest", false);
        settle(v);
        const bool pulled = local(K) == "B";
        if (decoy) onQueue(v, [&] { v.accountCopy_.reset(); });
        setLocal(K, "A");
        backup(v);
        if (decoy) {
            check(pulled && hub->value(K) == "B",
                  "decoy: without the copy, A matches the last settled body and is never sent (hub keeps B)");
            continue;
        }
        check(pulled && hub->value(K) == "A",
              "dedupe: A after another Mac's B is sent, though it matches the last body this Mac settled");
        const int attempts = hub->attempts;
        for (int i = 0; i < 4; ++i) backup(v);
        check(hub->attempts == attempts,
              "dedupe: and nothing repeats once it lands (" + std::to_string(hub->attempts - attempts) + " more)");
    }

    // ---- 5. Restore races ----
    {
        const auto oldAccount = [&] {
            hub->account = ValueDict{{K, Value("old")}, {layoutKey, Value(ValueDict{{"v", Value(1)}})}};
            hub->revision = 2;
        };
        reset("new");
        oldAccount();
        primeBase(*vault, {{K, Value("old")}});
        std::weak_ptr<SettingsVault> weak = vault;
        hub->beforeAnswer = [weak] {
            if (const auto v = weak.lock()) v->backupNow(); // an upload starts while the restore's read is out
        };
        auto outcome = std::make_shared<std::optional<RestoreOutcome>>();
        vault->restoreOnSignIn([outcome](RestoreOutcome o) { *outcome = o; });
        settle(*vault, 0.3);
        settle(*vault);
        check(*outcome && (*outcome)->kind == RestoreOutcome::Kind::unanswered && local(K) == "new" &&
                  hub->value(K) == "new",
              "restore: the stale answer is not applied ('new' kept here and on the account), the pull took over");
        outcome->reset();
        vault->restoreOnSignIn([outcome](RestoreOutcome o) { *outcome = o; });
        settle(*vault);
        check(*outcome && (*outcome)->kind == RestoreOutcome::Kind::restored,
              "control: an unraced restore applies and reports restored");

        reset();
        backup(*vault);
        otherMacWrites(*hub, K, Value("B"));
        vault->pullAccount("selftest", false);
        settle(*vault);
        setLocal(K, "A");
        hub->failPuts = true;
        backup(*vault);
        hub->failPuts = false;
        backup(*vault);
        check(hub->value(K) == "A",
              "lost send: A goes out once the network is back (hub holds " + hub->value(K).value_or("nil") + ")");

        reset("new");
        oldAccount();
        primeBase(*vault, {{K, Value("old")}});
        onQueue(*vault, [&] { vault->transactionActive_ = true; });
        outcome->reset();
        vault->restoreOnSignIn([outcome](RestoreOutcome o) { *outcome = o; });
        settle(*vault);
        check(G() == 0 && !*outcome,
              "restore during an upload: no read leaves while the upload is out (" + std::to_string(G()) + " reads)");
        onQueue(*vault, [&] { vault->finishTransaction(); });
        settle(*vault);
        check(*outcome && (*outcome)->kind == RestoreOutcome::Kind::unanswered && G() > 0 && local(K) == "new",
              "restore during an upload: the pull runs once it lands, and this Mac's 'new' is kept");
    }

    // ---- 6. Token switch ----
    {
        reset();
        SettingsVault& v = *vault;
        backup(v);
        hub->setToken("selftest-fixture-token-2");
        setLocal(O, "t");
        backup(v);
        int sends = -1;
        onQueue(v, [&] { sends = v.readFreeSends_; });
        check(G() == 2 && sends == 0,
              "switch: a new token never reuses the old account's copy (it reads: " + std::to_string(G()) + " reads)");
        v.invalidateAccount();
        settle(v);
        bool cleared = false;
        onQueue(v, [&] { cleared = !v.accountCopy_ && !v.knownRevision_; });
        check(cleared, "switch: sign-out clears the copy");
        setLocal(O, "u");
        backup(v);
        check(G() == 3, "switch: the first upload after it reads again (" + std::to_string(G()) + " reads)");
    }
    vault.reset();

    // ---- 7. Agreement and copy rules ----
    {
        const auto declared = [&](const std::string& key) { return key == K || key == O || key == "file:rules-like.json"; };
        const SettingsBlob a = {{K, Value("A")},
                                {"owned_keys", Value(ValueArray{Value(K)})},
                                {layoutKey, Value(ValueDict{{"v", Value(1)}})},
                                {"fromNewerBuild", Value(1)}};
        check(settingsAgree(a, {{K, Value("A")}, {"owned_keys", Value(ValueArray{Value(K), Value(O)})},
                                {layoutKey, Value(ValueDict{{"v", Value(2)}})}},
                            declared),
              "ping-pong: blobs that differ only in owned_keys, a layout file or an unknown key agree");
        check(!settingsAgree(a, {{K, Value("B")}}, declared) && !settingsAgree(a, {{K, Value("A")}, {O, Value("x")}}, declared),
              "control: a declared setting that differs does not agree, nor one set on one side only");
        check(!settingsAgree({{K, Value("A")}, {"file:rules-like.json", Value(ValueDict{{"r", Value(1)}})}},
                             {{K, Value("A")}, {"file:rules-like.json", Value(ValueDict{{"r", Value(2)}})}}, declared),
              "a declared file with no resolver is compared (an earlier rules file is not settled against a newer one)");
        check(!copyUsable(3, 1, tokenMark("selftest-fixture-token-1"), 3, 1, tokenMark("selftest-fixture-token-2")),
              "pure: copyUsable needs revision, epoch and token to match");
    }

    // ---- 8. The main thread never waits ----
    {
        auto fired = std::make_shared<bool>(false);
        auto& center = platform::NotificationCenter::defaultCenter();
        const auto token = center.addObserver(resolvedFromAccount, platform::Delivery::MainQueue,
                                              [fired](const platform::Notification&) { *fired = true; });
        // The queue outlives a block still blocked when the wait gave up.
        static platform::SerialQueue announce("selftest.announce");
        const auto returnsWhileMainWaits = [](std::function<void()> work) {
            auto done = std::make_shared<Signal>();
            announce.async([work = std::move(work), done] {
                work();
                done->fire();
            });
            return done->wait(2);
        };
        check(returnsWhileMainWaits([] { announceResolvedFromAccount(); }),
              "freeze: the resolved notice never waits on a busy main thread");
        platform::MainLoop::runFor(0.3);
        check(*fired, "freeze: the resolved notice still reaches its main-queue observer once the main thread is free");
        check(!returnsWhileMainWaits([] { platform::NotificationCenter::defaultCenter().post(resolvedFromAccount); }),
              "control: a synchronous post to a main-queue observer DOES wait (this check can fail)");
        platform::MainLoop::runFor(0.3);
        center.removeObserver(token);

        SettingsVaultConfig freeze = baseConfig(freezeDir);
        const auto makeFreeze = [&] {
            auto v = create(
                freeze, [] { return std::optional<std::string>(); },
                [](const ValueDict&, const std::string&, PutDone done) { done(200, std::nullopt); });
            v->defaults_ = &store;
            return v;
        };
        // Keeps a vault's queue busy until the signal fires or 3 s pass.
        const auto block = [](SettingsVault& v) {
            auto release = std::make_shared<Signal>();
            auto running = std::make_shared<Signal>();
            v.onVaultQueue([release, running] {
                running->fire();
                release->wait(3);
            });
            running->wait(3);
            return release;
        };
        auto v = makeFreeze();
        onQueue(*v, [&] { v->setPullFailures(3); });
        auto release = block(*v);
        auto start = std::chrono::steady_clock::now();
        const int failures = v->currentPullFailures();
        double took = since(start);
        release->fire();
        check(took < 0.5 && failures == 3,
              "freeze: the 4-second check reads the failure count without waiting on a busy vault (" + ms(took) + " ms)");

        const SyncStatus first = v->syncStatus(true, 2);
        release = block(*v);
        start = std::chrono::steady_clock::now();
        const SyncStatus second = v->syncStatus(true, 0.05);
        took = since(start);
        check(took < 0.3 && second == first,
              "freeze: the Settings status line returns while the vault is busy (waits 50 ms for a fresh read; took " +
                  ms(took) + " ms), showing the last status");
        // The busy block is let go after 1.2 s rather than its full 3 s: long
        // enough to show the wait, short enough to keep the run brief.
        platform::ending::OwnedThread releaser;
        if (!releaser.start("selftest.release", [release] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                release->fire();
            }))
            release->fire(); // ending: nothing waits for the release

        start = std::chrono::steady_clock::now();
        onQueue(*v, [] {});
        took = since(start);
        releaser.join();
        check(took > 1, "control: the old io.sync read DOES wait on the busy vault (" + ms(took) + " ms)");

        auto fresh = makeFreeze();
        auto hold = block(*fresh);
        const SyncStatus before = fresh->syncStatus(true, 0.05);
        hold->fire();
        check(before.epoch == -1 && before.health.state == SyncHealth::State::unknown,
              "before any read the line shows checking under epoch -1, never a real account's epoch");
        fresh->drainForSelfTest();
        v->drainForSelfTest();
    }

    selftest::removeFolder(freezeDir);
    if (check.failures() == 0) std::printf("READ-FREE SELFTEST PASSED\n");
    else std::printf("READ-FREE SELFTEST FAILED: %d\n", check.failures());
    std::fflush(stdout);
    selftest::removeFolder(dir);
    store.remove(K);
    store.remove(O);
    return check.failures() == 0 ? 0 : 1;
}

} // namespace orv
