// The account facade on the caller's side: a signed-in check in the running
// app is one keychain read with the sealed data opened (under 1 ms); the
// shut facade of a command-line run answers without the keychain (under 1 µs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace {

// A scratch HOME and simulated Mac, the app's keychain groups.
void scratchMac() {
    static const bool made = [] {
        std::string t = platform::fs::tempDir() + "orv-bench-XXXXXX";
        if (!::mkdtemp(t.data())) std::abort();
        ::setenv("HOME", t.c_str(), 1);
        ::setenv("ORV_SIMMAC", (t + "/mac").c_str(), 1);
        platform::host::setFallbackBundleIdentifier("com.zentrova.orvelline");
        platform::host::setEntitlementsForTests(
            R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline", "R8XKQ3TNV5.app.zentrova.keyring"]})");
        return true;
    }();
    (void)made;
}

void BM_ShutFacadeSignedIn(benchmark::State& state) {
    scratchMac();
    orv::AccountGate::testing::reset();
    for (auto _ : state) benchmark::DoNotOptimize(orv::AccountGate::signedIn());
}
BENCHMARK(BM_ShutFacadeSignedIn);

void BM_OpenFacadeSignedIn(benchmark::State& state) {
    scratchMac();
    orv::AccountGate::installKitOpener();
    orv::AccountGate::openForTheRunningApp();
    (void)orv::ZentrovaPro::storeSignIn({{"account_token", "e30.c2ln"}, {"email", "ada@example.com"}}, std::nullopt);
    for (auto _ : state) benchmark::DoNotOptimize(orv::AccountGate::signedIn());
    orv::AccountGate::testing::reset();
}
BENCHMARK(BM_OpenFacadeSignedIn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
