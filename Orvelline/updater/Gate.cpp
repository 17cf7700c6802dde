#include "Orvelline/updater/Gate.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/signing/Digest.hpp"

namespace orv::QVUpdate {

namespace {

constexpr double kToolLimit = 300;          // seconds a tool may run
constexpr size_t kLargestArchive = size_t(512) << 20;
constexpr double kDownloadTimeout = 300;

std::mutex gateMu;
std::optional<std::string> ownArchiveFolder; // the gate self test's, while it runs
thread_local std::string lastWorkFolderOfThread;

// The archive as it arrives: written to update.zip and hashed in one pass.
struct Download {
    std::mutex lock;
    int fd = -1;
    platform::digest::Sha256 hasher;
    size_t bytes = 0;
    bool closed = false;
    bool failed = false;

    ~Download() {
        if (fd >= 0) ::close(fd);
    }
    bool take(std::string_view piece) {
        std::lock_guard l(lock);
        if (closed || failed) return false;
        size_t done = 0;
        while (done < piece.size()) {
            const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                return false;
            }
            done += size_t(n);
        }
        hasher.update(piece);
        bytes += piece.size();
        return true;
    }
    // Ends the download; the digest text, or nothing when it failed.
    std::optional<std::string> finish() {
        std::lock_guard l(lock);
        closed = true;
        if (fd >= 0 && ::close(fd) != 0) failed = true;
        fd = -1;
        const std::string digest = hasher.finish();
        if (failed) return std::nullopt;
        return platform::digest::hex(digest);
    }
};

std::string lastComponent(const std::string& url) {
    std::string path = url;
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path = path.substr(0, q);
    return platform::fs::baseName(path);
}

// An archive the gate self test made itself, read from its own folder.
bool readOwnArchive(const std::string& url, Download& into) {
    std::optional<std::string> folder;
    {
        std::lock_guard l(gateMu);
        folder = ownArchiveFolder;
    }
    const std::string path = url.substr(7);
    if (!folder || path.rfind(*folder + "/", 0) != 0 || path.find("/../") != std::string::npos) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !into.take(std::string_view(buf, size_t(n)))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Who holds a work folder: a process id in ".owner" (the gate's process,
// then the swap shim's).
constexpr const char* kOwnerFile = "/.owner";
// A folder without an owner this young may be one another process just made.
constexpr double kOwnerlessGrace = 60;

bool processAlive(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Removes the work folder unless the run got to its end.
struct DiscardUnlessKept {
    std::string path;
    ~DiscardUnlessKept() {
        if (!path.empty() && !platform::fs::removeTree(path))
            trace("could not remove the update folder " + path + "; the next check's sweep tries again");
    }
};

std::optional<std::string> identifierOf(const std::string& bundle) {
    auto info = detail::readInfo(bundle);
    if (!info) return std::nullopt;
    auto id = detail::infoString(*info, "CFBundleIdentifier");
    if (id && id->empty()) return std::nullopt;
    return id;
}

} // namespace

[[noreturn]] void err(const std::string& description) { throw UpdateError(description); }
[[noreturn]] void refuse(const std::string& description, const std::string& plain) {
    throw RefusedUpdate(description, plain);
}

ToolRun run(const std::string& path, const std::vector<std::string>& args) {
    platform::SpawnOptions o;
    o.executable = path;
    o.arguments = args;
    o.out = platform::Stream::Pipe;
    o.err = platform::Stream::Merged;
    o.keepOutputBytes = size_t(4) << 20;
    platform::RunLimits limits;
    limits.timeout = kToolLimit;
    limits.ladder = {2.0, 2.0};
    limits.outputWait = 5.0;
    const platform::RunResult r = platform::runProcess(o, limits);
    if (!r.status.started()) return {false, ""};
    return {r.status.succeeded(), r.output};
}

SignerCheck signedByMakersTeam(const std::string& bundle, const std::string& team) {
    if (!run("/usr/bin/codesign", {"--verify", "--deep", "--strict", bundle}).ok) return SignerCheck::InvalidSignature;
    // One whole line: the output also names the executable's path, which
    // the archive's own names choose.
    const ToolRun shown = run("/usr/bin/codesign", {"-dv", "--verbose=2", bundle});
    const std::string wanted = "TeamIdentifier=" + team;
    size_t start = 0;
    const std::string& out = shown.out;
    while (start <= out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == wanted) return SignerCheck::Signed;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return SignerCheck::OtherSigner;
}

std::string downloadAndVerify(const Appcast& entry) {
    // 1. A fresh private work folder; the version was checked by the feed
    // decoder, and is checked again here because the name is built from it.
    const std::string& v = entry.version;
    if (v.empty() || v.size() > 64 || v.find("..") != std::string::npos ||
        !std::all_of(v.begin(), v.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-'; }))
        err("download failed");
    std::string why;
    auto made = platform::fs::makeScratchDir("QVUpdate-" + appKey + "-" + v + "-" + std::to_string(entry.build) + "-", &why);
    if (!made) err(why.empty() ? "the work folder could not be made" : why);
    const std::string work = *made;
    lastWorkFolderOfThread = work;
    // Every failure below takes the folder with it: a feed that stays bad
    // must not fill the disk one download at a time.
    DiscardUnlessKept discard{work};
    markWorkFolderOwner(work, ::getpid());

    // 2-4. The archive streams to update.zip, its digest taken as it arrives.
    const std::string zip = work + "/update.zip";
    auto download = std::make_shared<Download>();
    download->fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (download->fd < 0) err("the archive could not be written in " + work);
    bool fetched;
    if (entry.url.rfind("file://", 0) == 0) {
        fetched = readOwnArchive(entry.url, *download);
    } else {
        platform::net::HttpRequest request;
        request.url = entry.url;
        request.timeout = kDownloadTimeout;
        request.bodySink = [download](std::string_view piece) { return download->take(piece); };
        request.streamLimitBytes = kLargestArchive;
        fetched = syncFetch(request).has_value();
    }
    const std::optional<std::string> digest = download->finish();
    if (!fetched || !digest) {
        platform::fs::removeFile(zip);
        err("download failed");
    }
    trace("downloaded " + std::to_string(download->bytes) + " bytes from " + lastComponent(entry.url));
    if (*digest != entry.sha256) {
        // Nothing unverified is unpacked or left behind.
        platform::fs::removeFile(zip);
        err("sha256 mismatch (got " + digest->substr(0, 12) + "…, manifest " + entry.sha256.substr(0, 12) + "…)");
    }
    trace("sha256 matches the manifest");

    // 5. Unpack: the ditto stand-in refuses traversal and links that escape.
    if (const ToolRun unzipped = run("/usr/bin/ditto", {"-x", "-k", zip, work}); !unzipped.ok) {
        std::string why = unzipped.out.substr(0, unzipped.out.find('\n'));
        if (why.size() > 300) why.resize(300);
        // The archive is the published one (its digest matched): it is refused for good.
        refuse(why.empty() ? "unzip failed" : "unzip failed: " + why, "its archive could not be unpacked safely");
    }
    trace("unzipped into " + work);

    // 6. The first bundle folder of the listing (a link is never taken).
    std::string staged;
    for (const auto& name : platform::fs::listNames(work)) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".app") != 0) continue;
        struct stat st {};
        const std::string path = work + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            staged = path;
            break;
        }
    }
    if (staged.empty()) refuse("no .app in the archive", "its archive holds no app");

    // 7-8. A verified signature of the maker's team.
    switch (signedByMakersTeam(staged, teamID())) {
    case SignerCheck::InvalidSignature: refuse("code signature invalid", "its code signature is not valid");
    case SignerCheck::OtherSigner:
        refuse("wrong signer (TeamIdentifier != " + teamID() + ")", "it is signed by another developer team");
    case SignerCheck::Signed: break;
    }
    // 9. Gatekeeper.
    if (!run("/usr/sbin/spctl", {"-a", staged}).ok)
        refuse("Gatekeeper rejected the update (unnotarized or non-Developer-ID build)", "Gatekeeper rejected it");
    // 10. The same app as the one it replaces.
    const auto stagedID = identifierOf(staged);
    std::optional<std::string> target = targetBundlePath();
    if (!target) target = runningBundlePath();
    std::optional<std::string> targetID = target ? identifierOf(*target) : std::nullopt;
    if (!targetID) {
        const std::string own = platform::host::bundleIdentifier();
        if (!own.empty()) targetID = own;
    }
    if (!stagedID || !targetID || *stagedID != *targetID)
        refuse("different app in the feed (" + stagedID.value_or("no id") + " is not " +
                   targetID.value_or("this app") + "); keeping this one",
               "it is a different app");
    // 11. The quarantine mark; its outcome does not matter.
    (void)run("/usr/bin/xattr", {"-dr", "com.apple.quarantine", staged});
    trace("verified (codesign strict, TeamIdentifier " + teamID() + ", spctl) and staged at " + staged);
    discard.path.clear();
    return staged;
}

void markWorkFolderOwner(const std::string& work, long pid) {
    (void)platform::fs::writeAtomic(work + kOwnerFile, std::to_string(pid) + "\n");
}

// The folder that holds the work folders, as the scratch folders are made.
std::string workFolderBase() {
    if (const char* t = std::getenv("TMPDIR"); t && *t) {
        std::string base = t;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return base;
    }
    return "/tmp/orvelline-" + std::to_string(::getuid());
}

int sweepWorkFolders() { return sweepWorkFolders(workFolderBase()); }

int sweepWorkFolders(const std::string& base) {
    if (appKey.empty()) return 0;
    const std::string prefix = "QVUpdate-" + appKey + "-";
    int removed = 0;
    for (const auto& name : platform::fs::listNames(base)) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string path = base + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (const auto owner = platform::fs::readFile(path + kOwnerFile)) {
            if (processAlive(std::strtol(owner->c_str(), nullptr, 10))) continue;
        } else if (double(std::time(nullptr) - st.st_mtime) < kOwnerlessGrace) {
            continue;
        }
        if (platform::fs::removeTree(path)) {
            ++removed;
            trace("removed the leftover update folder " + name);
        } else {
            trace("could not remove the leftover update folder " + path + "; it stays until it can be");
        }
    }
    return removed;
}

namespace detail {

void setOwnArchiveFolder(std::optional<std::string> folder) {
    std::lock_guard l(gateMu);
    ownArchiveFolder = std::move(folder);
}

} // namespace detail

namespace testing {
std::string lastWorkFolder() { return lastWorkFolderOfThread; }
} // namespace testing

} // namespace orv::QVUpdate
