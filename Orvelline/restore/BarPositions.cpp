#include "Orvelline/restore/BarPositions.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Ending.hpp"

namespace orv {

std::string StoredPosition::key() const { return BarPositions::keyPrefix + name; }

namespace BarPositions {
namespace {

// A stored position: a finite number. NaN or infinity is not a place on the
// bar, and NaN never equals itself, so every comparison would see a move.
std::optional<double> position(const platform::Value& v) {
    if (!v.isNumber()) return std::nullopt;
    const auto d = v.asDouble();
    return d && std::isfinite(*d) ? d : std::nullopt;
}

std::optional<std::string> gExecutableForTests;
std::optional<std::string> gByNameToolForTests;

// Settings and the sandboxed set, replaced whole under one lock.
std::mutex gSettingsLock;
std::optional<std::string> gLibraryRoot;
double gReadDeadline = 2.0;
FileReader gFileReader;
std::optional<std::set<std::string>> gSandboxedCache;

std::mutex gStalledLock;
std::set<std::string> gStalled;

std::mutex gCacheLock;
std::map<std::string, std::pair<FileStamp, std::vector<StoredPosition>>> gCache;
int gParses = 0;

// Another app's file is read as the app reads its own: a regular file only,
// no link followed, opened non-blocking, at most 8 MB.
std::optional<std::string> plainRead(const std::string& path) {
    auto read = platform::fs::readOwnFile(path, platform::fs::kMaxStateFileBytes);
    if (!read.ok()) return std::nullopt;
    return std::move(read.bytes);
}

// A field of a wire line: a tab or a line break in it would make fields or
// lines of its own.
bool wireSafe(const std::string& field) {
    return std::none_of(field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::set<std::string> listContainers() {
    const auto names = platform::fs::listNames(libraryRoot() + "/Containers");
    return {names.begin(), names.end()};
}

std::set<std::string> sandboxedNow() {
    {
        std::lock_guard lock(gSettingsLock);
        if (gSandboxedCache) return *gSandboxedCache;
    }
    auto fresh = listContainers();
    std::lock_guard lock(gSettingsLock);
    gSandboxedCache = fresh;
    return fresh;
}

// (positions, ok): ok false when the file did not read or decode.
std::pair<std::vector<StoredPosition>, bool> parse(const std::string& domain, const std::string& path) {
    {
        std::lock_guard lock(gCacheLock);
        ++gParses;
    }
    const auto bytes = boundedContents(path, domain);
    if (!bytes) return {{}, false};
    const auto decoded = platform::plist::decode(*bytes);
    const platform::ValueDict* dict = decoded ? decoded->asDictionary() : nullptr;
    if (!dict) return {{}, false};
    std::vector<StoredPosition> out;
    const std::string prefix = keyPrefix;
    for (const auto& [key, v] : *dict) {
        if (key.rfind(prefix, 0) != 0) continue;
        if (auto d = position(v)) out.push_back({domain, key.substr(prefix.size()), *d});
    }
    return {out, true};
}

} // namespace

std::string libraryRoot() {
    std::lock_guard lock(gSettingsLock);
    if (!gLibraryRoot) gLibraryRoot = platform::fs::home() + "/Library";
    return *gLibraryRoot;
}

void setLibraryRoot(const std::string& root) {
    std::lock_guard lock(gSettingsLock);
    gLibraryRoot = root;
    gSandboxedCache.reset();
}

double readDeadline() {
    std::lock_guard lock(gSettingsLock);
    return gReadDeadline;
}

void setReadDeadline(double seconds) {
    std::lock_guard lock(gSettingsLock);
    gReadDeadline = seconds;
}

void setFileReader(FileReader reader) {
    std::lock_guard lock(gSettingsLock);
    gFileReader = std::move(reader);
}

const std::set<std::string>& privateAppleDomains() {
    static const std::set<std::string> domains = {
        "com.apple.AddressBook", "com.apple.MobileSMS", "com.apple.MobileSMS.CKDNDList", "com.apple.madrid",
        "com.apple.homed", "com.apple.homed.notbackedup", "com.apple.mail-shared", "com.apple.messages.pinning",
        "com.apple.AMPLibraryAgent", "com.apple.Music", "com.apple.TV", "com.apple.iTunes", "com.apple.podcasts",
        "com.apple.itunescloud", "com.apple.itunescloud.daemon", "com.apple.itunescloudd", "com.apple.itunesstored",
        "com.apple.amp.mediasharingd", "com.apple.AppleMediaServices", "com.apple.AppleMediaServices.notbackedup",
        "com.apple.amsengagementd", "com.apple.mediaanalysisd", "com.apple.Photos", "com.apple.photolibraryd",
        "com.apple.photos.shareddefaults"};
    return domains;
}

const std::set<std::string>& ownDomains() {
    static const std::set<std::string> domains = {ORVELLINE_BUNDLE(), "app.zentrova.trovanel", FORMER_BUNDLE_ID,
                                                  ORVELLINE_BUNDLE_ID};
    return domains;
}

std::optional<FileStamp> stampOf(const std::string& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

std::vector<std::string> preferenceDirectories() {
    const std::string root = libraryRoot();
    return {root + "/Preferences", root + "/Preferences/ByHost"};
}

std::set<std::string> sandboxedDomains() { return listContainers(); }

std::set<std::string> refreshSandboxed() {
    auto fresh = listContainers();
    std::lock_guard lock(gSettingsLock);
    gSandboxedCache = fresh;
    return fresh;
}

bool mayOpenFile(const std::string& domain, const std::set<std::string>& sandboxed) {
    return !sandboxed.count(domain) && !privateAppleDomains().count(domain);
}

std::vector<std::string> allDomains() {
    const auto sandboxed = refreshSandboxed();
    std::set<std::string> kept;
    for (const auto& dir : preferenceDirectories()) {
        const bool byHost = endsWith(dir, "ByHost");
        for (std::string name : platform::fs::listNames(dir)) {
            if (!endsWith(name, ".plist")) continue;
            name.resize(name.size() - 6);
            if (byHost) {
                const auto dot = name.rfind('.');
                if (dot != std::string::npos) {
                    const std::string tail = name.substr(dot + 1);
                    if (tail.size() == 36 && std::count(tail.begin(), tail.end(), '-') == 4) name.resize(dot);
                }
            }
            if (!name.empty() && mayOpenFile(name, sandboxed)) kept.insert(name);
        }
    }
    return {kept.begin(), kept.end()};
}

std::vector<StoredPosition> read(const std::string& domain) {
    bool measured = false;
    return read(domain, measured);
}

std::vector<StoredPosition> read(const std::string& domain, bool& measured) {
    measured = false;
    const auto sandboxed = sandboxedNow();
    if (!mayOpenFile(domain, sandboxed) || Stalled::contains(domain)) return {};
    // A name that cannot name a file in the folder is never opened.
    if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string::npos ||
        domain.find('\0') != std::string::npos)
        return {};
    const std::string path = libraryRoot() + "/Preferences/" + domain + ".plist";
    const auto stamp = stampOf(path);
    if (!stamp) {
        ReadCache::evict(path);
        measured = true; // no file: the domain holds no positions
        return {};
    }
    if (auto cached = ReadCache::get(path, *stamp)) {
        measured = true;
        return *cached;
    }
    auto [positions, ok] = parse(domain, path);
    const auto after = stampOf(path);
    if (ok && after && *after == *stamp)
        ReadCache::put(path, *stamp, positions);
    else
        ReadCache::evict(path);
    measured = ok;
    return positions;
}

bool canonical(const StoredPosition& a, const StoredPosition& b) {
    if (a.domain != b.domain) return a.domain < b.domain;
    return a.name < b.name;
}

void sortCanonical(std::vector<StoredPosition>& positions) {
    std::stable_sort(positions.begin(), positions.end(), canonical);
}

Reading readAllMeasured(const std::optional<std::vector<std::string>>& domains) {
    Reading out;
    for (const auto& d : domains ? *domains : allDomains()) {
        bool measured = false;
        auto got = read(d, measured);
        if (measured) out.measured.insert(d);
        out.positions.insert(out.positions.end(), got.begin(), got.end());
    }
    sortCanonical(out.positions);
    return out;
}

std::vector<StoredPosition> readAll(const std::optional<std::vector<std::string>>& domains) {
    return readAllMeasured(domains).positions;
}

std::vector<std::string> quickDomains(const std::vector<std::string>& known, const std::set<std::string>& withKeys,
                                      const std::set<std::string>& running) {
    std::vector<std::string> out;
    for (const auto& d : known)
        if (withKeys.count(d) || running.count(d) || ownDomains().count(d)) out.push_back(d);
    return out;
}

std::optional<std::string> boundedContents(const std::string& path, const std::string& domain) {
    struct Box {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::string> bytes;
    };
    auto box = std::make_shared<Box>();
    FileReader reader;
    double deadline = 0;
    {
        std::lock_guard lock(gSettingsLock);
        reader = gFileReader ? gFileReader : FileReader(plainRead);
        deadline = gReadDeadline;
    }
    // A file whose open never returns keeps only this thread (left at the end).
    if (!platform::ending::startThread("preferences read", [box, reader, path] {
            auto bytes = reader(path);
            std::lock_guard lock(box->lock);
            box->bytes = std::move(bytes);
            box->finished = true;
            box->done.notify_all();
        }))
        return std::nullopt;
    std::unique_lock lock(box->lock);
    if (box->done.wait_for(lock, std::chrono::duration<double>(deadline), [&] { return box->finished; }))
        return box->bytes;
    lock.unlock();
    Stalled::add(domain);
    char line[512];
    std::snprintf(line, sizeof line,
                  "BarPositions: %s did not open within %.1fs (a consent dialog waits like this); skipped for the rest "
                  "of this run, NOT MEASURED",
                  domain.c_str(), deadline);
    platform::host::systemLog(line);
    return std::nullopt;
}

std::string wireNumber(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0"; // "n": inf and nan stay as they are
    return text;
}

std::vector<StoredPosition> parseWire(const std::string& text) {
    std::vector<StoredPosition> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
            const auto tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (fields.size() != 3 || fields[2].empty()) continue;
        double v = 0;
        const char* first = fields[2].data();
        const char* last = first + fields[2].size();
        auto [ptr, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || ptr != last || !std::isfinite(v)) continue;
        out.push_back({fields[0], fields[1], v});
    }
    return out;
}

ByNameRead readByName(const std::vector<std::string>& domains, double timeout, const std::optional<std::string>& tool) {
    ByNameRead out;
    std::vector<std::string> ask;
    for (const auto& d : domains) {
        if (privateAppleDomains().count(d))
            out.skipped.push_back(d);
        else if (!ownDomains().count(d))
            ask.push_back(d);
    }
    if (ask.empty()) return out;
    std::string path = tool.value_or(gByNameToolForTests.value_or(platform::host::executablePath()));
    if (path.empty() || ::access(path.c_str(), X_OK) != 0 || !platform::fs::isRegularFile(path)) {
        out.failed = true;
        return out;
    }
    platform::SpawnOptions options;
    options.executable = path;
    options.arguments.push_back(byNameFlag);
    options.arguments.insert(options.arguments.end(), ask.begin(), ask.end());
    options.out = platform::Stream::Pipe;
    options.err = platform::Stream::Null;
    platform::ChildProcess child(options);
    if (!child.started()) {
        out.failed = true;
        return out;
    }
    // The output is drained from the start; its end is the answer.
    if (!child.waitForOutput(timeout) || !child.wait(timeout)) {
        (void)child.terminate(platform::KillLadder{1.0, 1.0}); // the group, then reaped
        out.timedOut = true;
        return out;
    }
    // Only the domains asked for: a line of any other is forged.
    const std::set<std::string> asked(ask.begin(), ask.end());
    for (auto& p : parseWire(child.stdoutText()))
        if (asked.count(p.domain)) out.positions.push_back(std::move(p));
    return out;
}

void printPositionsByName(const std::vector<std::string>& domains) {
    const std::string prefix = keyPrefix;
    for (const auto& d : domains) {
        if (privateAppleDomains().count(d) || !wireSafe(d)) continue;
        const auto keys = platform::Preferences::keyList(d, platform::Preferences::Host::Any);
        if (!keys) continue;
        for (const auto& key : *keys) {
            if (key.rfind(prefix, 0) != 0 || !wireSafe(key)) continue;
            const auto v = platform::Preferences::copyValue(key, d, platform::Preferences::Host::Any);
            const auto number = v ? position(*v) : std::nullopt;
            if (!number) continue;
            std::printf("%s\t%s\t%s\n", d.c_str(), key.substr(prefix.size()).c_str(), wireNumber(*number).c_str());
        }
    }
    std::fflush(stdout);
}

bool write(const StoredPosition& position) {
    if (ownDomains().count(position.domain) || !std::isfinite(position.value)) return false;
    (void)platform::Preferences::setValue(position.key(), platform::Value(position.value), position.domain,
                                          platform::Preferences::Host::Any);
    (void)platform::Preferences::synchronize(position.domain, platform::Preferences::Host::Any);
    return true;
}

std::optional<double> value(const std::string& domain, const std::string& name) {
    const auto v = platform::Preferences::copyValue(keyPrefix + name, domain, platform::Preferences::Host::Any);
    return v ? position(*v) : std::nullopt;
}

std::string scanHighWaterPath() { return SUPPORT_DIR + "/scan-high-water.txt"; }

namespace Stalled {
bool contains(const std::string& domain) {
    std::lock_guard lock(gStalledLock);
    return gStalled.count(domain) > 0;
}
void add(const std::string& domain) {
    std::lock_guard lock(gStalledLock);
    gStalled.insert(domain);
}
void forget(const std::string& domain) {
    std::lock_guard lock(gStalledLock);
    gStalled.erase(domain);
}
std::vector<std::string> all() {
    std::lock_guard lock(gStalledLock);
    return {gStalled.begin(), gStalled.end()};
}
} // namespace Stalled

namespace ReadCache {
std::optional<std::vector<StoredPosition>> get(const std::string& path, const FileStamp& stamp) {
    std::lock_guard lock(gCacheLock);
    auto it = gCache.find(path);
    if (it == gCache.end() || !(it->second.first == stamp)) return std::nullopt;
    return it->second.second;
}
void put(const std::string& path, const FileStamp& stamp, const std::vector<StoredPosition>& positions) {
    std::lock_guard lock(gCacheLock);
    gCache[path] = {stamp, positions};
}
void evict(const std::string& path) {
    std::lock_guard lock(gCacheLock);
    gCache.erase(path);
}
bool has(const std::string& path) {
    std::lock_guard lock(gCacheLock);
    return gCache.count(path) > 0;
}
void clear() {
    std::lock_guard lock(gCacheLock);
    gCache.clear();
    gParses = 0;
}
int parseCount() {
    std::lock_guard lock(gCacheLock);
    return gParses;
}
} // namespace ReadCache

void setByNameToolForTests(const std::optional<std::string>& tool) { gByNameToolForTests = tool; }

void setExecutablePathForTests(const std::optional<std::string>& path) { gExecutableForTests = path; }

bool isInstalledPath(const std::string& executable, const std::string& home) {
    auto startsWith = [&](const std::string& prefix) { return executable.rfind(prefix, 0) == 0; };
    return (!home.empty() && startsWith(home + "/Applications/")) || startsWith("/Applications/");
}

bool runningFromInstalledCopy() {
    // The executable link of the process is already free of symbolic links.
    return isInstalledPath(gExecutableForTests.value_or(platform::host::executablePath()), platform::fs::home());
}

} // namespace BarPositions
} // namespace orv
