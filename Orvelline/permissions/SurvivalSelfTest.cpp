#include "Orvelline/permissions/SurvivalCore.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::QVSurvivalCore {
namespace {

using platform::jsonio::json;

constexpr const char* kHome = "/Users/tester";
constexpr const char* kBundle = "/Applications/App.app";
const std::vector<std::string> kDeclared = {"accessibility", "screen"};
const std::vector<std::string> kPlainArgs = {"/x/App"};

// The eight build-copy decoys: work trees, a stage, DerivedData, a build folder.
const std::vector<std::string>& buildCopyDecoys() {
    static const auto* paths = new std::vector<std::string>{
        "/Users/tester/Developer/wt/orvelline-7/build.noindex/X.app",
        "/Users/tester/Developer/wt/orvelline-7/build_mac_dist.noindex/Release/X.app",
        "/Users/tester/Developer/.x-wt/orvelline-7/dist/X.app",
        "/Users/tester/Developer/.x-wt/orvelline-7/build/stage/X.app",
        "/Users/tester/Developer/wt/orvelline-7/App/build/X.app",
        "/Users/tester/Developer/.x-wt/_own/orvelline-7/x/build/X.app",
        "/Users/tester/Library/Developer/Xcode/DerivedData/X/Build/Products/Release/App.app",
        "/Applications/build/App.app",
    };
    return *paths;
}

std::string recordText(const json& j) { return j.dump(); }

json entry(const std::string& id, bool probe) { return json{{"id", id}, {"capability_probe", probe}}; }

class Checks {
public:
    void check(bool holds, const std::string& name) {
        if (!holds) failed_.push_back(name);
    }
    const std::vector<std::string>& failed() const { return failed_; }

private:
    std::vector<std::string> failed_;
};

void writerKindChecks(const Rules& r, Checks& c) {
    auto kind = [&](const std::string& bundle, const std::vector<std::string>& args = kPlainArgs,
                    const std::optional<std::string>& resolved = std::nullopt) {
        return r.writerKind(bundle, resolved, args, kHome);
    };
    auto mayWrite = [&](const std::string& bundle, const std::vector<std::string>& args = kPlainArgs,
                        const std::optional<std::string>& resolved = std::nullopt) {
        return kind(bundle, args, resolved) == WriterKind::installed;
    };
    auto mayLog = [&](const std::string& bundle, const std::vector<std::string>& args = kPlainArgs) {
        const auto k = kind(bundle, args);
        return k == WriterKind::installed || k == WriterKind::other;
    };
    for (const auto& decoy : buildCopyDecoys())
        c.check(!mayWrite(decoy), "G1 decoy: a build copy may not write (" + decoy + ")");
    c.check(!mayWrite("/Users/tester/Downloads/App.app"), "G1 decoy: a Downloads copy may not write");
    c.check(!mayWrite("/Volumes/App/App.app"), "G1 decoy: a disk image copy may not write");
    c.check(!mayWrite(kBundle, {"/x/App", "--permission-check"}),
            "G1 decoy: an installed copy run with a -- flag may not write");
    c.check(mayWrite(kBundle), "G1 control: /Applications installed copy writes");
    c.check(!mayLog("/Users/tester/Developer/app/build.noindex/stage/App.app"),
            "G1 decoy: a build gate's staged copy logs no decision");
    c.check(!mayLog(kBundle, {"/x/App", "--wizard-render"}), "G1 decoy: a gate step run with a flag logs no decision");
    c.check(mayLog(kBundle), "G1 control: the installed copy logs its decisions");
    c.check(mayWrite("/Users/tester/Applications/App.app", {"/x/App", "-psn_0_1234"}),
            "G1 control: ~/Applications installed copy writes (Drovik, Folimark)");
    c.check(mayWrite("/Applications/Utilities/App.app"), "G1 control: a subfolder of /Applications writes");
    c.check(!mayWrite("/Users/tester/Applications/build_staging/App.app"),
            "G1 decoy: a build_staging folder under ~/Applications may not write");
    c.check(!mayWrite("/Applications/App.app/Contents/Library/LoginItems/Helper.app"),
            "G1 decoy: a helper nested inside an installed app may not write");
    c.check(!mayWrite(kBundle, kPlainArgs, std::optional<std::string>("/Users/tester/Developer/app/build/App.app")),
            "G1 decoy: a symlink in /Applications pointing into a build folder may not write");
    c.check(mayWrite("/Applications/Builder.app"),
            "G1 control: an app named Builder in /Applications writes (the bundle name itself is not a folder)");
}

void priorChecks(const Rules& r, Checks& c) {
    const std::string team = "T3AMT3AMT3";
    const std::set<std::string> both = {"accessibility", "screen"};
    const json good = {{"bundle_id", "a.b"},
                       {"team_id", team},
                       {"held_once", json::array({"accessibility", "screen"})},
                       {"permissions", {entry("accessibility", true), entry("screen", true)}}};
    json offReadings = good;
    offReadings["permissions"] = {entry("accessibility", false), entry("screen", false)};
    auto read = [&](const std::optional<std::string>& bytes, const std::optional<std::string>& bundle = "a.b",
                    const std::optional<std::string>& ownTeam = std::nullopt, bool launchedBefore = true,
                    const std::optional<std::vector<std::string>>& mirror = std::nullopt) {
        return r.prior(bytes, bundle, ownTeam ? ownTeam : std::optional<std::string>(team), launchedBefore, kDeclared,
                       mirror);
    };
    const std::set<std::string> none;

    const Prior goodRead = read(recordText(good));
    c.check(goodRead.decision == both, "P3 control: a good record reads both held");
    const Prior insideWindow = read(recordText(offReadings));
    c.check(insideWindow.decision == both, "P3 decoy: a launch inside a window keeps held once");
    // The restart after it: the record as that launch wrote it back, nothing reading on.
    json rewritten = offReadings;
    rewritten[heldOnceKey] = r.mergeHeldOnce(insideWindow.stored, none, none);
    c.check(read(recordText(rewritten)).decision == both, "P3 decoy: the restart after it still waits");
    const std::set<std::string> declared(kDeclared.begin(), kDeclared.end());
    c.check(read(std::nullopt).decision == declared,
            "P3 decoy: deleted record on an app that launched before reads held");
    c.check(read(std::string("{not json")).decision == declared,
            "P3 decoy: corrupt record on an app that launched before reads held");
    c.check(read(std::nullopt, "a.b", std::nullopt, true, std::vector<std::string>{"screen"}).decision ==
                std::set<std::string>{"screen"},
            "P3: a deleted record with a settings copy reads exactly that copy");
    json malformed = {{"bundle_id", "a.b"}, {"team_id", team}, {"held_once", "screen"}};
    c.check(read(recordText(malformed)).decision == declared, "P3: a malformed held_once is unknown, not empty");
    json noTeam = {{"bundle_id", "a.b"}, {"held_once", json::array({"screen"})}};
    c.check(read(recordText(noTeam)).decision == std::set<std::string>{"screen"},
            "P3 control: a record from before team_id existed is still this identity");
    c.check(read(std::nullopt).stored.empty(), "P3 decoy: a missing record is never written back as held");
    c.check(read(std::nullopt, "a.b", std::nullopt, false).decision.empty(),
            "P3 control: no record and never launched is a first run");
    c.check(read(recordText(good), "c.d").decision.empty(), "P3 control: another bundle id's record is a first run");
    c.check(read(recordText(good), "a.b", "ZZZZZZZZZZ").decision.empty(),
            "P3 control: another team's record is a first run");
    const Prior adHoc = read(recordText(good), "a.b", std::string());
    c.check(adHoc.decision.empty() && adHoc.reason.find("another identity") != std::string::npos,
            "an ad hoc copy (no team) under a record its team wrote is another identity (Cindervale 222 arm 6, Nov 23)");
    c.check(r.prior(recordText(good), "a.b", std::nullopt, true, kDeclared, std::nullopt).decision == both,
            "an unreadable signature (nil team) decides nothing: the record's held set stands (decoy)");
    c.check(r.mergeHeldOnce(both, none, {"screen"}) == std::set<std::string>{"accessibility"},
            "P3 control: a confirmed loss removes only that id");
    json beforeHeldOnce = {{"bundle_id", "a.b"},
                           {"permissions", {entry("accessibility", true), entry("screen", false)}}};
    const Prior old = read(recordText(beforeHeldOnce));
    c.check(old.decision == std::set<std::string>{"accessibility"} &&
                old.reason == "record from before held_once: last readings accessibility",
            "P3 control: a record from before held_once keeps its old reading");
}

void forcedWindowChecks(const Rules& r, Checks& c) {
    const double t0 = 1'000'000;
    const std::string vm = "VirtualMac2,1", markerPath = "/Users/tester/.app/test-marker.json";
    auto window = [](const std::string& letter, std::optional<double> until) {
        return std::optional<ForcedWindow>(ForcedWindow{letter, {"screen"}, until});
    };
    auto reads = [&](const std::optional<ForcedWindow>& marker, double now, bool fresh = false, int32_t pid = 10,
                     const std::string& model = "VirtualMac2,1", const std::string& path = "",
                     const std::string& id = "screen") {
        return r.forcedReading(true, id, fresh, pid, 10, now, marker, model, path.empty() ? markerPath : path, kBundle);
    };
    const auto a = window("a", t0 + 20), b = window("b", std::nullopt), cw = window("c", t0 + 45),
               d = window("d", std::nullopt);
    c.check(!reads(a, t0 + 5), "4a: off in this process inside 20 s");
    c.check(reads(a, t0 + 21), "4a: on after 20 s");
    c.check(reads(a, t0 + 5, true), "4a: a fresh copy reads on");
    c.check(!reads(b, t0 + 9999), "4b: off in this process for good");
    c.check(reads(b, t0 + 9999, true), "4b: a fresh copy reads on");
    c.check(reads(b, t0 + 9999, false, 11), "4b: the quiet restart (new pid) reads on");
    c.check(!reads(cw, t0 + 30, true), "4c: off in a fresh copy too inside the window");
    c.check(reads(cw, t0 + 46, true), "4c: on after the window");
    c.check(!reads(d, t0 + 9999, true, 99), "4d: off everywhere for good");
    c.check(reads(d, t0 + 9999, true, 99, "Mac17,10"), "G5 decoy: the marker does nothing on a physical Mac");
    c.check(reads(d, t0 + 9999, true, 99, vm, "/Applications/App.app/Contents/Resources/test-marker.json"),
            "G5 decoy: a marker inside the bundle does nothing");
    c.check(reads(d, t0 + 9999, true, 99, vm, "", "accessibility"), "G5 control: an unknown id is not forced");
    c.check(!r.parseForcedWindow(std::string(R"({"window":"d","ids":[]})")),
            "G5 parse: a marker with no ids is refused");
    c.check(r.parseForcedWindow(std::string(R"({"window":"c","ids":["screen"],"until":1000045})")) == window("c", t0 + 45),
            "G5 parse: a good marker parses");
}

void actGateChecks(const Rules& r, Checks& c) {
    const double t0 = 1'000'000;
    const std::string vm = "VirtualMac2,1", fixture = "com.zentrova.upgrade-state-fixture";
    const std::string path = "/Users/tester/.app/test-marker.json";
    const std::optional<std::string> nonce = "n0nce";
    auto allowed = [&](const std::string& model, const std::string& target, const std::optional<std::string>& n,
                       std::optional<double> expires, double now) {
        return r.actHookAllowed(model, target, n, path, kBundle, expires, now);
    };
    c.check(allowed(vm, fixture, nonce, t0 + 60, t0), "G5 act: allowed in a VM for the fixture with a nonce");
    c.check(!allowed(vm, fixture, nonce, t0, t0 + 60), "G5 act decoy: an expired request is refused");
    c.check(!allowed(vm, fixture, nonce, std::nullopt, t0), "G5 act decoy: a request with no expiry is refused");
    c.check(!allowed("Mac17,10", fixture, nonce, t0 + 60, t0), "G5 act decoy: never on a physical Mac");
    c.check(!allowed(vm, "com.apple.finder", nonce, t0 + 60, t0), "G5 act decoy: never for another app");
    c.check(!allowed(vm, fixture, std::nullopt, t0 + 60, t0), "G5 act decoy: never without a nonce");
}

void servingExtensionChecks(const Rules& r, Checks& c) {
    const std::string app = "/Applications/X.app";
    const std::string tail = "/Contents/PlugIns/XFinder.appex/Contents/MacOS/XFinder";
    const CodeHash own = {1, 2, 3}, other = {9, 9, 9};
    const OwnHashes hashes = {{"XFinder.appex", own}};
    auto serves = [&](const std::optional<std::string>& path, const std::optional<CodeHash>& hash,
                      const OwnHashes& map) { return r.extensionServes(path, app, hash, map); };
    const std::optional<std::string> byPath = "path", byCode = "code", no;
    c.check(r.isOwnExtensionPath(app + tail, app), "G5 finder act: this build's own extension counts");
    c.check(!r.isOwnExtensionPath("/tmp/b/X.app" + tail, app),
            "G5 finder act decoy: another copy's extension does not count");
    c.check(!r.isOwnExtensionPath("/Applications/X.app2" + tail, app),
            "G5 finder act decoy: a sibling folder sharing the name's start does not count");
    c.check(!r.isOwnExtensionPath(app + "/Contents/MacOS/X", app),
            "G5 finder act decoy: the app's own executable is not an extension");
    c.check(!r.isOwnExtensionPath(app + "/Contents/PlugIns/Helper.dylib", app),
            "G5 finder act decoy: a loose file in PlugIns that is not an extension does not count");
    const std::string movedAside = "/Applications/X.app.usc-old" + tail;
    c.check(serves(movedAside, own, hashes) == byCode,
            "G5 finder act: Finder's process from the moved-aside copy counts when its code is this build's");
    c.check(serves(movedAside, other, hashes) == no,
            "G5 finder act decoy: the moved-aside copy's process with another build's code does not count");
    c.check(serves(movedAside, std::nullopt, hashes) == no,
            "G5 finder act decoy: no code hash read means it does not count");
    c.check(serves(std::string("/tmp/x.app/Contents/PlugIns/Other.appex/Contents/MacOS/Other"), own, hashes) == no,
            "G5 finder act decoy: a differently named extension with a matching hash does not count");
    c.check(serves(std::string("/tmp/XFinder.appex/Contents/MacOS/XFinder"), own, hashes) == no,
            "G5 finder act decoy: a matching hash outside a PlugIns extension does not count");
    c.check(serves(std::nullopt, own, hashes) == byCode,
            "G5 finder act: a process whose file is gone counts when its code is this build's");
    c.check(serves(std::nullopt, other, hashes) == no,
            "G5 finder act decoy: a process whose file is gone with another build's code does not count");
    const auto found = r.findServingExtension(
        app, hashes, {10, 11},
        [](int32_t pid) { return pid == 10 ? std::optional<std::string>("/usr/bin/true") : std::nullopt; },
        [&](int32_t pid) { return pid == 11 ? std::optional<CodeHash>(own) : std::nullopt; });
    c.check(found == ServingProcess{11, "code"},
            "G5 finder act, through the scan: an unreadable path is read by its code, never skipped");
    c.check(serves(app + tail, std::nullopt, {}) == byPath, "G5 finder act: this build's own folder still counts by path");
}

void trimChecks(const Rules& r, Checks& c) {
    std::string log;
    for (const char* line : {"one", "two", "three", "four", "five"}) log = r.trimmed(log, line, 3);
    c.check(log == "three\nfour\nfive\n", "G4: the decision file keeps the newest lines by count");
}

} // namespace

