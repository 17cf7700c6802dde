// Foundation costs on the caller's side: recording must be a queue hand-off,
// and a command-line run that prints the log must start and end quickly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Queue.hpp"


extern char** environ;

namespace {

std::string scratchHome() {
    static std::string home = [] {
        std::string t = platform::fs::tempDir() + "orv-bench-XXXXXX";
        ::mkdtemp(t.data());
        ::setenv("HOME", t.c_str(), 1);
        orv::fixProcessValues();
        return t;
    }();
    return home;
}

void BM_EventLogRecord(benchmark::State& state) {
    scratchHome();
    for (auto _ : state) orv::EventLog::record("bench.event", "a detail of ordinary length 42");
    orv::EventLog::q().sync([] {});
}
BENCHMARK(BM_EventLogRecord)->Iterations(2000);

void BM_StatsRecord(benchmark::State& state) {
    scratchHome();
    for (auto _ : state) orv::Stats::record("icons.hide");
    orv::Stats::flushNow();
}
BENCHMARK(BM_StatsRecord);

// One preference changed: the domain file locked, re-read when it changed,
// written beside itself, flushed to disk and moved into place, on the caller's
// thread. A person's preferences are flushed before they replace the old file.
void BM_PreferenceWrite(benchmark::State& state) {
    scratchHome();
    auto& defaults = platform::Defaults::standard();
    for (int i = 0; i < 40; ++i) defaults.set("benchKey" + std::to_string(i), platform::Value(i));
    int64_t n = 0;
    for (auto _ : state) defaults.set("benchCounter", platform::Value(++n));
}
BENCHMARK(BM_PreferenceWrite)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_EventsCommandLineRun(benchmark::State& state) {
    const std::string home = scratchHome();
    std::string log;
    for (int i = 0; i < 599; ++i) log += "2026-12-14 9:41:00 am  bench.event  line " + std::to_string(i) + "\n";
    must(platform::fs::writeAtomic(orv::EventLog::path(), log));
    const std::string exe = ORV_BINARY_DIR "/Orvelline.app/Contents/MacOS/orvelline";
    for (auto _ : state) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--events"), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ) != 0) {
            state.SkipWithError("could not start orvelline");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&fa);
    }
}
BENCHMARK(BM_EventsCommandLineRun)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
