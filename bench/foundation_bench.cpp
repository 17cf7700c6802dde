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
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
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

// One preference changed, what the caller's thread pays: the value checked
// and readable at once; the file is written behind (between iterations, out
// of the timing, so each set starts from a quiet queue).
void BM_PreferenceWrite(benchmark::State& state) {
    scratchHome();
    auto& defaults = platform::Defaults::standard();
    for (int i = 0; i < 40; ++i) defaults.set("benchKey" + std::to_string(i), platform::Value(i));
    platform::Defaults::flushSoonWrites();
    int64_t n = 0;
    for (auto _ : state) {
        defaults.set("benchCounter", platform::Value(++n));
        state.PauseTiming();
        platform::Defaults::flushSoonWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreferenceWrite)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same set until it is on disk: the domain file locked, re-read when it
// changed, written beside itself, flushed and moved into place by the
// writer, what the caller no longer waits for.
void BM_PreferenceWriteLanded(benchmark::State& state) {
    scratchHome();
    auto& defaults = platform::Defaults::standard();
    for (int i = 0; i < 40; ++i) defaults.set("benchKey" + std::to_string(i), platform::Value(i));
    platform::Defaults::flushSoonWrites();
    int64_t n = 0;
    for (auto _ : state) {
        defaults.set("benchCounter", platform::Value(++n));
        platform::Defaults::flushSoonWrites();
    }
}
BENCHMARK(BM_PreferenceWriteLanded)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Ten sets of one key in a row, as a slider's drag makes them, until they
// are on disk: the writer takes them in one write, the last value winning.
void BM_PreferenceTenSetsCoalesced(benchmark::State& state) {
    scratchHome();
    auto& defaults = platform::Defaults::standard();
    for (int i = 0; i < 40; ++i) defaults.set("benchKey" + std::to_string(i), platform::Value(i));
    platform::Defaults::flushSoonWrites();
    int64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) defaults.set("benchSlider", platform::Value(++n));
        platform::Defaults::flushSoonWrites();
    }
}
BENCHMARK(BM_PreferenceTenSetsCoalesced)->Unit(benchmark::kMicrosecond)->Iterations(100);

platform::ValueArray benchCalendarIds(int count) {
    platform::ValueArray ids;
    for (int i = 0; i < count; ++i) ids.push_back(platform::Value("calendar-" + std::to_string(i)));
    return ids;
}

// One preference changed in a domain near its 1 MB bound (three arrays of
// 12,000 strings): what the caller's thread pays; the domain is encoded and
// written behind, outside the timing.
void BM_PreferenceWriteNearFullDomain(benchmark::State& state) {
    scratchHome();
    platform::Defaults* store = platform::Defaults::suite("app.zentrova.bench.near-full");
    for (int k = 0; k < 3; ++k) store->set("part" + std::to_string(k), platform::Value(benchCalendarIds(12'000)));
    platform::Defaults::flushSoonWrites();
    int64_t n = 0;
    for (auto _ : state) {
        store->set("benchCounter", platform::Value(++n));
        state.PauseTiming();
        platform::Defaults::flushSoonWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreferenceWriteNearFullDomain)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The first read of a 689 KB file holding 50,000 strings under one key (over
// a value's bound, so read as absent) beside a few small keys, as a launch's
// first lookup makes it.
void BM_PreferenceFirstReadOfAHugeArray(benchmark::State& state) {
    scratchHome();
    const std::string path = platform::fs::home() + "/Library/Preferences/app.zentrova.bench.huge.plist";
    platform::ValueDict all{{"calendarDisabledIDs", benchCalendarIds(50'000)}, {"small", platform::Value(7)}};
    (void)platform::fs::writeAtomic(path, platform::plist::encodeBinary(platform::Value(all)));
    for (auto _ : state) {
        platform::defaults::DomainFile view(path); // as a fresh process has it
        benchmark::DoNotOptimize(view.value("small"));
    }
}
BENCHMARK(BM_PreferenceFirstReadOfAHugeArray)->Unit(benchmark::kMillisecond)->Iterations(20);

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
