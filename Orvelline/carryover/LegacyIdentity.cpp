#include "Orvelline/carryover/LegacyIdentity.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Regex.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::LegacyIdentity {

bool hadPreviousInstall = false;

namespace {

namespace fs = platform::fs;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

constexpr const char* kWord = "trovanel";
constexpr const char* kWizardKey = "QVPermissionWizard.skipped.trovanel";
constexpr const char* kWizardKeyNow = "QVPermissionWizard.skipped.orvelline";
constexpr const char* kLogName = "orvelline-migration.log";
constexpr const char* kLogPrefix = "[migrate-orvelline] ";

struct Rule {
    const char* pattern;
    const char* replacement;
};
// In this order, each over the whole text.
constexpr Rule kValueRules[] = {
    {R"(app\.zentrova\.trovanel2#trovanel)", "com.zentrova.orvelline#orvelline"},
    {R"(app\.zentrova\.trovanel2(?![0-9A-Za-z]))", "com.zentrova.orvelline"},
    {R"((?<![A-Za-z0-9_.\-/])trovanel\.(?=[a-z]))", "orvelline."},
};
constexpr Rule kCamelRule = {"^trovanel(?=[A-Z])", "orvelline"};

// Left alive at exit: the large-file copy may still read it.
std::optional<std::string>& rootOverride() {
    static auto* root = new std::optional<std::string>;
    return *root;
}

std::optional<std::string>& copyFault() {
    static std::optional<std::string> name;
    return name;
}

// Folders below a top-level entry that are carried; deeper ones are left out.
constexpr int kMaxDepth = 64;
// Launches that started copying and never finished (a crash, a kill) before
// the carry-over stops trying and the app stays on the former folder.
constexpr int kMaxAttempts = 3;
constexpr const char* kAttemptsName = ".migration-attempts";
// Files over the launch bound, copied once the app runs.
constexpr const char* kBehindName = ".migration-behind";
// The former product's record of this Mac, salted by its own name: it can
// never describe this app's Mac, so it is not carried.
constexpr const char* kDeviceRecord = "device.json";

uint64_t& copyAtLaunchBytesValue() {
    static uint64_t bytes = uint64_t(32) << 20;
    return bytes;
}
uint64_t copyAtLaunchBytes() { return copyAtLaunchBytesValue(); }

bool holdsWord(const std::string& text) { return text.find(kWord) != std::string::npos; }

std::string replaceAll(const std::string& text, const Rule& rule) {
    const auto matches = platform::intl::regexAll(text, rule.pattern);
    if (matches.empty()) return text;
    std::string out;
    size_t at = 0;
    for (const auto& m : matches) {
        out.append(text, at, m.whole.begin - at);
        out += rule.replacement;
        at = m.whole.end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string valueRules(std::string text) {
    for (const auto& rule : kValueRules) text = replaceAll(text, rule);
    return text;
}

std::string isoNow() {
    const std::time_t t = static_cast<std::time_t>(platform::Clock::wall());
    std::tm tm{};
    if (!::gmtime_r(&t, &tm)) return "";
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) ? text : "";
}

// A folder itself, never one reached through a link in its place.
bool isRealFolder(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool markerExists() { return fs::isRegularFile(currentSupportDir() + "/" + folderMarker); }

std::string carriedListPath() { return currentSupportDir() + "/" + carriedList; }

std::set<std::string> readCarried() {
    std::set<std::string> names;
    const auto read = fs::readOwnFile(carriedListPath());
    if (!read.ok()) return names;
    const auto list = Value::fromJsonText(read.bytes);
    if (const auto strings = list ? list->asStringArray() : std::nullopt)
        names.insert(strings->begin(), strings->end());
    return names;
}

bool writeCarried(const std::set<std::string>& names) {
    ValueArray list;
    for (const auto& n : names) list.emplace_back(n);
    return bool(fs::writeOwnFile(carriedListPath(), Value(list).toJsonText()));
}

void leftOut(const std::string& shown, const std::string& why) {
    platform::host::systemLog(std::string(kLogPrefix) + "folder: " + shown + " " + why + "; left out");
}

// Writes all of [from, to) of `in` at the same offsets of `out`.
bool copyRange(int in, int out, off_t from, off_t to, std::vector<char>& buf, std::string& error) {
    while (from < to) {
        const ssize_t n = ::pread(in, buf.data(), size_t(std::min<off_t>(off_t(buf.size()), to - from)), from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) return true; // the file shrank meanwhile
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buf.data() + done, size_t(n - done), from + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = std::strerror(errno);
                return false;
            }
            done += w;
        }
        from += n;
    }
    return true;
}

// One file, through the one buffer of the carry-over; the copy never
// replaces a file that is there. Holes stay holes: only the parts that hold
// data are written, and the length is set at the end.
bool copyFile(const std::string& from, const std::string& to, std::vector<char>& buf, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        error = std::strerror(errno);
        ::close(in);
        return false;
    }
    bool ok = true;
    struct stat st{};
    if (::fstat(in, &st) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    const off_t size = st.st_size;
    for (off_t at = 0; ok && at < size;) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break; // a hole to the end
        off_t hole = data < 0 ? size : ::lseek(in, data, SEEK_HOLE);
        if (data < 0) data = at; // no way to find holes here: all of it is data
        if (hole < 0) hole = size;
        ok = copyRange(in, out, data, std::min(hole, size), buf, error);
        at = hole;
    }
    if (ok && ::ftruncate(out, size) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

uint64_t& diskMarginValue() {
    static uint64_t bytes = uint64_t(1) << 30;
    return bytes;
}

// Whether writing `bytes` more into `folder` leaves the margin free on its disk.
bool leavesMargin(const std::string& folder, uint64_t bytes) {
    struct statvfs vfs{};
    if (::statvfs(folder.c_str(), &vfs) != 0) return true; // unknown: the write itself says
    const uint64_t free = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return free >= bytes && free - bytes >= diskMarginValue();
}

enum class Carried { copied, leftOut, failed };

// What one top-level entry's copy leaves for later: files too large to copy
// before the app starts, as paths below the support folders.
struct CopyRun {
    std::vector<char> buffer = std::vector<char>(size_t(64) << 10);
    std::vector<std::string> behind;
};

// Copies one entry with everything in it, never following a link, without
// recursion (a former folder may nest as deep as the disk allows): links,
// special files, folders deeper than kMaxDepth and paths too long to name
// are left out with one log line each. Files over the launch bound are
// noted in `run.behind` instead. False with `error` when something could not
// be read or written.
Carried copyEntry(const std::string& fromRoot, const std::string& toRoot, const std::string& name, CopyRun& run,
                  std::string& error) {
    struct Pending {
        std::string relative;
        int depth;
    };
    std::vector<Pending> stack{{name, 0}};
    bool ok = true;
    bool top = true;
    while (!stack.empty()) {
        const Pending p = std::move(stack.back());
        stack.pop_back();
        const bool isTop = std::exchange(top, false);
        const std::string from = fromRoot + "/" + p.relative;
        const std::string to = toRoot + "/" + p.relative;
        if (to.size() >= PATH_MAX || from.size() >= PATH_MAX) {
            leftOut(p.relative, "has too long a path");
            if (isTop) return Carried::leftOut;
            continue;
        }
        struct stat st{};
        if (::lstat(from.c_str(), &st) != 0) {
            error = std::strerror(errno);
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (p.depth >= kMaxDepth) {
                leftOut(p.relative, "lies deeper than " + std::to_string(kMaxDepth) + " folders");
                continue;
            }
            if (::mkdir(to.c_str(), 0700) != 0) {
                error = std::strerror(errno);
                ok = false;
                continue;
            }
            for (const auto& inner : fs::listNames(from)) stack.push_back({p.relative + "/" + inner, p.depth + 1});
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            leftOut(p.relative, S_ISLNK(st.st_mode) ? "is a link" : "is not a file or folder");
            if (isTop) return Carried::leftOut;
            continue;
        }
        if (uint64_t(st.st_size) > copyAtLaunchBytes()) {
            run.behind.push_back(p.relative);
            continue;
        }
        if (!copyFile(from, to, run.buffer, error)) ok = false;
    }
    return ok ? Carried::copied : Carried::failed;
}

// Appends to the migration log, or starts it atomically; never through a link.
void appendText(const std::string& text) {
    const std::string path = supportDir() + "/" + kLogName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) (void)fs::writeAtomic(path, text, 0600);
        return;
    }
    for (size_t done = 0; done < text.size();) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    ::close(fd);
}

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

