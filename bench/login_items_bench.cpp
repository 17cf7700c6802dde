// Open at login as the General pane meets it: the state read with its
// sentence (the pane reads it when it is built, on the main thread: target
// under 5 ms) with Full Disk Access held and twenty other apps' records in
// the login database, and one flip of the switch on and off again through
// the login-item service (target under 20 ms each way).
#include <benchmark/benchmark.h>

#include <string>

#include "Orvelline/system/LoginItem.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/privacy/Privacy.hpp"

namespace {

const std::string kLoginBenchInstalled = "/Applications/Orvelline.app";

void loginBenchSetUp(const char* tag) {
    benchScratchMac(tag);
    orv::LoginItem::setRunningCopyForTests(
        orv::LoginItem::RunningCopy{kLoginBenchInstalled, std::string(orv::LoginItem::canonicalBundleID)});
    if (!platform::fs::makeDirs(platform::fs::systemPath(kLoginBenchInstalled)) ||
        !platform::privacy::grant(platform::privacy::Service::FullDiskAccess, orv::LoginItem::canonicalBundleID)) {
        std::fprintf(stderr, "setup failed: the installed copy or Full Disk Access\n");
        std::exit(1);
    }
    platform::privacy::forgetCache();
    for (int i = 0; i < 20; ++i)
        platform::login::addRecord("com.bench.login" + std::to_string(i),
                                   "/Applications/Bench" + std::to_string(i) + ".app", i % 2 == 0);
}

void BM_LoginStateRead(benchmark::State& state) {
    loginBenchSetUp("login-state");
    orv::LoginItem::set(true);
    for (auto _ : state) {
        orv::LoginItem::DanglingCause cause = orv::LoginItem::DanglingCause::missingCopy;
        auto answer = orv::LoginItem::state(&cause);
        benchmark::DoNotOptimize(answer);
        if (answer.first != orv::LoginItem::State::on) state.SkipWithError(answer.second.c_str());
    }
    orv::LoginItem::setRunningCopyForTests(std::nullopt);
}
BENCHMARK(BM_LoginStateRead)->Unit(benchmark::kMillisecond);

void BM_LoginSwitchOnAndOff(benchmark::State& state) {
    loginBenchSetUp("login-switch");
    for (auto _ : state) {
        auto on = orv::LoginItem::set(true);
        auto off = orv::LoginItem::set(false);
        if (on.first != orv::LoginItem::State::on || off.first != orv::LoginItem::State::off)
            state.SkipWithError((on.second + " / " + off.second).c_str());
    }
    orv::LoginItem::setRunningCopyForTests(std::nullopt);
}
BENCHMARK(BM_LoginSwitchOnAndOff)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
