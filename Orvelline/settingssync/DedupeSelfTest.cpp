// "--settings-dedupe-selftest": on real vaults with a recorder for the
// upload endpoint, an unchanged snapshot is sent once and never again, a
// real change once, 503 and no answer are retried, 413 is final after one
// account-only retry; beside them the snapshot's key selection, the merge
// and pull rules, and the restore rules that protect this Mac's own files
// and saved preferences. No account, no network, no live preferences: the
// vaults read a scratch defaults domain and a private scratch folder.
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/settingssync/SelfTestSupport.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"

namespace orv {

namespace {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// The account service's upload endpoint: every body kept, each answered at
// once on the calling queue with the code `status` picks.
struct Recorder {
    std::vector<ValueDict> bodies;
    std::function<std::optional<int>(const ValueDict&)> status = [](const ValueDict&) { return std::optional<int>(200); };

    static std::function<std::optional<int>(const ValueDict&)> always(std::optional<int> code) {
        return [code](const ValueDict&) { return code; };
    }
    size_t count() const { return bodies.size(); }
};

SettingsBlob pair(bool bluetooth, const std::string& clock) {
    return SettingsBlob{{"bluetoothEnabled", Value(bluetooth)}, {"clockFormat", Value(clock)}};
}

} // namespace

int SettingsVault::dedupeSelfTest() {
    selftest::CheckLines check;
    const std::string pid = std::to_string(::getpid());
    const auto scratch = selftest::privateFolder("orvelline-dedupe-selftest-" + pid + "-");
    ScratchSuite suite("orvelline.selftest.settings-dedupe");
    if (!scratch || !suite.defaults()) {
        std::printf("settings dedupe selftest: no private scratch folder or defaults domain\n");
        if (scratch) selftest::removeFolder(*scratch);
        return 1;
    }
    platform::Defaults& store = *suite.defaults();
    const std::string dir = *scratch;
    const auto write = [](const std::string& path, const std::string& text) {
        (void)platform::fs::writeAtomic(path, text);
    };
    int ruleNumber = 0;
    const auto changeRules = [&] {
        write(dir + "/rules.json",
              R"([{"app":"com.example.placeholder)" + std::to_string(++ruleNumber) + R"(","hide":true}])");
    };
    changeRules();
    write(dir + "/icon-plan.json", R"({"hidden":["a","b"]})");

    const auto base = [&](const std::string& supportDir) {
        SettingsVaultConfig c;
        c.appKey = "selftest";
        c.hub = SettingsVaultConfig::defaultHub();
        c.supportDir = supportDir;
        c.schemaVersion = 1;
        return c;
    };
    const auto make = [&](SettingsVaultConfig c, TokenProvider token, Transport transport) {
        auto v = create(std::move(c), std::move(token), std::move(transport));
        v->defaults_ = &store; // before any work reaches its queue
        return v;
    };
    const TokenProvider none = [] { return std::optional<std::string>(); };
    const Transport accepting = [](const ValueDict&, const std::string&, PutDone done) { done(200, std::nullopt); };
    const auto onQueue = [](SettingsVault& v, const std::function<void()>& block) { v.io_->sync(block); };

    // ---- Selection ----
    {
        const std::string registeredOnly = "selftestRegisteredOnly-" + pid, written = "selftestWritten-" + pid;
        store.registerDefaults({{registeredOnly, Value(false)}});
        store.set(written, Value(true));
        SettingsVaultConfig c = base(dir);
        c.declaredDefaults = {{registeredOnly, SettingsScope::account}, {written, SettingsScope::account}};
        auto v = make(c, none, accepting);
        SettingsBlob snap;
        onQueue(*v, [&] { snap = v->snapshot(SettingsScope::account); });
        store.remove(written);
        check(!snap.count(registeredOnly), "a key with only a REGISTERED default is not backed up");
        check(snap.count(written) > 0, "control: a key actually written is backed up");
    }

    // ---- Merge and pull rules ----
    {
        const SettingsBlob b = pair(false, "12h");
        const SettingsBlob adopted = adoptions(pair(true, "12h"), b, pair(false, "12h"));
        check(adopted == SettingsBlob{{"bluetoothEnabled", Value(true)}},
              "merge: the other Mac adopts a key the account changed and it did not");
        const SettingsBlob both = adoptions(pair(true, "24h"), b, pair(false, "iso"));
        check(!both.count("clockFormat") && both.count("bluetoothEnabled") &&
                  both.at("bluetoothEnabled").asBool() == std::optional<bool>(true),
              "merge: a key BOTH Macs changed keeps this Mac's value, while the other key is still adopted");
        check(adoptions(pair(true, "12h"), std::nullopt, pair(false, "12h")).empty(),
              "merge: no base means no merge (the old behavior, never a guess)");
        check(adoptions(b, b, pair(true, "12h")).empty(),
              "merge: the Mac that made the change keeps it (the account has not moved)");
        const bool sameNumber =
            adoptions({{"n", Value(1.0)}}, SettingsBlob{{"n", Value(1)}}, {{"n", Value(1)}}).empty();
        const bool nan =
            adoptions({{"n", Value(2)}}, SettingsBlob{{"n", Value(std::nan(""))}}, {{"n", Value(1)}}).empty();
        check(sameNumber && nan, "merge: 1 and 1.0 read as the same value, and a NaN compares without crashing");
        const PullPlan plan = pullPlan(pair(false, "24h"), b, pair(true, "12h"));
        check(plan.keep == std::set<std::string>{"bluetoothEnabled"} && !plan.apply.count("bluetoothEnabled") &&
                  plan.apply.count("clockFormat") && plan.apply.at("clockFormat").asString() == "24h",
              "pull: a local change not yet uploaded is kept, and the untouched key still pulls");
        const PullPlan whole = pullPlan(pair(false, "24h"), std::nullopt, pair(true, "12h"));
        check(whole.apply == pair(false, "24h") && whole.keep.empty(),
              "pull: with no base the account applies whole (the old behavior)");
        check(pullGate(false, false, false) == PullGate::go,
              "pull: a backup that is only scheduled no longer stops the pull");
        check(pullGate(false, true, false) == PullGate::wait, "pull: an upload in flight makes the pull wait, never skip");
        check(pullGate(true, false, false) == PullGate::busy, "pull: a second pull while one is out is refused");
        check(pullAnswerUsable(3, 3, 5, 5, false, false),
              "pull: cache writes during the GET (no upload) leave the answer usable");
        check(!pullAnswerUsable(3, 3, 5, 6, false, false),
              "pull: an upload that started during the GET discards the answer");
        check(!pullAnswerUsable(3, 4, 5, 5, false, false), "pull: a sign-out during the GET discards the answer");
        check(adoptions({{"file:layout.json", Value(ValueDict{{"a", Value(1)}})}}, SettingsBlob{}, SettingsBlob{})
                  .empty(),
              "merge: a file key is never adopted here (files carry resolvers)");
        check(adoptions(pair(true, "12h"), pair(true, "12h"), pair(false, "12h")).empty(),
              "decoy: without a base that predates the change, nothing is adopted and the revert would ship");
    }

    // ---- Uploads ----
    SettingsVaultConfig upload = base(dir);
    upload.declaredFiles = {{"rules.json", SettingsScope::account}, {"icon-plan.json", SettingsScope::device}};
    const TokenProvider fixture = [] { return std::optional<std::string>("selftest-fixture-token"); };
    const auto makeVault = [&](const std::shared_ptr<Recorder>& r) {
        return make(upload, fixture, [r](const ValueDict& body, const std::string&, PutDone done) {
            r->bodies.push_back(body);
            done(r->status(body), std::nullopt);
        });
    };
    const auto settle = [&](SettingsVault& v) {
        for (int i = 0; i < 6; ++i) onQueue(v, [] {});
    };
    const auto backups = [&](SettingsVault& v, int n) {
        for (int i = 0; i < n; ++i) {
            v.backupNow();
            settle(v);
        }
    };
    const auto finish = [&](int code) {
        selftest::removeFolder(dir);
        return code;
    };
    {
        auto r = std::make_shared<Recorder>();
        auto v = makeVault(r);
        onQueue(*v, [&] { v->dedupeEnabled_ = false; });
        backups(*v, 4);
        const size_t n = r->count();
        check(n == 4, "decoy (pre-fix behavior) uploads an unchanged snapshot every time: " + std::to_string(n) + " of 4");
        if (n != 4) {
            std::printf("NOT MEASURED: the harness cannot see a save loop\n");
            return finish(2);
        }
    }
    {
        auto r = std::make_shared<Recorder>();
        auto v = makeVault(r);
        const auto n = [&] { return std::to_string(r->count()); };
        backups(*v, 1);
        check(r->count() == 1, "positive control: the first backup uploads (" + n() + ")");
        backups(*v, 5);
        check(r->count() == 1, "THE LOOP: five unchanged backups upload nothing more (" + n() + " total)");
        changeRules();
        backups(*v, 1);
        check(r->count() == 2, "a real change still uploads (" + n() + " total)");
        backups(*v, 1);
        check(r->count() == 2, "and is not re-sent once accepted (" + n() + " total)");
        r->status = Recorder::always(503);
        changeRules();
        backups(*v, 2);
        check(r->count() == 4, "a 503 is not final: the same change is retried (" + n() + " total, want 4)");
        r->status = Recorder::always(200);
        backups(*v, 2);
        check(r->count() == 5, "once the retry lands, it stops (" + n() + " total, want 5)");
        r->status = Recorder::always(std::nullopt);
        changeRules();
        backups(*v, 1);
        r->status = Recorder::always(200);
        backups(*v, 1);
        check(r->count() == 7, "offline is retried on the next trigger (" + n() + " total, want 7)");
        r->status = Recorder::always(413);
        changeRules();
        backups(*v, 3);
        check(r->count() == 9,
              "a 413 is final for those bytes: the full body and one account-only retry, not every 5 seconds (" + n() +
                  " total, want 9)");
    }
    {
        auto r = std::make_shared<Recorder>();
        r->status = [](const ValueDict& body) { return std::optional<int>(body.count("device") ? 413 : 200); };
        auto v = makeVault(r);
        backups(*v, 1);
        const bool split = r->count() == 2 && r->bodies[1].count("account") && !r->bodies[1].count("device");
        check(split, "an oversized device half still lets the account half land (" + std::to_string(r->count()) +
                         " uploads, want 2)");
    }

    // ---- Restore of files ----
    const std::string restoreDir = dir + "/restore", decoyDir = dir + "/restore-decoy";
    (void)platform::fs::makeDirs(restoreDir);
    write(restoreDir + "/icon-plan.json", R"({"hide":["drovik"]})");
    write(restoreDir + "/rules.json", R"([{"app":"old","hide":true}])");
    const auto hideOf = [](const std::string& path) -> std::optional<Value> {
        const auto text = platform::fs::readFile(path);
        const auto v = text ? Value::fromJsonText(*text) : std::nullopt;
        const Value* hide = v ? v->find("hide") : nullptr;
        return hide ? std::optional<Value>(*hide) : std::nullopt;
    };
    const auto list = [](std::initializer_list<const char*> items) {
        ValueArray a;
        for (const char* i : items) a.emplace_back(i);
        return Value(std::move(a));
    };
    {
        SettingsVaultConfig c = base(restoreDir);
        c.declaredFiles = {{"rules.json", SettingsScope::account}, {"icon-plan.json", SettingsScope::device}};
        c.declaredFilePatterns = {{"icon-plan-", ".json", SettingsScope::device}};
        auto v = make(c, none, accepting);
        int applied = 0;
        onQueue(*v, [&] {
            applied = v->apply({{"file:icon-plan.json", Value(ValueDict{{"hide", list({})}})},
                                {"file:icon-plan-abc.json", Value(ValueDict{{"hide", list({"clock"})}})}},
                               SettingsScope::device);
        });
        check(applied == 2,
              "restore: a kept value still counts, so the caller's restored-or-empty answer is unchanged (2 of 2)");
        check(hideOf(restoreDir + "/icon-plan.json") == list({"drovik"}),
              "restore: an older device copy never overwrites the plan this Mac has (Drovik stays in Row 1)");
        check(hideOf(restoreDir + "/icon-plan-abc.json") == list({"clock"}),
              "restore: a setup this Mac lacks is filled in from the device copy");
        onQueue(*v, [&] {
            v->apply({{"file:rules.json", Value(ValueArray{Value(ValueDict{{"app", Value("new")}, {"hide", Value(true)}})})}},
                     SettingsScope::account);
        });
        const auto rules = platform::fs::readFile(restoreDir + "/rules.json");
        const auto parsed = rules ? Value::fromJsonText(*rules) : std::nullopt;
        const bool replaced = parsed && parsed->asArray() && !parsed->asArray()->empty() &&
                              parsed->asArray()->front().find("app") &&
                              parsed->asArray()->front().find("app")->asString() == "new";
        check(replaced, "control: the account half still replaces its file");

        (void)platform::fs::makeDirs(decoyDir);
        write(decoyDir + "/icon-plan.json", R"({"hide":["drovik"]})");
        SettingsVaultConfig dc = base(decoyDir);
        dc.declaredFiles = {{"icon-plan.json", SettingsScope::account}};
        auto decoy = make(dc, none, accepting);
        onQueue(*decoy, [&] {
            decoy->apply({{"file:icon-plan.json", Value(ValueDict{{"hide", list({})}})}}, SettingsScope::account);
        });
        check(hideOf(decoyDir + "/icon-plan.json") == list({}), "negative control: written as-is, the older copy empties Row 1");

        const std::string bad = restoreDir + "/icon-plan-bad.json";
        write(bad, "");
        onQueue(*v, [&] {
            v->apply({{"file:icon-plan-bad.json", Value(ValueDict{{"hide", list({"x"})}})}}, SettingsScope::device);
        });
        check(hideOf(bad) == list({"x"}), "restore: an empty local file is restored from the account copy");
        const std::string aside = bad + ".unreadable";
        check(platform::fs::exists(aside), "restore: and the unreadable bytes are set aside, not lost");
        write(aside, "first");
        write(bad, "second");
        onQueue(*v, [&] {
            v->apply({{"file:icon-plan-bad.json", Value(ValueDict{{"hide", list({"y"})}})}}, SettingsScope::device);
        });
        int second = 0;
        for (const auto& name : platform::fs::listNames(restoreDir))
            if (name.rfind("icon-plan-bad.json.unreadable-", 0) == 0 &&
                platform::fs::readFile(restoreDir + "/" + name) == std::optional<std::string>("second"))
                ++second;
        check(platform::fs::readFile(aside) == std::optional<std::string>("first") && second == 1,
              "restore: a second unreadable file keeps the first set-aside bytes and gets its own name");
        check(hideOf(bad) == list({"y"}), "restore: and the second time is restored too");
    }

    // ---- Restore of device preferences ----
    {
        const std::string saved = "selftestDeviceSaved-" + pid, registered = "selftestDeviceRegistered-" + pid;
        store.set(saved, Value("here"));
        store.registerDefaults({{registered, Value("registered")}});
        SettingsVaultConfig c = base(restoreDir);
        c.declaredDefaults = {{saved, SettingsScope::device}, {registered, SettingsScope::device}};
        auto v = make(c, none, accepting);
        onQueue(*v, [&] {
            v->apply({{saved, Value("older")}, {registered, Value("restored")}}, SettingsScope::device);
        });
        const auto savedNow = store.getString(saved), registeredNow = store.getString(registered);
        store.remove(saved);
        store.remove(registered);
        check(savedNow == "here", "restore: a setting saved on this Mac is kept over the older account copy");
        check(registeredNow == "restored",
              "restore: a key with only a registered default is restored, not mistaken for a saved one");
    }

    if (check.failures() == 0) std::printf("settings dedupe selftest: all checks passed\n");
    else std::printf("settings dedupe selftest: %d FAILED\n", check.failures());
    std::fflush(stdout);
    return finish(check.failures() == 0 ? 0 : 1);
}

} // namespace orv
