#include "Orvelline/settingssync/SyncProbe.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "Orvelline/settingssync/SyncCadence.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::SyncProbe {
namespace {

using platform::Value;
using platform::ValueDict;

constexpr size_t maxTokenBytes = 64 * 1024;
constexpr size_t maxCommandBytes = 64 * 1024;
constexpr int maxLinks = 40;

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) out.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t a = 0, b = s.size();
    while (a < b && space(s[a])) ++a;
    while (b > a && space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

void refuse(const std::string& message) { std::fprintf(stderr, "refused: %s\n", message.c_str()); }

// Reads at most `limit` bytes of an open descriptor; none past the limit.
std::optional<std::string> readAll(int fd, size_t limit) {
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return out;
        out.append(buf, size_t(n));
        if (out.size() > limit) return std::nullopt;
    }
}

// Writes `bytes` as `name` in the folder `dirfd`, through a temporary file
// and a rename, never through a link. Empty on success, else the error.
std::string writeAt(int dirfd, const std::string& name, const std::string& bytes) {
    const std::string tmp = "." + name + ".tmp-" + std::to_string(::getpid());
    const int fd = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlinkat(dirfd, tmp.c_str(), 0);
            return why;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlinkat(dirfd, tmp.c_str(), 0);
        return why;
    }
    if (::renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlinkat(dirfd, tmp.c_str(), 0);
        return why;
    }
    return {};
}

std::string millis(double wall) { return std::to_string(static_cast<long long>(std::trunc(wall * 1000))); }

// The roots a scratch folder must stay out of: the fixed name, the support
// folder this process uses and both products' folders (the former one's is
// live until the migration marker exists).
std::vector<std::string> guardedRoots() {
    std::vector<std::string> roots = {realSupport()};
    for (const std::string& r :
         {SUPPORT_DIR, LegacyIdentity::currentSupportDir(), LegacyIdentity::previousSupportDir()})
        if (!r.empty()) roots.push_back(r);
    return roots;
}

} // namespace

const std::set<std::string>& probeKeys() {
    static const std::set<std::string> keys = {"file:probe.json", "file:probe-layout.json", "owned_keys"};
    return keys;
}

std::string realSupport() { return platform::fs::join(platform::fs::home(), "Library/Application Support/Orvelline"); }

std::optional<std::string> arg(const std::vector<std::string>& args, const std::string& flag) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
    return std::nullopt;
}

std::string canon(const std::string& path) {
    std::deque<std::string> todo;
    for (auto& c : components(path)) todo.push_back(std::move(c));
    std::vector<std::string> out;
    int links = 0;
    const auto joined = [&] {
        std::string p;
        for (const auto& c : out) p += "/" + c;
        return p.empty() ? std::string("/") : p;
    };
    while (!todo.empty()) {
        std::string c = std::move(todo.front());
        todo.pop_front();
        if (c == ".") continue;
        if (c == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(std::move(c));
        // A link is read, never required to lead anywhere that exists.
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(joined().c_str(), buf, sizeof buf);
        if (n <= 0 || links >= maxLinks) continue;
        ++links;
        out.pop_back();
        const std::string target(buf, size_t(n));
        if (target[0] == '/') out.clear();
        auto parts = components(target);
        todo.insert(todo.begin(), parts.begin(), parts.end());
    }
    std::string text = joined();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    static const std::string dataVolume = "/system/volumes/data/";
    if (text.rfind(dataVolume, 0) == 0) text.erase(0, dataVolume.size() - 1);
    return text;
}

bool allowed(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    const std::string c = canon(path);
    for (const auto& root : guardedRoots()) {
        const std::string r = canon(root);
        if (c == r || c.rfind(r + "/", 0) == 0) return false;
    }
    return true;
}

std::optional<std::string> hubURL(const std::string& text) {
    const auto url = platform::net::Url::parse(text);
    if (!url || url->host.empty() || text.rfind("https:", 0) != 0) return std::nullopt;
    return text;
}

bool recordIsProbeOnly(const ValueDict& answer, bool firstRun) {
    const auto account = answer.find("account");
    if (account == answer.end() || !account->second.asDictionary()) return firstRun;
    const Value* blob = account->second.find("blob");
    if (!blob) return firstRun;
    const auto text = blob->asString();
    if (!text) return false;
    if (text->empty()) return firstRun;
    const auto parsed = Value::fromJsonText(*text);
    if (!parsed || !parsed->asDictionary()) return false;
    if (text->find(marker) == std::string::npos) return false;
    for (const auto& [key, value] : *parsed->asDictionary())
        if (!probeKeys().count(key)) return false;
    return true;
}

bool holds(const std::optional<std::string>& bytes, const std::string& tag) {
    if (!bytes) return false;
    const auto v = Value::fromJsonText(*bytes);
    if (!v || !v->asDictionary()) return false;
    const Value* t = v->find("tag");
    const Value* p = v->find("probe");
    return t && p && t->asString() == tag && p->asString() == std::string(marker);
}

std::optional<std::string> parse(const std::string& line) {
    std::vector<std::string> pieces;
    const std::string text = trimmed(line);
    size_t at = 0;
    while (at <= text.size()) {
        const size_t space = std::min(text.find(' ', at), text.size());
        if (space > at) pieces.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    if (pieces.size() != 2 || pieces[0] != "edit") return std::nullopt;
    const std::string& tag = pieces[1];
    const bool plain = std::all_of(tag.begin(), tag.end(), [](unsigned char ch) { return std::isalnum(ch) || ch == '-'; });
    if (!plain) return std::nullopt;
    return tag;
}

std::string probeFileText(const std::string& tag) {
    return std::string(R"({"probe":")") + marker + R"(","tag":")" + tag + "\"}";
}

SettingsVaultConfig config(const std::string& dir, const std::string& hub) {
    SettingsVaultConfig c;
    c.appKey = "trovanel";
    c.hub = hub;
    c.supportDir = dir;
    c.declaredFiles = {{probeFile, SettingsScope::account}, {layoutFile, SettingsScope::account}};
    // A resolver puts the vault on its read-before-write path; answering
    // none, the layout file only ever travels from this Mac to the account.
    c.fileResolvers[layoutFile] = [](const std::optional<std::string>&, const std::string&) {
        return std::optional<std::string>();
    };
    c.schemaVersion = 1;
    return c;
}

TokenFile readTokenFile(const std::string& path) {
    const std::string notPrivate = "token file must be a regular 0600 file";
    // Opened once without following a final link; every check is on the
    // open file, and the token is read from that same descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, notPrivate};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return {std::nullopt, notPrivate};
    }
    const auto bytes = readAll(fd, maxTokenBytes);
    ::close(fd);
    const std::string token = bytes && platform::intl::isValidUtf8(*bytes) ? trimmed(*bytes) : std::string();
    if (token.empty()) return {std::nullopt, "no token in " + path};
    return {token, {}};
}

std::optional<double> duration(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end || !std::isfinite(v) || v <= 0 || v > 3600) return std::nullopt;
    return v;
}

