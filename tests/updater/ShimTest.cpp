// The swap shim run for real: the script swapAndRelaunch builds, with the
// simulated Mac's stand-ins, on real folders and processes, under a folder
// whose name holds a space, a quote, a backslash and "$(".
#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
namespace fs = platform::fs;

// A bundle as the shim sees one: its Info and an executable (a copy of a
// system program, so a copy of it can run).
void makeBundle(const std::string& path, const std::string& version, const std::string& build,
                const std::string& id = "com.zentrova.orvelline", const std::string& program = "/bin/sleep") {
    platform::ValueDict info{{"CFBundleExecutable", platform::Value(std::string("orvelline"))},
                             {"CFBundleIdentifier", platform::Value(id)},
                             {"CFBundleShortVersionString", platform::Value(version)},
                             {"CFBundleVersion", platform::Value(build)}};
    ASSERT_TRUE(fs::writeAtomic(path + "/Contents/Info.plist", platform::plist::encodeXml(platform::Value(info)), 0644));
    auto bytes = fs::readFile(program);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(fs::writeAtomic(path + "/Contents/MacOS/orvelline", *bytes, 0755));
}

std::string infoOf(const std::string& bundle, const std::string& key) {
    auto bytes = fs::readFile(bundle + "/Contents/Info.plist");
    auto root = bytes ? platform::plist::decode(*bytes) : std::nullopt;
    const auto* dict = root ? root->asDictionary() : nullptr;
    if (!dict || !dict->count(key)) return "";
    return dict->at(key).asString().value_or("");
}

class ShimTest : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        base_ = fs::home() + "/Apps a'b\\c $(touch pwned)";
        ASSERT_TRUE(fs::makeDirs(base_, 0700));
        dp_ = base_ + "/Orvelline.app";
        qv::setLogPath(fs::home() + "/updater.log");
        // A process that has ended: the shim does not wait for it.
        platform::SpawnOptions o;
        o.executable = "/bin/true";
        platform::ChildProcess done(o);
        done.wait();
        plan_.pid = done.pid();
        plan_.target = dp_;
        plan_.targetID = "com.zentrova.orvelline";
        plan_.exchanger = updatertest::builtBundle() + "/Contents/MacOS/orvelline";
    }
    void TearDown() override {
        // No word of a path ran as a command.
        EXPECT_FALSE(fs::exists("pwned"));
        EXPECT_FALSE(fs::exists(base_ + "/pwned"));
        EXPECT_FALSE(fs::exists(fs::home() + "/pwned"));
        UpdaterTest::TearDown();
    }
    // A staged bundle in a private work folder, as the gate leaves it.
    std::string stage(const std::string& version, const std::string& build, const std::string& name = "Orvelline.app") {
        auto work = fs::makeScratchDir("QVUpdate-orvelline-" + version + "-");
        EXPECT_TRUE(work);
        const std::string app = work.value_or("") + "/" + name;
        makeBundle(app, version, build);
        return app;
    }
    // Runs the shim to its end; its exit code.
    platform::ChildProcess start(const qv::testing::ShimPlan& plan, const std::string& copyWait = "60") {
        platform::SpawnOptions o;
        o.executable = "/bin/sh";
        o.arguments = {"-c", qv::testing::shimScript(plan), "sh", copyWait};
        o.out = platform::Stream::Null;
        o.err = platform::Stream::Pipe;
        return platform::ChildProcess(o);
    }
    void runShim(const qv::testing::ShimPlan& plan, const std::string& copyWait = "60") {
        auto shim = start(plan, copyWait);
        auto status = shim.wait(120);
        ASSERT_TRUE(status) << "the shim did not end";
        EXPECT_TRUE(status->succeeded()) << shim.stderrText();
    }
    std::string log() { return fs::readFile(fs::home() + "/updater.log").value_or(""); }
    bool logged(const std::string& text) { return log().find(" shim: " + text + "\n") != std::string::npos; }
    size_t count(const std::string& text) {
        const std::string l = log(), needle = " shim: " + text + "\n";
        size_t n = 0;
        for (size_t at = l.find(needle); at != std::string::npos; at = l.find(needle, at + 1)) ++n;
        return n;
    }
    std::vector<std::string> siblings() {
        auto names = fs::listNames(base_);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string base_, dp_;
    qv::testing::ShimPlan plan_;
};

