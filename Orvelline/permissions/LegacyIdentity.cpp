#include "Orvelline/permissions/LegacyIdentity.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Regex.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/runloop/Clock.hpp"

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

std::optional<std::string>& rootOverride() {
    static std::optional<std::string> root;
    return root;
}

std::optional<std::string>& copyFault() {
    static std::optional<std::string> name;
    return name;
}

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

// Copies one entry, never following a link: links and other special files
// inside are left out with one log line each. False with `error` when
// something could not be read or written.
bool copyEntry(const std::string& from, const std::string& to, const std::string& shown, std::string& error) {
    struct stat st{};
    if (::lstat(from.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) {
            error = std::strerror(errno);
            return false;
        }
        bool ok = true;
        for (const auto& name : fs::listNames(from))
            if (!copyEntry(from + "/" + name, to + "/" + name, shown + "/" + name, error)) ok = false;
        return ok;
    }
    if (!S_ISREG(st.st_mode)) {
        platform::host::systemLog(std::string(kLogPrefix) + "folder: " + shown +
                                  (S_ISLNK(st.st_mode) ? " is a link" : " is not a file or folder") + "; left out");
        return true;
    }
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
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = std::strerror(errno);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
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
    const std::string bundle = canonical(*bundlePath);
    return bundle == canonical(fs::systemPath("/Applications/Orvelline.app")) ||
           bundle == canonical(fs::home() + "/Applications/Orvelline.app");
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

std::optional<std::string> migrateFolder() {
    if (markerExists()) return std::nullopt;
    const std::string previous = previousSupportDir();
    const std::string current = currentSupportDir();
    if (!isRealFolder(previous)) {
        (void)fs::makePrivateDir(current);
        writeMarker("no pre-move folder (fresh install)");
        return "folder: no pre-move folder; starting at " + current;
    }
    if (std::string why; !fs::makePrivateDir(current, &why))
        return "folder: could not create " + current + " (" + why + "); still reading " + previous;

    // Entries an unfinished earlier attempt created: the app has gone on
    // writing the former ones since, so they are copied again. Entries that
    // were here before any carry-over stay untouched.
    std::set<std::string> carried = readCarried();
    std::vector<std::string> names = fs::listNames(previous);
    std::sort(names.begin(), names.end());
    std::vector<std::string> toCopy;
    int present = 0;
    for (const auto& name : names) {
        struct stat st{};
        if (::lstat((previous + "/" + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            platform::host::systemLog(std::string(kLogPrefix) + "folder: " + name + " is a link; left out");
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
        if (ok) ok = copyEntry(previous + "/" + name, target, name, error);
        if (ok) {
            ++copied;
        } else {
            ++failed;
            platform::host::systemLog(std::string(kLogPrefix) + "folder: " + name + " did not copy: " + error);
        }
    }
    if (failed > 0)
        return "folder: " + std::to_string(failed) + " item(s) did not copy (" + std::to_string(copied) +
               " copied); still reading " + previous + ", retrying next launch";

    const int translated = translateFolder(current);
    const std::string outcome = "folder: copied " + std::to_string(copied) + " item(s) from " + previous + " (" +
                                std::to_string(present) + " already present), translated " +
                                std::to_string(translated) + " file(s)";
    writeMarker(outcome);
    if (!markerExists()) return outcome + "; the marker did not write, still reading " + previous;
    fs::removeFile(carriedListPath());
    return outcome;
}

int translateFolder(const std::string& path) {
    int count = 0;
    for (const auto& name : fs::listNames(path)) {
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        const std::string file = path + "/" + name;
        if (!fs::isRegularFile(file)) continue;
        const auto read = fs::readOwnFile(file);
        if (!read.ok()) continue;
        const std::string rewritten = modernizeFileBytes(read.bytes);
        if (rewritten == read.bytes) continue;
        if (fs::writeAtomic(file, rewritten, 0600)) ++count;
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

} // namespace orv::LegacyIdentity