std::string supportRoot() {
    if (rootOverride()) return *rootOverride();
    return fs::home() + "/Library/Application Support";
}

std::optional<std::string> setSupportRoot(std::optional<std::string> root) {
    return std::exchange(rootOverride(), std::move(root));
}

std::string previousSupportDir() { return supportRoot() + "/" + previousSupportName; }
std::string currentSupportDir() { return supportRoot() + "/" + currentSupportName; }

bool isTheRunningApp(const std::optional<std::string>& bundleIdentifier,
                     const std::optional<std::string>& bundlePath, const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].rfind("--", 0) == 0) return false;
    if (!bundleIdentifier || *bundleIdentifier != currentBundleID) return false;
    if (!bundlePath) return false;
    // As the login gate judges it: the bundle itself, links resolved, must
    // sit in an Applications folder; a link placed there to a build copy
    // does not make that copy the installed one.
    const std::string bundle = canonical(*bundlePath);
    if (fs::baseName(bundle) != "Orvelline.app") return false;
    const std::string folder = canonical(fs::dirName(bundle));
    return folder == canonical(fs::systemPath("/Applications")) || folder == canonical(fs::home() + "/Applications");
}

bool isTheRunningApp() {
    const auto args = platform::host::arguments();
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) == 0) return false;
    const auto bundle = platform::host::bundlePath();
    if (!bundle) return false;
    return isTheRunningApp(platform::host::infoString("CFBundleIdentifier"), bundle, args);
}