TEST_F(ShimTest, APlainSwapReplacesTheBundleAndLeavesNothingBehind) {
    makeBundle(dp_, "1.0", "100");
    plan_.staged = stage("2.0", "200");
    runShim(plan_);
    EXPECT_EQ(infoOf(dp_, "CFBundleShortVersionString"), "2.0");
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline.app"});
    EXPECT_FALSE(fs::exists(fs::dirName(plan_.staged)));
    EXPECT_TRUE(logged("installed " + dp_ + " (build 200)")) << log();
    EXPECT_TRUE(logged("verified: a bundle is present at " + dp_));
    EXPECT_TRUE(logged("done"));
    // The lock file stays for the next shim, in the person's caches.
    std::string flat = dp_;
    std::replace(flat.begin(), flat.end(), '/', '_');
    EXPECT_TRUE(fs::exists(fs::home() + "/Library/Caches/QVUpdate/" + flat + ".swaplock"));
    // Nothing registered with Launch Services without a rename.
    EXPECT_FALSE(fs::exists(fs::simmacRoot() + "/log/lsregister.log"));
}

TEST_F(ShimTest, VersionsDecideWhetherTheStagedBuildIsWanted) {
    struct Case {
        std::string haveVersion, haveBuild, wantVersion, wantBuild;
        bool swaps;
        std::string standDown;
    };
    const std::vector<Case> cases = {
        {"2.0", "3", "1.9", "200", false, "installed v2.0 is ahead of staged v1.9. Standing down."},
        {"1.9", "200", "2.0", "3", true, ""},
        {"1.0", "100.2", "1.0", "100.10", true, ""},
        {"1.0", "100.10", "1.0", "100.10", false, "installed build 100.10 is already at or ahead of staged 100.10. Standing down."},
        {"1.0", "12a", "1.0", "12b", true, ""}, // cannot tell: swaps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.haveVersion + "/" + c.haveBuild + " -> " + c.wantVersion + "/" + c.wantBuild);
        fs::removeTree(dp_);
        fs::removeFile(fs::home() + "/updater.log");
        makeBundle(dp_, c.haveVersion, c.haveBuild);
        plan_.staged = stage(c.wantVersion, c.wantBuild);
        runShim(plan_);
        EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), c.swaps ? c.wantBuild : c.haveBuild) << log();
        if (!c.swaps) {
            EXPECT_TRUE(logged(c.standDown)) << log();
            EXPECT_TRUE(fs::exists(plan_.staged)); // staging stays for the next attempt
        }
    }
}

TEST_F(ShimTest, ARenamedUpdateMovesRegistersAndASecondShimAdoptsItAndStandsDown) {
    makeBundle(dp_, "1.0", "100");
    plan_.staged = stage("2.0", "200", "Orvelline Pro.app");
    const std::string fp = base_ + "/Orvelline Pro.app";
    runShim(plan_);
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline Pro.app"});
    EXPECT_EQ(infoOf(fp, "CFBundleVersion"), "200");
    EXPECT_TRUE(logged("renamed " + dp_ + " to " + fp)) << log();
    EXPECT_TRUE(logged("verified: a bundle is present at " + fp));
    EXPECT_EQ(fs::readFile(fs::simmacRoot() + "/log/lsregister.log").value_or(""), "-u " + dp_ + "\n-f " + fp + "\n");

    runShim(plan_);
    EXPECT_TRUE(logged("staging is gone: another shim already installed this build. Standing down.")) << log();
    EXPECT_TRUE(logged("verified: a bundle is present at " + fp));
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline Pro.app"});
}

TEST_F(ShimTest, AnUnrelatedBundleAtTheNewNameIsLeftAlone) {
    makeBundle(dp_, "1.0", "100");
    const std::string fp = base_ + "/Orvelline Pro.app";
    makeBundle(fp, "5.0", "5", "com.example.other");
    plan_.staged = stage("2.0", "200", "Orvelline Pro.app");
    runShim(plan_);
    EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "200");
    EXPECT_EQ(infoOf(fp, "CFBundleIdentifier"), "com.example.other");
    EXPECT_TRUE(logged("a bundle already sits at " + fp + "; the update stays at " + dp_ + " under its old name")) << log();
}