bool selftest() { return selftest(Rules{}); }

bool selftest(const Rules& rules) {
    Checks checks;
    writerKindChecks(rules, checks);
    priorChecks(rules, checks);
    forcedWindowChecks(rules, checks);
    actGateChecks(rules, checks);
    servingExtensionChecks(rules, checks);
    trimChecks(rules, checks);
    if (checks.failed().empty()) {
        std::printf("permission survival selftest: OK (%zu build-copy decoys refused, held once kept across 4 decoys, "
                    "login clock, forced windows a to d, act hook gated)\n",
                    buildCopyDecoys().size());
        std::fflush(stdout);
        return true;
    }
    std::string report = "permission survival selftest FAILED:\n";
    for (const auto& name : checks.failed()) report += "  " + name + "\n";
    std::fputs(report.c_str(), stderr);
    return false;
}

bool liveExtensionSelftest(const std::string& executable) {
    namespace stdfs = std::filesystem;
    const std::string folder = platform::fs::tempDir() + "qv-ext-live-" + std::to_string(::getpid());
    const std::string bundle = folder + "/Live.app";
    const std::string exe = bundle + "/Contents/PlugIns/LiveExt.appex/Contents/MacOS/LiveExt";
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { (void)platform::fs::removeTree(path); }
    } cleanup{folder};
    auto notMeasured = [](const std::string& why) {
        std::fputs(("live extension selftest NOT MEASURED: " + why + "\n").c_str(), stderr);
        return false;
    };

    std::error_code ec;
    stdfs::create_directories(stdfs::path(exe).parent_path(), ec);
    if (ec) return notMeasured(ec.message());
    stdfs::copy_file(executable, exe, stdfs::copy_options::overwrite_existing, ec);
    if (ec) return notMeasured(ec.message());
    platform::SpawnOptions spawn;
    spawn.executable = exe;
    spawn.arguments = {"hold"};
    spawn.out = platform::Stream::Null;
    spawn.err = platform::Stream::Null;
    platform::ChildProcess child(spawn);
    if (!child.started()) return notMeasured(child.status() ? child.status()->reason : "the child did not start");
    struct StopChild {
        platform::ChildProcess& child;
        ~StopChild() { (void)child.terminate({0.5, 1.0}); }
    } stop{child};
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    const int32_t pid = child.pid();
    const auto hash = kernelCodeHash(pid);
    const auto pids = livePIDs();
    if (!hash || !pids) {
        std::fputs("live extension selftest NOT MEASURED: no code hash or process list\n", stderr);
        return false;
    }
    std::vector<std::string> failed;
    const OwnHashes own = {{"LiveExt.appex", *hash}};
    if (findServingExtension(bundle, own, *pids) != ServingProcess{pid, "path"})
        failed.push_back("live: the extension in its own folder counts by path");

    const std::string aside = bundle + ".old";
    stdfs::rename(bundle, aside, ec);
    if (!ec) stdfs::remove_all(aside, ec);
    if (ec) failed.push_back("live: could not move aside and delete the copy (" + ec.message() + ")");
    if (livePath(pid)) failed.push_back("live control: the deleted copy's path really cannot be read");
    const auto afterDelete = livePIDs().value_or(*pids);
    if (findServingExtension(bundle, own, afterDelete) != ServingProcess{pid, "code"})
        failed.push_back("live: the moved-aside, deleted copy still counts by its running code");

    CodeHash altered = *hash;
    altered[0] = uint8_t(~altered[0]);
    if (findServingExtension(bundle, {{"LiveExt.appex", altered}}, afterDelete))
        failed.push_back("live decoy: another build's code does not count");

    if (failed.empty()) {
        std::printf("live extension selftest: OK (in place by path, deleted copy by code, another build's code refused)\n");
        std::fflush(stdout);
        return true;
    }
    std::string report = "live extension selftest FAILED:\n";
    for (size_t i = 0; i < failed.size(); ++i) report += (i ? "\n  " : "  ") + failed[i];
    std::fputs((report + "\n").c_str(), stderr);
    return false;
}

} // namespace orv::QVSurvivalCore
