#include "Orvelline/foundation/HangRecovery.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::HangRecovery {

namespace {

constexpr double kHour = 3600;
constexpr size_t kKeptEntries = 9; // plus the new one: at most 10 lines

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A number in the plain floating-point text form, nothing around it. Values
// that are not finite or do not fit whole seconds in 64 bits (only a ledger
// edited by hand has them) are treated like any other line that is not a time.
std::optional<double> parseEntry(const std::string& line) {
    if (line.empty()) return std::nullopt;
    const char* first = line.data();
    const char* last = line.data() + line.size();
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return value;
}

std::string wholeSeconds(double t) { return std::to_string(static_cast<int64_t>(t)); }

Launcher defaultLauncher() {
    Launcher l;
    l.cannotReopen = reopenProblem;
    l.startShell = [](const std::vector<std::string>& args) -> std::optional<std::string> {
        platform::SpawnOptions options;
        options.executable = "/bin/sh";
        options.arguments = args;
        options.out = platform::Stream::Null;
        options.err = platform::Stream::Null;
        const auto started = platform::startDetached(options);
        if (started.ok) return std::nullopt;
        return started.reason;
    };
    // The main thread is frozen, so nothing can turn virtual time: real time.
    l.pause = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    l.endProcess = [] { ::_exit(0); };
    return l;
}

} // namespace

std::optional<std::string> reopenProblem(const std::string& bundle) {
    const platform::ToolResolution open = platform::ToolTable::shared().resolve("/usr/bin/open");
    if (!open.missing.empty()) return open.missing;
    if (auto executable = platform::host::bundleExecutable(bundle); !executable) return executable.error;
    return std::nullopt;
}

std::string ledgerPath() { return SUPPORT_DIR + "/.hang-relaunches"; }

bool allowed(const std::vector<double>& previous, double now, int max) {
    int recent = 0;
    for (double p : previous)
        if (now >= p && now - p < kHour) ++recent;
    return recent < max;
}

Shim shim(int32_t pid, const std::string& bundle) {
    Shim s;
    s.script = "i=0; while /bin/kill -0 \"$1\" 2>/dev/null && [ $i -lt 100 ]; do /bin/sleep 0.2; "
               "i=$((i+1)); done; /usr/bin/open -g \"$2\"";
    s.positional = {"sh", std::to_string(pid), bundle};
    return s;
}

std::vector<std::string> Shim::shellArguments() const {
    std::vector<std::string> args{"-c", script};
    args.insert(args.end(), positional.begin(), positional.end());
    return args;
}

std::vector<double> readLedger(const std::string& path) {
    std::vector<double> entries;
    // Lines that do not read are skipped; an unreadable file counts as empty
    // and is replaced by the next entry, so nothing is set aside.
    StoredFile::Options options;
    options.setAsideDamaged = false;
    (void)StoredFile::load(
        path,
        [&](const std::string& text, std::string&) {
            size_t start = 0;
            while (start <= text.size()) {
                size_t nl = text.find('\n', start);
                if (nl == std::string::npos) nl = text.size();
                if (auto v = parseEntry(text.substr(start, nl - start))) entries.push_back(*v);
                start = nl + 1;
            }
            return true;
        },
        options);
    return entries;
}

void logToEventLog(const std::string& sentence) { EventLog::record("main.hang", sentence); }

std::string mainBundlePath() {
    if (auto bundle = platform::host::bundlePath()) return *bundle;
    return platform::fs::dirName(platform::host::executablePath());
}

Launcher& launcher() {
    static Launcher l = defaultLauncher();
    return l;
}