std::string modernize(const std::string& text) {
    if (!holdsWord(text)) return text;
    return valueRules(text);
}

std::string modernizeKey(const std::string& key) {
    if (!holdsWord(key)) return key;
    if (key == kWizardKey) return kWizardKeyNow;
    return replaceAll(valueRules(key), kCamelRule);
}

Value modernizeAny(const Value& value) {
    if (const auto text = value.asString()) return Value(modernize(*text));
    if (const auto* array = value.asArray()) {
        ValueArray out;
        out.reserve(array->size());
        for (const auto& v : *array) out.push_back(modernizeAny(v));
        return Value(std::move(out));
    }
    if (const auto* dict = value.asDictionary()) {
        ValueDict out;
        for (const auto& [k, v] : *dict) out[modernize(k)] = modernizeAny(v);
        return Value(std::move(out));
    }
    if (const auto bytes = value.asData()) {
        if (!platform::intl::isValidUtf8(*bytes) || !holdsWord(*bytes)) return value;
        const auto parsed = Value::fromJsonText(*bytes);
        if (!parsed) return value;
        const std::string again = modernizeAny(*parsed).toJsonText();
        if (again.empty()) return value;
        return Value::data(again);
    }
    return value;
}

std::string modernizeFileBytes(const std::string& bytes) {
    if (!holdsWord(bytes) || !platform::intl::isValidUtf8(bytes)) return bytes;
    return valueRules(bytes);
}

ValueDict domain(const std::string& name) {
    ValueDict out;
    const auto keys = platform::Preferences::keyList(name, platform::Preferences::Host::Any);
    if (!keys) return out;
    for (const auto& key : *keys)
        if (auto v = platform::Preferences::copyValue(key, name, platform::Preferences::Host::Any))
            out[key] = std::move(*v);
    return out;
}

ValueDict plan(const ValueDict& old, const ValueDict& /*current*/) {
    ValueDict out;
    for (const auto& [key, value] : old) {
        const std::string target = modernizeKey(key);
        // The former domain's own value under the current name wins.
        if (target != key && old.count(target)) continue;
        out[target] = modernizeAny(value);
    }
    return out;
}