int has(const std::string& tag, const std::string& dir) {
    if (!allowed(dir)) {
        refuse(dir);
        return 2;
    }
    const auto read = platform::fs::readOwnFile(platform::fs::join(dir, probeFile), maxCommandBytes);
    return holds(read.ok() ? std::optional<std::string>(read.bytes) : std::nullopt, tag) ? 0 : 1;
}

namespace {

// One pass over the inbox: each regular "*.cmd" file's edits written in
// order, then the file deleted; a file whose edit could not be written
// stays for the next pass.
void drain(int dirfd, SettingsVault& vault) {
    const int inbox = ::openat(dirfd, "inbox", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inbox < 0) return;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(inbox))) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cmd") != 0) continue;
        struct stat st {};
        if (::fstatat(inbox, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string text;
        const int fd = ::openat(inbox, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            text = readAll(fd, maxCommandBytes).value_or("");
            ::close(fd);
        }
        std::vector<std::string> tags;
        size_t at = 0;
        while (at < text.size()) {
            const size_t nl = std::min(text.find('\n', at), text.size());
            if (auto tag = parse(text.substr(at, nl - at))) tags.push_back(*tag);
            at = nl + 1;
        }
        bool written = true;
        for (const auto& tag : tags) {
            const std::string error = writeAt(dirfd, probeFile, probeFileText(tag));
            if (!error.empty()) {
                std::fprintf(stderr, "edit %s not written: %s\n", tag.c_str(), error.c_str());
                written = false;
                break;
            }
            vault.scheduleBackup();
        }
        if (written) (void)::unlinkat(inbox, name.c_str(), 0);
    }
    ::close(inbox);
}

} // namespace

