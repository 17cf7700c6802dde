#include "tools/simmac/UpdateTools.hpp"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac_tool {

namespace {

using Args = std::vector<std::string>;

int usage(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return 64;
}

std::optional<long> wholeNumber(const std::string& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    if (*end || n < 0) return std::nullopt;
    return n;
}

// One line in $ORV_SIMMAC/log/<name>, so a test or a person sees the call.
void record(const std::string& name, const std::string& line) {
    const std::string folder = platform::fs::join(platform::fs::simmacRoot(), "log");
    platform::fs::makeDirs(folder, 0700);
    const int fd = ::open(platform::fs::join(folder, name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// A value as the tools print it: strings as they are, numbers in decimal,
// booleans as true or false.
std::optional<std::string> printable(const platform::Value& v) {
    if (auto s = v.asString()) return *s;
    if (auto b = v.asBool()) return std::string(*b ? "true" : "false");
    if (auto i = v.asInteger()) return std::to_string(*i);
    return std::nullopt;
}

int printKey(const std::string& plist, const std::string& key) {
    auto bytes = platform::fs::readFile(plist);
    if (!bytes || bytes->size() > platform::fs::kMaxStateFileBytes) return 1;
    auto root = platform::plist::decode(*bytes);
    const auto* dict = root ? root->asDictionary() : nullptr;
    if (!dict) return 1;
    auto it = dict->find(key);
    if (it == dict->end()) return 1;
    auto text = printable(it->second);
    if (!text) return 1;
    std::printf("%s\n", text->c_str());
    return 0;
}

} // namespace

int lockf(const Args& a) {
    if (a.size() != 4 || a[0] != "-s" || a[1] != "-t") return usage("usage: lockf -s -t <seconds> <fd>");
    const auto seconds = wholeNumber(a[2]);
    const auto fd = wholeNumber(a[3]);
    if (!seconds || !fd || *fd > 1024) return usage("usage: lockf -s -t <seconds> <fd>");
    // The lock belongs to the descriptor's open file, which the caller keeps.
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(int(*fd), LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::fprintf(stderr, "lockf: %s\n", std::strerror(errno));
            return 71; // EX_OSERR
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9 >= double(*seconds))
            return 75; // EX_TEMPFAIL: the time ran out
        ::usleep(50000);
    }
}

int plistBuddy(const Args& a) {
    const std::string prefix = "Print :";
    if (a.size() != 3 || a[0] != "-c" || a[1].rfind(prefix, 0) != 0 || a[1].size() == prefix.size())
        return usage("usage: PlistBuddy -c \"Print :<key>\" <plist>");
    return printKey(a[2], a[1].substr(prefix.size()));
}

int defaults(const Args& a) {
    if (a.size() != 3 || a[0] != "read" || a[1].empty() || a[1][0] != '/')
        return usage("usage: defaults read <path without .plist> <key> (the simulated Mac answers only a path)");
    return printKey(a[1] + ".plist", a[2]);
}

int lsregister(const Args& a) {
    if (a.size() != 2 || (a[0] != "-u" && a[0] != "-f") || a[1].empty())
        return usage("usage: lsregister -u|-f <path>");
    record("lsregister.log", a[0] + " " + a[1]);
    if (a[0] == "-u") return 0;
    // A registered app moves to the path it now has.
    const std::string id = [&] {
        auto bytes = platform::fs::readFile(a[1] + "/Contents/Info.plist");
        auto root = bytes ? platform::plist::decode(*bytes) : std::nullopt;
        const auto* dict = root ? root->asDictionary() : nullptr;
        if (!dict) return std::string();
        auto it = dict->find("CFBundleIdentifier");
        return it == dict->end() ? std::string() : it->second.asString().value_or("");
    }();
    if (id.empty()) return 0;
    auto& ws = platform::ws::WindowServer::shared();
    if (auto spec = ws.installedApp(id)) {
        spec->bundlePath = a[1];
        if (auto exe = platform::host::bundleExecutable(a[1]); exe.value) spec->executablePath = *exe.value;
        (void)ws.install(*spec);
    }
    return 0;
}

int launchctl(const Args& a) {
    if (a.size() != 3 || a[0] != "kickstart" || a[1] != "-k" || a[2].rfind("gui/", 0) != 0)
        return usage("usage: launchctl kickstart -k gui/<uid>/<label>");
    // Nothing of the product sets a job, so there is nothing to restart.
    record("launchctl.log", "kickstart " + a[2]);
    return 0;
}

} // namespace simmac_tool