TEST_F(ShimTest, LeftoversOfAnInterruptedSwapAreRepairedFirst) {
    // Cut off after its first rename: the app is only at .old.
    makeBundle(dp_ + ".old", "1.0", "100");
    // A copy cut off early: the swap's mark, and little else.
    ASSERT_TRUE(fs::makeDirs(base_ + "/.Orvelline.app.incoming/Contents", 0700));
    ASSERT_TRUE(fs::writeAtomic(base_ + "/.Orvelline.app.incoming/.qvupdate-swap", "", 0600));
    plan_.staged = stage("2.0", "200");
    runShim(plan_);
    EXPECT_TRUE(logged("restored the previous bundle a cut-off swap left at " + dp_ + ".old")) << log();
    EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "200");
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline.app"});

    // A finished swap's .old beside the app goes.
    makeBundle(dp_ + ".old", "1.0", "100");
    plan_.staged = stage("3.0", "300");
    runShim(plan_);
    EXPECT_TRUE(logged("removed a previous bundle a finished swap left at " + dp_ + ".old")) << log();
    EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "300");
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline.app"});
}

TEST_F(ShimTest, StagingThatIsGoneOrIncompleteStandsDown) {
    makeBundle(dp_, "1.0", "100");
    plan_.staged = stage("2.0", "200");
    fs::removeTree(fs::dirName(plan_.staged));
    runShim(plan_);
    EXPECT_TRUE(logged("staging is gone: another shim already installed this build. Standing down.")) << log();
    plan_.staged = stage("2.0", "200");
    fs::removeFile(plan_.staged + "/Contents/Info.plist");
    runShim(plan_);
    EXPECT_TRUE(logged("staging has no Info.plist, so it is incomplete; standing down (the app's next check downloads it again)"));
    EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "100");
    EXPECT_TRUE(logged("verified: a bundle is present at " + dp_));
}

// Only a lock wait that ran out is another swap's; a lockf that could not run
// says so and names its status.
TEST_F(ShimTest, ALockfThatFailsStandsDownNamingItsStatus) {
    struct Case {
        int exit;
        std::string line;
    } cases[] = {
        {75, "another swap held the lock for 30 minutes; standing down, staging left for the next attempt"},
        {127, "lockf could not take the swap lock (exit 127); standing down, staging left for the next attempt"},
    };
    struct Unmap {
        ~Unmap() { platform::ToolTable::shared().unmap("/usr/bin/lockf"); }
    } unmap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        fs::removeFile(fs::home() + "/updater.log");
        const std::string script = fs::home() + "/lockf-" + std::to_string(c.exit);
        ASSERT_TRUE(fs::writeAtomic(script, "#!/bin/sh\nexit " + std::to_string(c.exit) + "\n", 0755));
        platform::ToolTable::shared().map("/usr/bin/lockf", script);
        makeBundle(dp_, "1.0", "100");
        plan_.staged = stage("2.0", "200");
        runShim(plan_);
        EXPECT_TRUE(logged(c.line)) << log();
        EXPECT_EQ(count("another swap held the lock for 30 minutes; standing down, staging left for the next attempt"),
                  c.exit == 75 ? 1u : 0u);
        EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "100");
        EXPECT_TRUE(fs::exists(plan_.staged)) << "the staging stays for the next attempt";
    }
}

TEST_F(ShimTest, TwoShimsAtOnceTakeTurnsAndTheSecondStandsDown) {
    makeBundle(dp_, "1.0", "100");
    plan_.staged = stage("2.0", "200");
    auto first = start(plan_);
    auto second = start(plan_);
    ASSERT_TRUE(first.wait(120));
    ASSERT_TRUE(second.wait(120));
    EXPECT_EQ(count("installed " + dp_ + " (build 200)"), 1u) << log();
    EXPECT_EQ(count("staging is gone: another shim already installed this build. Standing down."), 1u);
    EXPECT_EQ(count("done"), 2u);
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline.app"});
}