int run(const std::vector<std::string>& args) {
    const auto dir = arg(args, "--dir");
    const auto tokenPath = arg(args, "--token-file");
    if (!dir || !allowed(*dir) || !tokenPath) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    const TokenFile tokenFile = readTokenFile(*tokenPath);
    if (!tokenFile.token) {
        refuse(tokenFile.refusal);
        return 2;
    }
    const std::string token = *tokenFile.token;
    const auto hub = hubURL(arg(args, "--hub").value_or(SettingsVaultConfig::defaultHub()));
    if (!hub) {
        refuse("the hub must be an https URL");
        return 2;
    }
    const auto seconds = duration(arg(args, "--seconds").value_or("240"));
    if (!seconds) {
        refuse("--seconds 1 to 3600");
        return 2;
    }

    // The preflight read: the account must hold a probe record (or none, on a
    // first run) before anything is written.
    const auto address = SettingsVault::recordAddress(*hub, "trovanel");
    std::optional<ValueDict> answer;
    if (address) {
        platform::net::HttpRequest request;
        request.url = *address;
        request.headers = {{"Authorization", "Bearer " + token}};
        request.timeout = SettingsVault::requestTimeout;
        request.maxBodyBytes = SettingsVault::maxAnswerBytes;
        const auto result = platform::net::HttpClient::perform(request);
        if (result.response && result.response->status == 200)
            if (const auto v = Value::fromJsonText(result.response->body); v && v->asDictionary())
                answer = *v->asDictionary();
    }
    if (!answer) {
        refuse("the account did not answer the preflight read");
        return 2;
    }
    const bool firstRun = std::find(args.begin() + 1, args.end(), "--first-run") != args.end();
    if (!recordIsProbeOnly(*answer, firstRun)) {
        refuse("this account's Orvelline record is not a probe record (a real account?), or it has none and "
               "--first-run was not given");
        return 2;
    }

    (void)platform::fs::makeDirs(platform::fs::join(*dir, "inbox"));
    // The folder is opened once; the probe's own files are made relative to it.
    const int dirfd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        refuse(*dir + " cannot be opened");
        return 2;
    }
    struct stat st {};
    if (::fstatat(dirfd, layoutFile, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        (void)writeAt(dirfd, layoutFile, layoutContent);
    (void)platform::fs::writeSafe(*dir + ".pid", std::to_string(::getpid()));

    // Every answer the probe's vault reads must still be a probe record; once
    // one is not, the probe sends nothing more and the run ends.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto vault = SettingsVault::create(config(*dir, *hub), [token] { return std::optional<std::string>(token); });
    vault->wrapNetwork(
        [stopped](SettingsVault::Reader inner) -> SettingsVault::Reader {
            return [stopped, inner](const std::string& t, std::optional<int> have, SettingsVault::GetDone done) {
                if (*stopped) return done(std::nullopt, std::nullopt);
                inner(t, have, [stopped, done](std::optional<int> status, std::optional<std::string> data) {
                    if (status == 200 && data) {
                        const auto v = Value::fromJsonText(*data);
                        const ValueDict* d = v ? v->asDictionary() : nullptr;
                        const Value* unchanged = d ? v->find("unchanged") : nullptr;
                        const bool same = unchanged && unchanged->asBool() == std::optional<bool>(true);
                        if (d && !same && !recordIsProbeOnly(*d, true)) *stopped = true;
                    }
                    if (*stopped) return done(std::nullopt, std::nullopt);
                    done(status, std::move(data));
                });
            };
        },
        [stopped](SettingsVault::Transport inner) -> SettingsVault::Transport {
            return [stopped, inner](const ValueDict& body, const std::string& t, SettingsVault::PutDone done) {
                if (*stopped) return done(std::nullopt, std::nullopt);
                inner(body, t, std::move(done));
            };
        });

    char link[8];
    if (::readlinkat(dirfd, "inbox", link, sizeof link) >= 0) {
        ::close(dirfd);
        refuse(*dir + "/inbox is a symbolic link");
        return 2;
    }

    const double start = platform::Clock::uptime();
    const double deadline = start + *seconds;
    auto launched = std::make_shared<std::atomic<bool>>(false);
    vault->pullAccount("launch", false, [launched](bool) {
        platform::MainLoop::post([launched] { *launched = true; });
    });
    const double drainFallback = start + 25;
    double nextCheck = start + SyncCadence::checkEvery;
    int code = 0;
    while (platform::Clock::uptime() < deadline) {
        if (*stopped) {
            refuse("the account's record stopped being a probe record; the probe wrote nothing more");
            code = 2;
            break;
        }
        const double now = platform::Clock::uptime();
        if (*launched || now > drainFallback) drain(dirfd, *vault);
        if (now >= nextCheck) {
            nextCheck = now + SyncCadence::checkInterval(vault->currentPullFailures());
            const double sent = platform::Clock::wall();
            vault->pullAccount("check", true, [sent](bool changed) {
                std::printf("check sent=%s answered=%s changed=%s\n", millis(sent).c_str(),
                            millis(platform::Clock::wall()).c_str(), changed ? "true" : "false");
                std::fflush(stdout);
            });
        }
        platform::MainLoop::runFor(0.05);
    }
    vault->flushTrace();
    ::close(dirfd);
    return code;
}

int selfTest() {
    int failures = 0;
    const auto check = [&](bool ok, const std::string& label) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failures;
    };
    const std::string real = realSupport();
    const std::string lowered = real.substr(0, real.size() - std::string("Orvelline").size()) + "orvelline";
    check(!allowed(real), "decoy: Orvelline's own support folder is refused");
    check(!allowed(real + "/probe"), "decoy: a folder inside it is refused");
    check(!allowed(real + "/x/.."), "decoy: a relative path that resolves to it is refused");
    check(!allowed("probe-scratch"), "decoy: a relative folder is refused");
    check(!allowed(lowered), "decoy: a different-case spelling of it is refused");
    check(!allowed("/System/Volumes/Data" + real), "decoy: the Data volume's spelling of it is refused");
    {
        // The link lives in a private folder made for this run.
        bool refused = false;
        // Named after this process, so a check looks only at what its own run made.
        const std::string prefix = "orvelline-sync-probe-selftest-" + std::to_string(::getpid()) + "-";
        if (const auto scratch = platform::fs::makeScratchDir(prefix)) {
            const std::string link = *scratch + "/orvelline-sync-probe-link-" + std::to_string(::getpid());
            refused = ::symlink(real.c_str(), link.c_str()) == 0 && !allowed(link);
            (void)platform::fs::removeTree(*scratch);
        }
        check(refused, "decoy: a symbolic link to it is refused");
    }
    const std::string hub = SettingsVaultConfig::defaultHub();
    const std::string httpHub = hub.rfind("https:", 0) == 0 ? "http:" + hub.substr(6) : hub;
    check(!hubURL(httpHub), "decoy: an http hub is refused");
    check(hubURL(hub) == hub, "control: the https hub is taken");

    const auto answerWith = [](const ValueDict& blob, int revision) {
        return ValueDict{{"account", Value(ValueDict{{"blob", Value(SettingsVault::json(Value(blob)).value_or(""))},
                                                     {"revision", Value(revision)}})}};
    };
    const Value probeTagged = Value(ValueDict{{"probe", Value(marker)}, {"tag", Value("run87404-9")}});
    check(!recordIsProbeOnly(answerWith({{"file:layout.json", Value(ValueDict{{"rows", Value(ValueArray{})}})},
                                         {"hideCollapsed", Value(true)},
                                         {"owned_keys", Value(ValueArray{Value("hideCollapsed")})}},
                                        9),
                             false),
          "decoy: a real Orvelline record is refused");
    check(!recordIsProbeOnly(answerWith({{"file:probe.json", probeTagged},
                                         {"file:layout.json", Value(ValueDict{{"rows", Value(ValueArray{})}})}},
                                        10),
                             false),
          "decoy: a probe record that also holds a real file is refused");
    check(recordIsProbeOnly(answerWith({{"file:probe-layout.json",
                                         Value(ValueDict{{"probe", Value("TEST sync probe layout")}})},
                                        {"file:probe.json", probeTagged},
                                        {"owned_keys", Value(ValueArray{})}},
                                       15),
                            false),
          "control: a probe record is taken");
    check(!recordIsProbeOnly(ValueDict{}, false) && recordIsProbeOnly(ValueDict{}, true),
          "decoy: an account with no Orvelline record is refused without --first-run, taken with it");
    check(!recordIsProbeOnly(ValueDict{{"account", Value(ValueDict{{"blob", Value(ValueDict{})},
                                                                   {"revision", Value(3)}})}},
                             true),
          "decoy: a blob that is not a string is refused, even with --first-run");
    const std::string file = probeFileText("run1-2");
    check(holds(file, "run1-2"), "has: the exact tag matches");
    check(!holds(file, "probe") && !holds(file, "tag") && !holds(file, "run1"),
          "has: a key name or a prefix never matches");
    const std::string scratch = platform::fs::tempDir() + "orvelline-sync-probe";
    check(allowed(scratch), "control: a scratch folder is allowed");
    check(parse("edit abc-12") == std::optional<std::string>("abc-12"), "inbox: edit <tag> parses");
    check(!parse("rm -rf x") && !parse("edit a b") && !parse("edit a\"b"), "inbox: anything else is ignored");
    const SettingsVaultConfig probe = config(scratch, "https://probe.example/");
    check(probe.declaredDefaults.empty() && probe.declaredDefaultsPatterns.empty() && probe.declaredFiles.size() == 2,
          "the probe declares only its own two files, no defaults");
    check(!probe.fileResolvers.empty(), "the probe takes the read-before-write path (a resolver is declared)");
    check(SyncCadence::checkInterval(0) == 4 && SyncCadence::checkInterval(1) == 10 &&
              SyncCadence::checkInterval(2) == 20 && SyncCadence::checkInterval(9) == 60,
          "cadence: the app's 4 s check; a failure backs off 10, 20, then capped at 60");
    if (failures == 0) std::printf("SELFTEST PASSED\n");
    else std::printf("SELFTEST FAILED: %d\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::SyncProbe