void relaunch(const std::string& ledger, const std::string& bundle, const Log& log) {
    const double now = platform::Clock::wall();
    const std::vector<double> previous = readLedger(ledger);
    const bool isBundle = endsWith(bundle, ".app");
    if (!isBundle || !allowed(previous, now, maxPerHour)) {
        log(std::string("not relaunching: ") +
            (!isBundle ? "not running from an app bundle" : "two recoveries already this hour"));
        return;
    }
    Launcher& l = launcher();
    if (l.cannotReopen)
        if (auto problem = l.cannotReopen(bundle)) {
            log("relaunch did not start: " + *problem);
            return;
        }
    std::string text;
    const size_t from = previous.size() > kKeptEntries ? previous.size() - kKeptEntries : 0;
    for (size_t i = from; i < previous.size(); ++i) text += wholeSeconds(previous[i]) + "\n";
    text += wholeSeconds(now);
    (void)StoredFile::save(ledger, text); // a failure is ignored: the relaunch matters more

    if (auto error = l.startShell(shim(static_cast<int32_t>(::getpid()), bundle).shellArguments())) {
        log("relaunch did not start: " + *error);
        return;
    }
    log("relaunching in the background to recover");
    l.pause(0.5);
    l.endProcess();
}

int32_t selfTest() {
    int failed = 0;
    auto check = [&](bool ok, const std::string& label) {
        std::printf("%s  %s\n", ok ? "PASS" : "FAIL", label.c_str());
        std::fflush(stdout);
        if (!ok) ++failed;
    };
    const double now = 1'800'000'000;
    check(allowed({}, now, 2), "a first freeze relaunches");
    check(allowed({now - 600}, now, 2), "a second freeze in the hour relaunches");
    check(!allowed({now - 900, now - 60}, now, 2),
          "decoy: a third freeze in the hour waits instead (no relaunch loop)");
    check(allowed({now - 7200, now - 3700}, now, 2), "recoveries older than an hour no longer count");
    check(allowed({now + 50, now + 60}, now, 2), "a clock set backward never counts a future entry");

    // The script reads the pid and the bundle from its positional parameters.
    const std::string bundle = "/Applications/Orvelline.app";
    const Shim s = shim(4242, bundle);
    const bool bundleIsSecond = s.positional.size() == 3 && s.positional[2] == bundle;
    check(bundleIsSecond && s.script.find("/usr/bin/open -g \"$2\"") != std::string::npos &&
              s.script.find("open \"") == std::string::npos,
          "the shim reopens in the background (open -g), never in front");
    check(s.positional.size() == 3 && s.positional[1] == "4242" &&
              s.script.find("kill -0 \"$1\"") != std::string::npos,
          "the shim waits for this pid to exit first");
    // Past the 0.25 s answer wait and the 3 s of photographs, far below two hours.
    check(limit > 3.25 && limit < 7200,
          "the freeze limit is past every measured stall and well under the two hours it took a person to notice");

    // A fresh private folder: a predictable name in a shared folder could be
    // planted by someone else.
    std::string problem;
    const auto made = platform::fs::makeScratchDir("orvelline-hang-selftest-", &problem);
    check(made.has_value(), "a private scratch folder for the ledger checks could be made " + problem);
    const std::string scratch = made.value_or("");
    if (!made) {
        std::printf("HANG RECOVERY SELFTEST FAILED: %d\n", failed);
        return 1;
    }
    const std::string capped = scratch + "/.hang-relaunches";
    const auto second = static_cast<int64_t>(platform::Clock::wall());
    const std::string written = std::to_string(second - 100) + "\n" + std::to_string(second - 50);
    (void)platform::fs::writeAtomic(capped, written);
    std::vector<std::string> lines;
    relaunch(capped, bundle, [&](const std::string& line) { lines.push_back(line); });
    check(platform::fs::readFile(capped) == written &&
              lines == std::vector<std::string>{"not relaunching: two recoveries already this hour"},
          "capped: relaunch returns and leaves the ledger as it was");
    const std::string fresh = scratch + "/fresh";
    relaunch(fresh, scratch, [](const std::string&) {});
    check(!platform::fs::exists(fresh), "a process not running from an app bundle never relaunches");

    if (failed == 0)
        std::printf("HANG RECOVERY SELFTEST PASSED\n");
    else
        std::printf("HANG RECOVERY SELFTEST FAILED: %d\n", failed);
    std::fflush(stdout);
    platform::fs::removeTree(scratch);
    return failed == 0 ? 0 : 1;
}

} // namespace orv::HangRecovery