TEST_F(ShimTest, AnAppStillRunningAfterTheExitWaitLeavesEverything) {
    makeBundle(dp_, "1.0", "100");
    plan_.staged = stage("2.0", "200");
    platform::SpawnOptions o;
    o.executable = "/bin/sleep";
    o.arguments = {"300"};
    platform::ChildProcess app(o);
    ASSERT_TRUE(app.started());
    plan_.pid = app.pid();
    plan_.exitTries = 2;
    runShim(plan_);
    EXPECT_TRUE(logged("pid " + std::to_string(app.pid()) +
                       " still alive after 180s; swap abandoned, staging left for the next attempt"))
        << log();
    EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "100");
    EXPECT_TRUE(fs::exists(plan_.staged));
}

TEST_F(ShimTest, ACopyStartedDuringTheWaitIsLeftAloneWithTheStaging) {
    makeBundle(dp_, "1.0", "100");
    plan_.staged = stage("2.0", "200");
    plan_.relaunch = true;
    // The person opened the installed copy meanwhile: its executable runs.
    platform::SpawnOptions o;
    o.executable = dp_ + "/Contents/MacOS/orvelline";
    o.arguments = {"300"};
    o.out = o.err = platform::Stream::Null;
    platform::ChildProcess copy(o);
    ASSERT_TRUE(copy.started());
    runShim(plan_, "1");
    EXPECT_TRUE(logged("a copy started from " + dp_ +
                       " while this swap waited and is still running; leaving it and the staging alone (it installs "
                       "this build at its next check)"))
        << log();
    EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "100");
    EXPECT_TRUE(fs::exists(plan_.staged));
    EXPECT_FALSE(copy.status()); // still running, untouched
}

// A whole bundle: its Info names a version and its executable is there.
std::string wholeVersion(const std::string& bundle) {
    if (!fs::exists(bundle + "/Contents/MacOS/orvelline")) return "no executable";
    return infoOf(bundle, "CFBundleShortVersionString");
}

TEST_F(ShimTest, AShimKilledAtAnyStepLeavesAWholeBundleAtTheInstallPath) {
    // A volume without the one-step exchange: the shim renames twice.
    const std::string noExchange = fs::home() + "/no-exchange";
    ASSERT_TRUE(fs::writeAtomic(noExchange, "#!/bin/sh\nexit 2\n", 0755));
    struct Case {
        bool exchange;
        int step;
        bool repairedAfter; // only the repair of whoever finds the path missing makes it whole
    };
    const std::vector<Case> cases = {
        {true, 1, false},  {true, 2, false},  {true, 3, false},  {true, 6, false},
        {false, 2, false}, {false, 4, true}, {false, 5, false}, {false, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exchange ? "exchange" : "two renames") + ", killed at step " + std::to_string(c.step));
        for (const auto& name : siblings()) fs::removeTree(base_ + "/" + name);
        makeBundle(dp_, "1.0", "100");
        plan_.staged = stage("2.0", "200");
        plan_.exchanger = c.exchange ? updatertest::builtBundle() + "/Contents/MacOS/orvelline" : noExchange;
        plan_.killAtStep = c.step;
        auto shim = start(plan_);
        const auto status = shim.wait(120);
        ASSERT_TRUE(status) << "the shim did not end";
        EXPECT_FALSE(status->succeeded()) << "the shim was not cut off";
        if (c.repairedAfter) {
            EXPECT_FALSE(fs::exists(dp_));
            EXPECT_TRUE(qv::repairCutOffSwap(dp_));
        }
        const std::string v = wholeVersion(dp_);
        EXPECT_TRUE(v == "1.0" || v == "2.0") << v << " " << log();
        // The next shim ends the job.
        plan_.killAtStep = 0;
        plan_.staged = stage("2.0", "200");
        runShim(plan_);
        EXPECT_EQ(wholeVersion(dp_), "2.0") << log();
        EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline.app"});
    }
    EXPECT_FALSE(qv::repairCutOffSwap(dp_)) << "nothing to repair while the bundle is there";
}

TEST(ShimWords, PathsArePastedAsSingleQuotedWordsAndTheCopyWaitIsChecked) {
    EXPECT_EQ(qv::shellQuote("a b'c\\d$(x)"), "'a b'\\''c\\d$(x)'");
    struct Row {
        const char* value;
        std::string want;
    };
    const Row rows[] = {{nullptr, "60"}, {"", "60"}, {"5", "5"}, {"99999", "99999"}, {"100000", "60"},
                        {"1;rm", "60"}, {"-1", "60"}, {"1 2", "60"}};
    for (const Row& r : rows) EXPECT_EQ(qv::testing::copyWaitArgument(r.value), r.want) << (r.value ? r.value : "unset");
}

} // namespace