std::string migratePreferences(platform::Defaults& defaults, const std::string& from, const std::string& to) {
    if (defaults.getBool(markerKey) == true) return "preferences: already migrated";
    const ValueDict old = domain(from);
    if (old.empty()) {
        defaults.set(markerKey, Value(true));
        defaults.remove(owedKeysKey);
        // A file there that reads as no domain is left as it is; the line says why.
        const std::string path = platform::defaults::domainPath(from);
        if (struct stat st{}; !path.empty() && ::lstat(path.c_str(), &st) == 0) {
            std::string why = platform::defaults::DomainFile::at(path)->lastError();
            if (why.empty()) why = path + " holds no keys";
            return "preferences: no pre-move domain " + from + " (" + why + ")";
        }
        return "preferences: no pre-move domain " + from + " (fresh install)";
    }
    const ValueDict current = domain(to);
    ValueDict toWrite = plan(old, current);

    // A retry writes only what an earlier attempt still owes (and keys the
    // current domain lacks): everything else may have been changed since.
    if (const auto owed = defaults.getStringArray(owedKeysKey)) {
        const std::set<std::string> listed(owed->begin(), owed->end());
        for (auto it = toWrite.begin(); it != toWrite.end();)
            it = (listed.count(it->first) || !current.count(it->first)) ? std::next(it) : toWrite.erase(it);
    } else {
        ValueArray keys;
        for (const auto& [k, v] : toWrite) keys.emplace_back(k);
        defaults.set(owedKeysKey, Value(std::move(keys)));
    }

    int replaced = 0;
    for (const auto& [k, v] : toWrite) {
        if (current.count(k)) ++replaced;
        defaults.set(k, v);
    }
    ValueArray missing;
    for (const auto& [k, v] : toWrite)
        if (!defaults.get(k)) missing.emplace_back(k);
    if (!missing.empty()) {
        const size_t count = missing.size();
        defaults.set(owedKeysKey, Value(std::move(missing)));
        return "preferences: " + std::to_string(count) + " of " + std::to_string(toWrite.size()) +
               " keys did not read back; retrying next launch";
    }
    int renamed = 0;
    for (const auto& [k, v] : old)
        if (modernizeKey(k) != k) ++renamed;
    defaults.set(markerKey, Value(true));
    defaults.remove(owedKeysKey);
    return "preferences: copied " + std::to_string(toWrite.size()) + " of " + std::to_string(old.size()) +
           " keys from " + from + " (" + std::to_string(renamed) + " renamed, " + std::to_string(replaced) +
           " pre-launch value(s) replaced)";
}

namespace {

std::string attemptsPath() { return currentSupportDir() + "/" + kAttemptsName; }
std::string behindPath() { return currentSupportDir() + "/" + kBehindName; }

int readAttempts() {
    const auto read = fs::readOwnFile(attemptsPath(), 64);
    if (!read.ok()) return 0;
    const auto v = Value::fromJsonText(read.bytes);
    const auto n = v ? v->asInteger() : std::nullopt;
    return n && *n > 0 ? int(std::min<int64_t>(*n, 1000)) : 0;
}

bool writeAttempts(int n) { return bool(fs::writeOwnFile(attemptsPath(), std::to_string(n))); }

std::vector<std::string> readBehind() {
    const auto read = fs::readOwnFile(behindPath());
    if (!read.ok()) return {};
    const auto list = Value::fromJsonText(read.bytes);
    const auto names = list ? list->asStringArray() : std::nullopt;
    return names ? *names : std::vector<std::string>{};
}

bool writeBehind(const std::vector<std::string>& paths) {
    ValueArray list;
    for (const auto& p : paths) list.emplace_back(p);
    return bool(fs::writeOwnFile(behindPath(), Value(list).toJsonText()));
}

} // namespace

