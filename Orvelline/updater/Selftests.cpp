#include "Orvelline/updater/Selftests.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "Orvelline/updater/Feed.hpp"
#include "Orvelline/updater/Gate.hpp"
#include "Orvelline/updater/Swap.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/signing/Signature.hpp"

namespace orv::QVUpdate {

namespace {

std::optional<double> infoStamp(const std::string& bundle) {
    struct stat st {};
    if (::stat((bundle + "/Contents/Info.plist").c_str(), &st) != 0) return std::nullopt;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

bool zipOf(const std::string& source, const std::string& zip) {
    return run("/usr/bin/ditto", {"-c", "-k", "--keepParent", source, zip}).ok;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> pieces) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const char* p) { return text.find(p) != std::string::npos; });
}

// Appends one line feed to the first regular file of Contents/Resources
// (names ending ".lproj" aside); the changed file's name, or nothing.
std::optional<std::string> tamperWithResource(const std::string& bundle) {
    const std::string resources = bundle + "/Contents/Resources";
    auto names = platform::fs::listNames(resources);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name.size() >= 6 && name.compare(name.size() - 6, 6, ".lproj") == 0) continue;
        struct stat st {};
        const std::string path = resources + "/" + name;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const bool wrote = ::write(fd, "\n", 1) == 1;
        ::close(fd);
        if (wrote) return name;
    }
    return std::nullopt;
}

} // namespace

SelftestFindings gateSelftest() {
    SelftestFindings found;
    const std::optional<std::string> bundle = runningBundlePath();
    if (!bundle) {
        found.failures.push_back("could not zip this bundle: the gate was NOT MEASURED");
        return found;
    }
    const std::string name = platform::fs::baseName(*bundle);
    auto made = platform::fs::makeScratchDir("QVUpdate-gate-");
    if (!made) {
        found.failures.push_back("could not zip this bundle: the gate was NOT MEASURED");
        return found;
    }
    const std::string work = *made;
    const auto stampBefore = infoStamp(*bundle);
    detail::setOwnArchiveFolder(work);
    struct Cleanup {
        std::string work;
        ~Cleanup() {
            detail::setOwnArchiveFolder(std::nullopt);
            platform::fs::removeTree(work);
        }
    } cleanup{work};

    const std::string good = work + "/good.zip";
    if (!zipOf(*bundle, good)) {
        found.failures.push_back("could not zip this bundle: the gate was NOT MEASURED");
        return found;
    }
    const std::string goodPrint = platform::signing::sha256OfFile(good).value_or("");

    // Each attempt's own work folder is removed after it: the self test
    // leaves nothing in the temporary folder.
    auto attempt = [&](const std::string& tag, const std::string& archive,
                       const std::string& print) -> std::optional<std::string> {
        Appcast a;
        a.version = "0.0.0-gate-" + tag;
        a.url = "file://" + archive;
        a.sha256 = print;
        std::optional<std::string> text;
        try {
            (void)downloadAndVerify(a);
        } catch (const std::exception& e) {
            text = e.what();
        }
        if (!testing::lastWorkFolder().empty()) platform::fs::removeTree(testing::lastWorkFolder());
        return text;
    };
    auto refusal = [](const std::optional<std::string>& t) { return t ? *t : std::string("ACCEPTED"); };

    // Decoy 1: the right archive under a wrong fingerprint.
    if (auto t = attempt("sha", good, std::string(64, '0')); !t || !containsAny(*t, {"sha256 mismatch"}))
        found.failures.push_back("decoy 1 (wrong fingerprint) was not refused for its fingerprint: " + refusal(t));

    // Decoy 2: half an archive, under its own fingerprint.
    {
        const std::string cut = work + "/cut.zip";
        auto bytes = platform::fs::readFile(good);
        std::string half = bytes ? bytes->substr(0, bytes->size() / 2) : std::string();
        (void)platform::fs::writeAtomic(cut, half, 0600, platform::fs::Durability::ReplacedOnly);
        auto t = attempt("cut", cut, platform::signing::sha256Hex(half));
        if (!t || !containsAny(*t, {"unzip failed", "no .app", "code signature invalid"}))
            found.failures.push_back("decoy 2 (half an archive) was not refused: " + refusal(t));
    }

    // Decoy 3: one byte appended to a resource after signing.
    {
        const std::string copy = work + "/tam/" + name;
        platform::fs::makeDirs(work + "/tam", 0700);
        std::optional<std::string> changed;
        const std::string zip = work + "/tam.zip";
        if (run("/usr/bin/ditto", {*bundle, copy}).ok) changed = tamperWithResource(copy);
        if (!changed || !zipOf(copy, zip)) {
            found.failures.push_back("decoy 3 could not be built: NOT MEASURED");
        } else {
            auto t = attempt("tam", zip, platform::signing::sha256OfFile(zip).value_or(""));
            if (!t || !containsAny(*t, {"code signature invalid"}))
                found.failures.push_back("decoy 3 (one byte changed in " + *changed +
                                         ") was not refused for its signature: " + refusal(t));
        }
    }

    // Decoy 4: re-signed by someone else (ad hoc).
    {
        const std::string copy = work + "/imp/" + name;
        platform::fs::makeDirs(work + "/imp", 0700);
        const std::string zip = work + "/imp.zip";
        if (!run("/usr/bin/ditto", {*bundle, copy}).ok ||
            !run("/usr/bin/codesign", {"--force", "--deep", "--sign", "-", copy}).ok || !zipOf(copy, zip)) {
            found.failures.push_back("decoy 4 could not be built: NOT MEASURED");
        } else {
            auto t = attempt("imp", zip, platform::signing::sha256OfFile(zip).value_or(""));
            if (!t || !containsAny(*t, {"wrong signer", "code signature invalid", "Gatekeeper"}))
                found.failures.push_back("decoy 4 (re-signed by someone else) was not refused: " + refusal(t));
        }
    }

    // The control: only a notarized bundle can pass Gatekeeper.
    if (!run("/usr/sbin/spctl", {"-a", *bundle}).ok) {
        found.notes.push_back(
            "control NOT MEASURED: this bundle is not notarized (a local build), so Gatekeeper rejects the good case too");
    } else if (auto t = attempt("good", good, goodPrint)) {
        found.failures.push_back("control (this notarized bundle, right fingerprint) was refused: " + *t);
    } else {
        found.notes.push_back("control: this notarized bundle was accepted and staged");
    }

    const auto stampAfter = infoStamp(*bundle);
    if (!stampBefore || !stampAfter || *stampBefore != *stampAfter)
        found.failures.push_back("the running app's Info.plist changed during the gate test");
    return found;
}

