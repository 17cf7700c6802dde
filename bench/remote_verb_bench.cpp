// Remote verbs on a crowded bar (60 items): the wire's round trip inside one
// process, the collapse verb's round trip (answered as soon as the bar reads
// back the asked state), and a real "--remote collapse" command-line run
// against the app side held by this process, next to a command-line run that
// contacts nobody (its start-up alone). Target: a command-line collapse under
// 300 ms of wall time on a quiet machine. Run by hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/verbs/RemoteCollapse.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

extern char** environ;

namespace {

using platform::ws::WindowServer;
using Clock = std::chrono::steady_clock;

std::optional<uint64_t> gDivider;
bool gCollapsed = false;

// A scratch simulated Mac with 60 items, this process as the app holding its
// socket, the collapse verb answered through a stand-in curtain.
platform::DistributedNotificationCenter& appSide() {
    static platform::DistributedNotificationCenter* app = [] {
        benchScratchMac("remote");
        orv::fixProcessValues();
        auto& server = WindowServer::shared();
        must(server.reset());
        const int have = int(orv::Census::walk(60).items.size());
        platform::ws::AppSpec spec;
        spec.bundleId = "com.bench.crowd";
        spec.name = "Crowd";
        spec.bundlePath = "/Applications/Crowd.app";
        spec.executablePath = "/Applications/Crowd.app/Contents/MacOS/crowd";
        for (int k = have; k < 59; ++k) {
            platform::ws::ItemSpec item;
            item.content = 16;
            item.description = "Crowd " + std::to_string(k);
            spec.items.push_back(item);
        }
        must(server.install(spec));
        server.launch("com.bench.crowd");
        WindowServer::ProcessInfo me;
        me.pid = platform::host::pid();
        me.bundleId = orv::ORVELLINE_BUNDLE();
        me.name = "Orvelline";
        me.executablePath = platform::host::executablePath();
        must(server.registerProcess(me));
        orv::OwnItems::seedPositions();
        platform::ws::ItemRequest r;
        r.autosave = orv::OwnItems::separatorName;
        r.identifier = std::string(orv::OwnItems::separatorName);
        r.description = orv::Curtain::dividerLabel;
        r.length = orv::Curtain::expandedLength;
        gDivider = server.createItem(me.pid, r);

        auto* center = new platform::DistributedNotificationCenter();
        center->claimAppSocket(orv::ORVELLINE_BUNDLE());
        orv::RemoteVerb::arm(*center);
        orv::RemoteVerb::handle(orv::RemoteVerb::readoutsName(),
                                [](const platform::Notification&, orv::RemoteVerb::Reply reply) {
                                    reply("{}", true, true);
                                });
        orv::RemoteCollapse::armVerb({[] { return gCollapsed; },
                                      [](bool c) {
                                          gCollapsed = c;
                                          platform::ws::ItemChanges ch{};
                                          ch.length = c ? orv::Curtain::collapsedLength
                                                        : orv::Curtain::expandedLength;
                                          must(WindowServer::shared().updateItem(*gDivider, ch));
                                      },
                                      [] { return false; }, [](bool) {}});
        return center;
    }();
    return *app;
}

// Silences the sender's printed line.
struct Quiet {
    int saved;
    Quiet() {
        std::fflush(stdout);
        saved = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
};

void BM_WireRoundTrip(benchmark::State& state) {
    appSide();
    Quiet q;
    for (auto _ : state) benchmark::DoNotOptimize(orv::RemoteVerb::sendReadouts());
}
BENCHMARK(BM_WireRoundTrip)->Unit(benchmark::kMillisecond);

void BM_CollapseRoundTrip(benchmark::State& state) {
    appSide();
    Quiet q;
    bool asked = true;
    int missed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int code = orv::RemoteVerb::sendCollapse(asked);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        missed += code != 0;
        asked = !asked;
    }
    // A round trip that did not land is counted, not hidden: on a loaded
    // machine the asker may stop waiting first.
    state.counters["missed"] = missed;
    state.counters["items"] = double(orv::Census::walk(60).items.size());
}
BENCHMARK(BM_CollapseRoundTrip)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The read-back's census walk alone, live: most of it is the simulated
// Accessibility latency of each request, as on a real bar.
void BM_CensusWalkLive(benchmark::State& state) {
    appSide();
    for (auto _ : state) benchmark::DoNotOptimize(orv::Census::walk(60));
}
BENCHMARK(BM_CensusWalkLive)->Unit(benchmark::kMillisecond);

// A command-line run of the executable; the app side keeps turning meanwhile.
int runCli(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {ORV_BINARY_DIR "/Orvelline.app/Contents/MacOS/orvelline"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> c;
    for (auto& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, c[0], &fa, nullptr, c.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) platform::MainLoop::runOnce(platform::Clock::uptime() + 0.002);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CliStartupAlone(benchmark::State& state) {
    appSide();
    for (auto _ : state) benchmark::DoNotOptimize(runCli({"--remote", "no-such-verb"}));
}
BENCHMARK(BM_CliStartupAlone)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CliCollapseRoundTrip(benchmark::State& state) {
    appSide();
    bool asked = true;
    int missed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int code = runCli({"--remote", asked ? "collapse" : "expand"});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        missed += code != 0;
        asked = !asked;
    }
    state.counters["missed"] = missed;
}
BENCHMARK(BM_CliCollapseRoundTrip)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