TEST_F(ShimTest, TheCopyACutOffSwapLeftGoesAtLaunchUnlessASwapRuns) {
    makeBundle(dp_, "1.0", "100");
    const std::string incoming = base_ + "/.Orvelline.app.incoming";
    std::string flat = dp_;
    std::replace(flat.begin(), flat.end(), '/', '_');
    const std::string lockFile = fs::home() + "/Library/Caches/QVUpdate/" + flat + ".swaplock";
    // A copy cut off midway: the mark the swap writes first, a partial Info.
    ASSERT_TRUE(fs::writeAtomic(incoming + "/Contents/Info.plist", "partial", 0644));
    ASSERT_TRUE(fs::writeAtomic(incoming + "/.qvupdate-swap", "", 0600));
    {
        // A swap at work holds its lock: its copy stays.
        ASSERT_TRUE(fs::makeDirs(fs::dirName(lockFile), 0700));
        const int held = ::open(lockFile.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_FALSE(qv::removeCutOffIncoming(dp_));
        EXPECT_TRUE(fs::isDirectory(incoming));
        ::close(held);
    }
    EXPECT_TRUE(qv::removeCutOffIncoming(dp_));
    EXPECT_FALSE(fs::exists(incoming));
    EXPECT_EQ(wholeVersion(dp_), "1.0") << "the installed bundle stays";
    EXPECT_FALSE(qv::removeCutOffIncoming(dp_)) << "nothing left to remove";
    // The old bundle an exchange left there (no mark: it is this app's bundle) goes,
    // and so does an empty folder (a copy cut off before its mark).
    makeBundle(incoming, "0.9", "90");
    EXPECT_TRUE(qv::removeCutOffIncoming(dp_));
    ASSERT_TRUE(fs::makeDirs(incoming, 0700));
    EXPECT_TRUE(qv::removeCutOffIncoming(dp_));
    EXPECT_EQ(siblings(), std::vector<std::string>{"Orvelline.app"});
}

TEST_F(ShimTest, WhatNoSwapLeftAtTheIncomingNameStaysAndIsNamed) {
    makeBundle(dp_, "1.0", "100");
    const std::string incoming = base_ + "/.Orvelline.app.incoming";
    const std::string elsewhere = fs::home() + "/keep";
    ASSERT_TRUE(fs::writeAtomic(elsewhere + "/file", "mine", 0644));
    struct Row {
        const char* what;
        std::function<void()> make;
    };
    const Row rows[] = {
        {"a person's folder", [&] { ASSERT_TRUE(fs::writeAtomic(incoming + "/notes/todo.txt", "mine\n", 0644)); }},
        {"another app's bundle", [&] { makeBundle(incoming, "5.0", "5", "com.example.other"); }},
        {"a file", [&] { ASSERT_TRUE(fs::writeAtomic(incoming, "mine\n", 0644)); }},
        {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), incoming.c_str()), 0); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.make();
        EXPECT_FALSE(qv::removeCutOffIncoming(dp_));
        struct stat st {};
        EXPECT_EQ(::lstat(incoming.c_str(), &st), 0) << "it stays";
        qv::testing::flushTrace();
        EXPECT_NE(log().find("left " + incoming + " alone: it holds no copy a swap made"), std::string::npos) << log();
        // Nor does a swap clear it: it stands down and says why.
        plan_.staged = stage("2.0", "200");
        runShim(plan_);
        EXPECT_EQ(::lstat(incoming.c_str(), &st), 0) << "the swap left it too";
        EXPECT_TRUE(logged(incoming + " holds something a swap did not leave; it stays, and the swap stops")) << log();
        EXPECT_EQ(infoOf(dp_, "CFBundleVersion"), "100") << "nothing was swapped";
        ASSERT_TRUE(fs::removeTree(incoming));
    }
    EXPECT_EQ(fs::readFile(elsewhere + "/file"), "mine");
}