std::vector<std::string> locationSelftest() {
    const std::string home = "/Users/someone";
    const char* const controls[] = {
        "/Users/someone/Applications/Example App.app", "/Applications/Example App.app",
        "/Applications/Utilities/Some Tool.app",       "/Applications/Setapp/Example App.app",
        "/applications/Example App.app",
    };
    const char* const decoys[] = {
        "/Users/someone/Developer/orvelline/.worktrees/fix/build/Example App.app",
        "/Users/someone/Developer/orvelline/.build/release/Example App.app",
        "/Users/someone/Library/Developer/Xcode/DerivedData/App-abc/Build/Products/Release/Example App.app",
        "/private/var/folders/_7/x/T/AppTranslocation/1234/d/Example App.app",
        "/Applications-old/Example App.app",
        "/Users/someone/Applications Backup/Example App.app",
        "/Users/someone/Downloads/Example App.app",
        "/Applications/Example App",
        "/Applications/Example App.APP",
        "/Applications/Example App.app/Contents/Library/LoginItems/Helper.app",
    };
    std::vector<std::string> failures;
    for (const char* p : controls)
        if (!installsInPlace(p, home)) failures.push_back(std::string("control: refused to update the installed copy at ") + p);
    for (const char* p : decoys)
        if (installsInPlace(p, home)) failures.push_back(std::string("decoy: would swap an update over ") + p);
    return failures;
}

namespace {

// A bundle whose executable is a copy of a system program; an error text
// when it cannot be built.
std::optional<std::string> fakeBundle(const std::string& path, const std::string& program, const std::string& id) {
    auto bytes = platform::fs::readFile(program);
    if (!bytes) return "could not read " + program;
    if (!platform::fs::makeDirs(path + "/Contents/MacOS", 0700)) return "could not make " + path;
    if (!platform::fs::writeAtomic(path + "/Contents/MacOS/CopyCheckExe", *bytes, 0755))
        return "could not write the executable";
    platform::ValueDict info{{"CFBundleExecutable", platform::Value(std::string("CopyCheckExe"))},
                             {"CFBundleIdentifier", platform::Value(id)}};
    if (!platform::fs::writeAtomic(path + "/Contents/Info.plist", platform::plist::encodeXml(platform::Value(info)), 0644))
        return "could not write the Info.plist";
    (void)run("/usr/bin/codesign", {"--force", "--sign", "-", path + "/Contents/MacOS/CopyCheckExe"});
    return std::nullopt;
}

// The shim's own running test, for a role list, on a bundle.
bool runningCheck(const std::string& bundle, const std::vector<std::string>& roles) {
    platform::SpawnOptions o;
    o.executable = "/bin/sh";
    o.arguments = {"-c", shimRunningFunction(roles) + "\nrunning \"$1\"\n", "sh", bundle};
    o.out = platform::Stream::Null;
    o.err = platform::Stream::Null;
    platform::RunLimits limits;
    limits.timeout = 30;
    return platform::runProcess(o, limits).status.succeeded();
}

} // namespace

