// The account facade on the caller's side: a signed-in check in the running
// app is one keychain read with the sealed data opened (under 1 ms); the
// shut facade of a command-line run answers without the keychain (under 1 µs).
// A PKCE verifier and its challenge (under 50 µs); a loopback listener
// started to its address (under 10 ms) and a valid return over a real socket,
// from the request's last byte to the code (under 5 ms).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaLoopbackReturn.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"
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

void BM_PkceVerifierAndChallenge(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orv::ZentrovaPro::pkceChallenge(*orv::ZentrovaPro::pkceVerifier()));
}
BENCHMARK(BM_PkceVerifierAndChallenge)->Unit(benchmark::kMicrosecond);

struct BenchSignal {
    std::mutex m;
    std::condition_variable cv;
    bool fired = false;
    std::string value;
    void fire(std::string v) {
        {
            std::lock_guard lk(m);
            fired = true;
            value = std::move(v);
        }
        cv.notify_all();
    }
    std::string wait() {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return fired; });
        fired = false;
        return value;
    }
};

// A listener started, awaited to its address; with `sendReturn`, then a
// valid return sent and awaited to the code (only that part timed).
void runLoopback(benchmark::State& state, bool sendReturn) {
    using L = orv::ZentrovaLoopbackReturn;
    for (auto _ : state) {
        BenchSignal ready, code;
        if (sendReturn) state.PauseTiming();
        const auto l = L::make(
            "S1", "Bench", 600, [&code](const std::string& c, L::Reply reply) { reply(true), code.fire(c); },
            [](auto, auto) {});
        l->start([&ready](std::optional<std::string> address) { ready.fire(address.value_or("")); });
        const std::string address = ready.wait();
        if (!sendReturn) {
            l->abandon();
            continue;
        }
        const std::string port = address.substr(17, address.find('/', 17) - 17);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(std::stoi(port)));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        const std::string request =
            "GET /zentrova-auth?state=S1&code=c HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n";
        state.ResumeTiming();
        (void)!::send(fd, request.data(), request.size(), 0);
        benchmark::DoNotOptimize(code.wait());
        state.PauseTiming();
        ::close(fd);
        l->abandon();
        state.ResumeTiming();
    }
}

void BM_LoopbackListenerReady(benchmark::State& state) { runLoopback(state, false); }
BENCHMARK(BM_LoopbackListenerReady)->Unit(benchmark::kMillisecond);

void BM_LoopbackReturnToCode(benchmark::State& state) { runLoopback(state, true); }
BENCHMARK(BM_LoopbackReturnToCode)->Unit(benchmark::kMillisecond);

// A browser sign-in's last leg: from the return address reaching the app to
// the completion with a token, the simulated account service answering the
// exchange (the page's sign-in before it is left out).
void BM_BrowserReturnToToken(benchmark::State& state) {
    namespace Z = orv::ZentrovaPro;
    namespace as = platform::net::accountservice;
    scratchMac();
    platform::MainLoop::adoptCurrentThread();
    Z::configure("trovanel", "orvelline");
    orv::AccountGate::installKitOpener();
    orv::AccountGate::openForTheRunningApp();
    Z::setBrowserReturnWired(true);
    Z::testing::setRegisteredSchemes(std::vector<std::string>{"orvelline"});
    (void)as::addAccount("ada@example.com", nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        Z::signOut();
        bool done = false, token = false;
        Z::signInInBrowserByScheme(std::nullopt, [&](std::optional<std::string> t, std::optional<std::string>) {
            done = true;
            token = t.has_value();
        });
        std::string page;
        for (const auto& act : platform::ui::feedback::recorded())
            if (act.rfind("open ", 0) == 0) page = act.substr(5);
        std::string why;
        const auto returned = as::signInOnPage(page, "ada@example.com", &why);
        if (!returned) {
            std::fprintf(stderr, "the page refused the sign-in: %s\n", why.c_str());
            std::abort();
        }
        state.ResumeTiming();
        if (!Z::handleBrowserCallback(*returned)) std::abort();
        const double deadline = platform::Clock::uptime() + 10;
        while (!done && platform::Clock::uptime() < deadline)
            platform::MainLoop::runOnce(platform::Clock::uptime() + 0.005);
        if (!token) std::abort();
    }
    Z::testing::setRegisteredSchemes(std::nullopt);
    orv::AccountGate::testing::reset();
}
BENCHMARK(BM_BrowserReturnToToken)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
