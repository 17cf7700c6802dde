// The settings vault's work for the product's configuration, all 60 keys
// saved, a 50-rule rules.json and ten display setups' files (about 150 KB):
// both snapshots on the vault queue (under 15 ms); `adoptions` plus
// `pullPlan` over 60 keys (under 0.2 ms); `apply` of a 60-key account half
// whose values all match, so nothing is written (under 5 ms); `buildBody`
// with its fingerprint (under 20 ms); the main thread's cost of
// `scheduleBackup()` and `currentPullFailures()` (under 20 µs each); a
// read-free backup against the simulated account service, from
// `backupNow()` to the accepted answer (under 50 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "Orvelline/settingssync/SettingsVaultTesting.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/AccountServiceHost.hpp"

namespace {

using orv::SettingsBlob;
using orv::SettingsScope;
using orv::SettingsVault;
using orv::SettingsVaultTestAccess;
using platform::Value;

void ensure(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "setup failed: %s\n", what);
    std::exit(1);
}

std::string supportDir() { return std::string(std::getenv("HOME")) + "/support"; }

// Every declared key saved, the rules and ten setups' files written once
// per process.
void fillMac() {
    static const bool filled = [] {
        benchScratchMac("settingssync");
        ensure(platform::fs::makeDirs(supportDir(), 0700), "support folder");
        auto& d = platform::Defaults::standard();
        int n = 0;
        for (const auto& key : orv::orvellineDeclaredKeys()) {
            if (n++ % 2) d.set(key, Value(true));
            else d.set(key, Value("value of " + key));
        }
        // Rules the app reads back: an account copy it could not read would
        // be passed over and noted in the trace instead of matched.
        const char* const modules[] = {"clock", "weather", "battery", "metrics", "bluetooth"};
        std::string rules = "[";
        for (int i = 0; i < 50; ++i)
            rules += std::string(i ? "," : "") + R"({"when":{"afterHour":{"_0":)" + std::to_string(i % 24) +
                     R"(}},"then":[{"hide":{"_0":")" + modules[i % 5] + R"("}}],"enabled":true})";
        rules += "]";
        ensure(platform::fs::writeAtomic(supportDir() + "/rules.json", rules).ok, "rules.json");
        // Ten setups, three files each, about 4.5 KB apiece.
        for (int s = 0; s < 10; ++s) {
            std::string items = "[";
            for (int i = 0; i < 40; ++i)
                items += std::string(i ? "," : "") + R"({"id":"com.example.app)" + std::to_string(i) +
                         R"(.item","x":)" + std::to_string(100 + 30 * i) + R"(,"shown":true})";
            items += "]";
            const std::string id = "display-" + std::to_string(s);
            for (const char* prefix : {"seats-", "arrangement-", "icon-plan-"})
                ensure(platform::fs::writeAtomic(supportDir() + "/" + prefix + id + ".json",
                                                 R"({"setup":")" + id + R"(","items":)" + items + "}")
                           .ok,
                       "a setup's file");
        }
        return true;
    }();
    (void)filled;
}

std::shared_ptr<SettingsVault> quietVault() {
    fillMac();
    auto c = orv::SettingsVaultConfig::orvelline();
    c.supportDir = supportDir();
    return SettingsVault::create(
        c, [] { return std::optional<std::string>("bench-token"); },
        [](const platform::ValueDict&, const std::string&, SettingsVault::PutDone done) { done(std::nullopt, std::nullopt); },
        [](const std::string&, std::optional<int>, SettingsVault::GetDone done) { done(std::nullopt, std::nullopt); });
}

void BM_BothSnapshots(benchmark::State& state) {
    auto v = quietVault();
    for (auto _ : state)
        SettingsVaultTestAccess::onQueue(*v, [&] {
            benchmark::DoNotOptimize(v->snapshot(SettingsScope::account));
            benchmark::DoNotOptimize(v->snapshot(SettingsScope::device));
        });
}
BENCHMARK(BM_BothSnapshots)->Unit(benchmark::kMillisecond);

void BM_AdoptionsAndPullPlan(benchmark::State& state) {
    SettingsBlob local, base, remote;
    int n = 0;
    for (const auto& key : orv::orvellineDeclaredKeys()) {
        local[key] = Value("mine " + key);
        base[key] = Value("mine " + key);
        remote[key] = Value(n++ % 3 ? "mine " + key : "theirs " + key); // a third changed elsewhere
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SettingsVault::adoptions(remote, base, local));
        benchmark::DoNotOptimize(SettingsVault::pullPlan(remote, base, local));
    }
}
BENCHMARK(BM_AdoptionsAndPullPlan)->Unit(benchmark::kMicrosecond);

void BM_ApplyMatchingAccountHalf(benchmark::State& state) {
    auto v = quietVault();
    const SettingsBlob half = SettingsVaultTestAccess::onQueue(*v, [&] { return v->snapshot(SettingsScope::account); });
    for (auto _ : state)
        SettingsVaultTestAccess::onQueue(*v, [&] { benchmark::DoNotOptimize(v->apply(half, SettingsScope::account)); });
}
BENCHMARK(BM_ApplyMatchingAccountHalf)->Unit(benchmark::kMillisecond);

void BM_BuildBodyWithFingerprint(benchmark::State& state) {
    auto v = quietVault();
    for (auto _ : state)
        SettingsVaultTestAccess::onQueue(*v, [&] { benchmark::DoNotOptimize(v->buildBody("bench-token")); });
}
BENCHMARK(BM_BuildBodyWithFingerprint)->Unit(benchmark::kMillisecond);

// The caller's side only: the work itself runs later on the vault queue.
void BM_ScheduleBackupMainThread(benchmark::State& state) {
    auto v = quietVault();
    for (auto _ : state) v->scheduleBackup();
    v->drainForSelfTest();
}
BENCHMARK(BM_ScheduleBackupMainThread)->Unit(benchmark::kMicrosecond);

void BM_CurrentPullFailures(benchmark::State& state) {
    auto v = quietVault();
    for (auto _ : state) benchmark::DoNotOptimize(v->currentPullFailures());
}
BENCHMARK(BM_CurrentPullFailures)->Unit(benchmark::kMicrosecond);

// The default PUT against the simulated service; after the first accepted
// backup the vault knows its revision, so each later one sends without a read.
void BM_ReadFreeBackup(benchmark::State& state) {
    fillMac();
    std::string why;
    const auto token = platform::net::accountservice::issueSyncToken("ada@example.com", "bench Mac", &why);
    if (!token) {
        state.SkipWithError(("no sync token: " + why).c_str());
        return;
    }
    auto c = orv::SettingsVaultConfig::orvelline();
    c.supportDir = supportDir();
    auto v = SettingsVault::create(c, [token] { return token; });
    auto& d = platform::Defaults::standard();
    int round = 0;
    // The person's edit (a preference write flushed to the disk) comes
    // before the backup and is not part of it.
    const auto edit = [&] { d.set("clockFormat", Value("format " + std::to_string(++round))); };
    const auto backupOnce = [&] {
        const auto before = SettingsVaultTestAccess::knownRevision(*v);
        v->backupNow();
        for (int i = 0; i < 200000 && SettingsVaultTestAccess::knownRevision(*v) == before; ++i) v->drainForSelfTest();
    };
    edit();
    backupOnce(); // learns the revision
    for (auto _ : state) {
        state.PauseTiming();
        edit();
        state.ResumeTiming();
        backupOnce();
    }
}
BENCHMARK(BM_ReadFreeBackup)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