SelftestFindings copyCheckSelftest() {
    SelftestFindings found;
    auto made = platform::fs::makeScratchDir("QVUpdate-copycheck-");
    if (!made) {
        found.failures.push_back("could not build the fake bundle: no folder (NOT MEASURED)");
        return found;
    }
    const std::string folder = *made;
    const std::string bundle = folder + "/Copy Check.app";
    const std::string exe = bundle + "/Contents/MacOS/CopyCheckExe";
    std::vector<std::unique_ptr<platform::ChildProcess>> started;
    struct Cleanup {
        std::string folder;
        std::vector<std::unique_ptr<platform::ChildProcess>>& started;
        ~Cleanup() {
            for (auto& c : started)
                if (c && !c->status()) (void)c->terminate({1.0, 1.0});
            started.clear();
            platform::fs::removeTree(folder);
        }
    } cleanup{folder, started};
    if (auto why = fakeBundle(bundle, "/bin/sleep", "app.zentrova.copycheck")) {
        found.failures.push_back("could not build the fake bundle: " + *why + " (NOT MEASURED)");
        return found;
    }
    const std::vector<std::string> roles{"31", "32"}, partial{"32"}, none;
    auto start = [&](const std::string& executable, std::vector<std::string> args) -> platform::ChildProcess* {
        platform::SpawnOptions o;
        o.executable = executable;
        o.arguments = std::move(args);
        o.out = platform::Stream::Null;
        o.err = platform::Stream::Null;
        auto child = std::make_unique<platform::ChildProcess>(o);
        if (!child->started()) return nullptr;
        started.push_back(std::move(child));
        return started.back().get();
    };
    auto visible = [&](const std::string& at) {
        for (int i = 0; i < 40; ++i) {
            if (runningCheck(at, none)) return true;
            ::usleep(100000);
        }
        return false;
    };
    auto stopAll = [&] {
        for (auto& c : started)
            if (c && !c->status()) (void)c->terminate({1.0, 1.0});
        started.clear();
    };
    auto& f = found.failures;
    // 1-2. Nothing running.
    if (runningCheck(bundle, roles)) f.push_back("control: nothing running, list set, was reported running");
    if (runningCheck(bundle, none)) f.push_back("control: nothing running, list empty, was reported running");
    // 3. A role process is no copy, unless the list leaves its role out.
    if (!start(exe, {"31"})) {
        f.push_back("NOT MEASURED: could not start the decoy process");
    } else if (!visible(bundle)) {
        f.push_back("NOT MEASURED: the decoy process never appeared in ps");
    } else {
        if (runningCheck(bundle, roles))
            f.push_back("decoy: `CopyCheckExe 31` is a role in the list, yet running() still reports a copy running");
        if (!runningCheck(bundle, none))
            f.push_back("control: with the list EMPTY the same process must still count as running (today's behavior)");
        if (!runningCheck(bundle, partial))
            f.push_back("control: a list that does not name `31` must still count it as a copy");
    }
    stopAll();
    // 4. Any other argument is a copy.
    if (!start(exe, {"77"})) {
        f.push_back("NOT MEASURED: could not start the control process");
    } else if (!visible(bundle)) {
        f.push_back("NOT MEASURED: the control process never appeared in ps");
    } else if (!runningCheck(bundle, roles)) {
        f.push_back("control: `CopyCheckExe 77` is not in the list, so running() must report a copy running");
    }
    stopAll();
    // 5. A role and a copy together.
    if (!start(exe, {"31"}) || !start(exe, {"77"})) {
        f.push_back("NOT MEASURED: could not start the mixed processes");
    } else if (!visible(bundle)) {
        f.push_back("NOT MEASURED: the mixed processes never appeared in ps");
    } else if (!runningCheck(bundle, roles)) {
        f.push_back("control: a role process AND a real copy running: running() must be true");
    }
    stopAll();
    // 6.
    if (runningCheck(bundle, roles) || runningCheck(bundle, none))
        f.push_back("control: after stopping everything, running() still says a copy is running");
    // 7-8. A path with a space and a backslash; a plain launch waiting on its input.
    const std::string bare = folder + "/Copy\\Check Bare.app";
    if (auto why = fakeBundle(bare, "/bin/cat", "app.zentrova.copycheck.bare")) {
        f.push_back("NOT MEASURED: could not build the plain-launch bundle: " + *why);
    } else {
        if (runningCheck(bare, roles))
            f.push_back("control: nothing running at the backslash path, yet running() said a copy was");
        // cat waits on a pipe whose writer sleeps; its own argument line is
        // the executable alone.
        auto* plain = start("/bin/sh", {"-c", "/bin/sleep 60 | exec \"$1\"", "sh", bare + "/Contents/MacOS/CopyCheckExe"});
        if (!plain) {
            f.push_back("NOT MEASURED: could not build the plain-launch bundle: the launch failed");
        } else if (!visible(bare)) {
            f.push_back("NOT MEASURED: the plain-launch process never appeared in ps");
        } else if (!runningCheck(bare, roles)) {
            f.push_back("a plain launch (`CopyCheckExe` with no argument) at a path holding a backslash is a running "
                        "copy, yet running() with the role list set did not see it");
        }
        stopAll();
    }
    found.notes.push_back("copy check: " +
                          (f.empty() ? std::string("PASSED") : std::to_string(f.size()) + " failure(s)") +
                          " (1 decoy, 6 controls; paths with a space and a backslash; a plain launch with no "
                          "argument; numeric roles because /bin/sleep needs a number)");
    return found;
}

} // namespace orv::QVUpdate
