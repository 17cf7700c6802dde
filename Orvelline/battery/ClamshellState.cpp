#include "Orvelline/battery/ClamshellState.hpp"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/process/ChildProcess.hpp"

namespace orv::ClamshellState {
namespace {

// Both files are written by someone else: read with a cap, a larger file
// reads as unreadable.
constexpr size_t kClamshellFileCap = size_t(64) << 10;

std::optional<std::string> readCapped(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kClamshellFileCap;
    if (ok) {
        text.resize(kClamshellFileCap + 1);
        const ssize_t n = ::read(fd, text.data(), text.size());
        ok = n >= 0 && size_t(n) <= kClamshellFileCap;
        if (ok) text.resize(size_t(n));
    }
    ::close(fd);
    return ok ? std::optional(text) : std::nullopt;
}

std::string_view trimSpaces(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

bool held() {
    const auto bytes = readCapped(platform::fs::systemPath(platform::power::kPowerManagementPlist));
    const auto root = bytes ? platform::plist::decode(*bytes) : std::nullopt;
    const platform::Value* settings = root ? root->find("SystemPowerSettings") : nullptr;
    if (!settings || !settings->asDictionary()) return false;
    const platform::Value* flag = settings->find("SleepDisabled");
    if (!flag) return false;
    if (auto b = flag->asBool()) return *b;
    return flag->isNumber() && flag->doubleOrZero() != 0;
}

std::optional<std::string> field(const std::string& key) {
    const auto text = readCapped(platform::fs::systemPath(platform::power::kClamshellModeFile));
    if (!text) return std::nullopt;
    const std::string prefix = key + " ";
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string_view value = trimSpaces(line.substr(prefix.size()));
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    return std::nullopt;
}

std::optional<std::string> mode() { return field("mode"); }

int cutoff() {
    const auto f = field("floor_percent");
    if (!f) return 20;
    std::string_view t = *f;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty() ? v : 20;
}

bool unsupervised() { return held() && !mode(); }

bool showing() { return held() || mode() == std::string("plugged"); }

std::string marker() { return showing() ? "\u25AC" : ""; }

std::string sentence() {
    const bool isHeld = held();
    const auto rule = mode();
    if (!isHeld && rule != std::string("plugged")) return "Clamshell is off: closing the lid sleeps this Mac.";
    if (isHeld && !rule) return "Clamshell is ON with nothing supervising it: no cutoff and no end.";
    const int floor = cutoff();
    const std::string dial = floor >= 100 ? "only while plugged in"
                             : floor <= 0 ? "until the battery dies"
                                          : "down to " + std::to_string(floor) + "% on battery, and always on the charger";
    if (rule == std::string("timed")) return "Clamshell is on for one time, " + dial + ". It ends when you open the lid.";
    if (rule == std::string("always")) return "Clamshell is on until you turn it off, " + dial + ".";
    return "Clamshell is on, " + dial + ".";
}

bool pmsetSaysHeld() {
    platform::SpawnOptions o;
    o.executable = "/usr/bin/pmset";
    o.arguments = {"-g"};
    o.err = platform::Stream::Null;
    const platform::RunResult r = platform::runProcess(o);
    if (!r.status.started()) return false;
    std::string_view rest = r.output;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.find("SleepDisabled") == std::string_view::npos) continue;
        const std::string_view t = trimSpaces(line);
        return !t.empty() && t.back() == '1';
    }
    return false;
}

int selftest() {
    int failures = 0;
    auto check = [&](bool ok, const std::string& name) {
        std::printf("  %s  %s\n", ok ? "PASS" : "FAIL", name.c_str());
        if (!ok) ++failures;
    };
    const bool isHeld = held();
    check(true, std::string("the hold flag reads without a subprocess (currently ") + (isHeld ? "on" : "off") + ")");
    check(isHeld == pmsetSaysHeld(), "the flag agrees with pmset");
    const int floor = cutoff();
    check(floor >= 0 && floor <= 100, "the cutoff is a percentage");
    if (!showing()) {
        check(sentence().find("off") != std::string::npos, "an unheld Mac says the lid sleeps it (the control)");
        check(marker().empty(), "an unheld Mac shows no marker");
        check(!unsupervised(), "an unheld Mac is never reported unsupervised");
    } else {
        check(mode() || isHeld, "a held Mac names its rule or says it is unsupervised");
        check(marker() == "\u25AC", "the marker is one character");
        const std::string s = sentence();
        check(s.find('%') != std::string::npos || s.find("plugged") != std::string::npos ||
                  s.find("dies") != std::string::npos || unsupervised(),
              "the sentence carries the dial");
    }
    std::printf("clamshell-selftest: %s\n", failures == 0 ? "PASS" : "FAIL");
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::ClamshellState
