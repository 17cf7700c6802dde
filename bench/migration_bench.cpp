// The one-time carry-over from the former product, as the launch that runs
// it pays: the preferences step over a domain of 60 keys with item seats
// and stored values to rewrite, and the folder step over a support folder
// of 24 files (a 40 KB layout, plans, logs, a backup folder). It runs before
// the logo is shown, once per Mac: target under 50 ms for both.
#include <benchmark/benchmark.h>

#include <string>

#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"

namespace {

namespace legacy = orv::LegacyIdentity;
namespace fs = platform::fs;

const std::string kMigrationFrom = "app.bench.former";
const std::string kMigrationTo = "com.bench.current";

void formerInstall() {
    platform::Defaults& former = *platform::Defaults::suite(kMigrationFrom);
    for (int i = 0; i < 20; ++i)
        former.set("NSStatusItem Preferred Position trovanel.item" + std::to_string(i), platform::Value(300 + 17 * i));
    for (int i = 0; i < 30; ++i) former.set("trovanelSetting" + std::to_string(i), platform::Value(i % 2 == 0));
    for (int i = 0; i < 10; ++i)
        former.set("trovanelList" + std::to_string(i),
                   platform::Value(platform::ValueArray{platform::Value("app.zentrova.trovanel2#x"),
                                                                platform::Value("com.apple.controlcenter#clock")}));
    const std::string previous = legacy::previousSupportDir();
    std::string layout = R"({"order":[)";
    for (int i = 0; i < 800; ++i) layout += (i ? "," : "") + std::string(R"("app.zentrova.trovanel2#trovanelitem)") +
                                            std::to_string(i) + R"(")";
    layout += "]}";
    must(fs::writeAtomic(previous + "/layout.json", layout));
    for (int i = 0; i < 16; ++i)
        must(fs::writeAtomic(previous + "/plan" + std::to_string(i) + ".json",
                             R"({"show":["trovanel.clock","trovanel.logo"],"n":)" + std::to_string(i) + "}"));
    must(fs::writeAtomic(previous + "/events.log", std::string(20000, 'e').append("\n")));
    for (int i = 0; i < 6; ++i)
        must(fs::writeAtomic(previous + "/_backup-" + std::to_string(i) + "/layout.json", layout));
}

void forgetCarryOver() {
    platform::Defaults::suite(kMigrationTo)->removePersistentDomain(kMigrationTo);
    fs::removeTree(legacy::currentSupportDir());
}

void BM_CarryOverAtLaunch(benchmark::State& state) {
    benchScratchMac("migration");
    formerInstall();
    platform::Defaults& current = *platform::Defaults::suite(kMigrationTo);
    for (auto _ : state) {
        auto prefs = legacy::migratePreferences(current, kMigrationFrom, kMigrationTo);
        auto folder = legacy::migrateFolder();
        if (prefs.find("copied") == std::string::npos || !folder || folder->find("copied") == std::string::npos)
            state.SkipWithError((prefs + " / " + folder.value_or("no folder line")).c_str());
        state.PauseTiming();
        forgetCarryOver();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CarryOverAtLaunch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