std::optional<std::string> migrateFolder() {
    if (markerExists()) return std::nullopt;
    const std::string previous = previousSupportDir();
    const std::string current = currentSupportDir();
    if (!isRealFolder(previous)) {
        struct stat st{};
        const bool link = ::lstat(previous.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        (void)fs::makePrivateDir(current);
        if (link) {
            writeMarker("the pre-move folder is a link; not used");
            return "folder: " + previous + " is a link and is not used; starting at " + current;
        }
        writeMarker("no pre-move folder (fresh install)");
        return "folder: no pre-move folder; starting at " + current;
    }
    if (std::string why; !fs::makePrivateDir(current, &why))
        return "folder: could not create " + current + " (" + why + "); still reading " + previous;

    // A launch that died copying (a crash, a kill) is not repeated forever:
    // the app stays on the former folder, which it can use as it is.
    const int attempts = readAttempts();
    if (attempts >= kMaxAttempts) {
        if (attempts > kMaxAttempts) return std::nullopt; // said once
        (void)writeAttempts(attempts + 1);
        return "folder: the carry-over did not finish in " + std::to_string(kMaxAttempts) +
               " attempts and is not tried again; still reading " + previous;
    }

    // Entries an unfinished earlier attempt created: the app has gone on
    // writing the former ones since, so they are copied again. Entries that
    // were here before any carry-over stay untouched.
    std::set<std::string> carried = readCarried();
    std::vector<std::string> names = fs::listNames(previous);
    std::sort(names.begin(), names.end());
    std::vector<std::string> toCopy;
    int present = 0;
    int omitted = 0;
    for (const auto& name : names) {
        struct stat st{};
        if (::lstat((previous + "/" + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            leftOut(name, "is a link");
            ++omitted;
            continue;
        }
        if (name == kDeviceRecord) {
            leftOut(name, "is the former product's record of this Mac");
            ++omitted;
            continue;
        }
        if (fs::exists(current + "/" + name) && !carried.count(name)) {
            ++present;
            continue;
        }
        toCopy.push_back(name);
    }
    // Remembered before the first copy, so an attempt cut short is known.
    carried.insert(toCopy.begin(), toCopy.end());
    if (!toCopy.empty() && !writeCarried(carried))
        return "folder: could not note the entries to copy in " + current + "; still reading " + previous +
               ", retrying next launch";
    (void)writeAttempts(attempts + 1);

    CopyRun run;
    int copied = 0;
    int failed = 0;
    for (const auto& name : toCopy) {
        const std::string target = current + "/" + name;
        std::string error;
        bool ok = true;
        if (fs::exists(target) && !fs::removeTree(target)) {
            error = std::strerror(errno);
            ok = false;
        }
        if (ok && copyFault() == name) {
            error = "the copy was made to fail";
            ok = false;
        }
        const Carried outcome = ok ? copyEntry(previous, current, name, run, error) : Carried::failed;
        if (outcome == Carried::copied) {
            ++copied;
        } else if (outcome == Carried::leftOut) {
            ++omitted;
        } else {
            ++failed;
            platform::host::systemLog(std::string(kLogPrefix) + "folder: " + name + " did not copy: " + error);
        }
    }
    // A copy that ended with a failure is not one that died; the count stays
    // through the translation and the marker, where a crash would repeat.
    if (failed > 0) {
        fs::removeFile(attemptsPath());
        return "folder: " + std::to_string(failed) + " item(s) did not copy (" + std::to_string(copied) +
               " copied); still reading " + previous + ", retrying next launch";
    }
    if (!run.behind.empty() && !writeBehind(run.behind)) {
        fs::removeFile(attemptsPath());
        return "folder: could not note the large files to copy in " + current + "; still reading " + previous +
               ", retrying next launch";
    }

    for (const auto& relative : run.behind)
        if (relative.find('/') == std::string::npos && relative.size() > 5 &&
            relative.compare(relative.size() - 5, 5, ".json") == 0)
            platform::host::systemLog(std::string(kLogPrefix) + "folder: " + relative +
                                      " was not translated: it is too large to read");
    const int translated = translateFolder(current);
    std::string counts = std::to_string(present) + " already present";
    if (omitted > 0) counts += ", " + std::to_string(omitted) + " left out";
    std::string outcome = "folder: copied " + std::to_string(copied) + " item(s) from " + previous + " (" + counts +
                          "), translated " + std::to_string(translated) + " file(s)";
    if (!run.behind.empty())
        outcome += "; " + std::to_string(run.behind.size()) + " large file(s) follow once the app runs";
    writeMarker(outcome);
    if (!markerExists()) return outcome + "; the marker did not write, still reading " + previous;
    fs::removeFile(attemptsPath());
    fs::removeFile(carriedListPath());
    return outcome;
}

std::optional<std::string> copyBehind() {
    if (!markerExists()) return std::nullopt;
    const auto paths = readBehind();
    if (paths.empty()) {
        fs::removeFile(behindPath());
        return std::nullopt;
    }
    const std::string previous = previousSupportDir();
    const std::string current = currentSupportDir();
    std::vector<char> buffer(size_t(1) << 20);
    int copied = 0;
    std::vector<std::string> failed;
    for (const auto& relative : paths) {
        // Only paths below both folders, as the launch noted them.
        if (relative.empty() || relative.front() == '/' || relative.find("..") != std::string::npos) continue;
        const std::string to = current + "/" + relative;
        struct stat st{};
        if (::lstat(to.c_str(), &st) == 0) continue; // copied already, or the app's own since
        // What the copy takes on disk: a file of holes takes only its data.
        struct stat from{};
        if (::lstat((previous + "/" + relative).c_str(), &from) == 0 &&
            !leavesMargin(current, uint64_t(from.st_blocks) * 512)) {
            failed.push_back(relative);
            platform::host::systemLog(std::string(kLogPrefix) + "folder: " + relative + " stays in " + previous +
                                      ": copying it would leave less than " + std::to_string(diskMarginValue()) +
                                      " bytes free on the disk");
            continue;
        }
        const std::string partial = to + ".carrying";
        fs::removeFile(partial);
        std::string error;
        if (copyFile(previous + "/" + relative, partial, buffer, error) &&
            ::rename(partial.c_str(), to.c_str()) == 0) {
            ++copied;
        } else {
            fs::removeFile(partial);
            failed.push_back(relative);
            platform::host::systemLog(std::string(kLogPrefix) + "folder: " + relative + " did not copy: " +
                                      (error.empty() ? std::strerror(errno) : error));
        }
    }
    // What did not copy is tried again at the next launch.
    if (failed.empty() || !writeBehind(failed)) fs::removeFile(behindPath());
    std::string line = "folder: copied " + std::to_string(copied) + " large file(s) from " + previous;
    if (!failed.empty()) line += "; " + std::to_string(failed.size()) + " did not copy, retrying next launch";
    return line;
}

int translateFolder(const std::string& path) {
    int count = 0;
    const auto notTranslated = [](const std::string& name, const std::string& why) {
        platform::host::systemLog(std::string(kLogPrefix) + "folder: " + name + " was not translated: " + why);
    };
    for (const auto& name : fs::listNames(path)) {
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        const std::string file = path + "/" + name;
        if (!fs::isRegularFile(file)) continue;
        const auto read = fs::readOwnFile(file);
        if (!read.ok()) {
            notTranslated(name, read.error.empty() ? "it could not be read" : read.error);
            continue;
        }
        const std::string rewritten = modernizeFileBytes(read.bytes);
        if (rewritten == read.bytes) {
            if (holdsWord(read.bytes) && !platform::intl::isValidUtf8(read.bytes))
                notTranslated(name, "it is not UTF-8 text");
            continue;
        }
        if (fs::writeAtomic(file, rewritten, 0600)) ++count;
        else notTranslated(name, "it could not be written");
    }
    return count;
}

void writeMarker(const std::string& text) {
    (void)fs::writeOwnFile(currentSupportDir() + "/" + folderMarker, isoNow() + " " + text + "\n");
}

std::string supportDir() {
    if (markerExists()) return currentSupportDir();
    if (isRealFolder(previousSupportDir())) return previousSupportDir();
    return currentSupportDir();
}

std::vector<std::string> runAtLaunchIfNeeded() {
    if (!isTheRunningApp()) return {};
    std::vector<std::string> lines;
    platform::Defaults& defaults = platform::Defaults::standard();
    if (defaults.getBool(markerKey) != true) {
        hadPreviousInstall = !domain(previousBundleID).empty();
        lines.push_back(migratePreferences(defaults, previousBundleID, currentBundleID));
    }
    if (auto folder = migrateFolder()) lines.push_back(std::move(*folder));
    // Large files follow on a thread of their own, so the app starts at once.
    if (markerExists() && fs::exists(behindPath()))
        platform::dispatchGlobal(platform::QoS::Background, [] {
            if (auto line = copyBehind()) log({*line});
        });
    if (lines.empty()) return {};
    log(lines);
    return lines;
}

void log(const std::vector<std::string>& lines) {
    for (const auto& line : lines) platform::host::systemLog(kLogPrefix + line);
    appendLog(lines);
}

void appendLog(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const std::string stamp = isoNow();
    std::string text;
    for (const auto& line : lines) text += stamp + " " + line + "\n";
    appendText(text);
}

const std::vector<std::string>& formerBundleIds() {
    static const std::vector<std::string> ids = {"app.zentrova.trovanel", previousBundleID};
    return ids;
}

void setCopyFaultForTests(std::optional<std::string> entryName) { copyFault() = std::move(entryName); }

uint64_t setDiskMarginForTests(uint64_t bytes) { return std::exchange(diskMarginValue(), bytes); }

uint64_t setCopyAtLaunchBytesForTests(uint64_t bytes) { return std::exchange(copyAtLaunchBytesValue(), bytes); }

} // namespace orv::LegacyIdentity
