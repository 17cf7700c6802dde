#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;

namespace {

std::string writeScript(const std::string& path, const std::string& body) {
    EXPECT_TRUE(fs::writeAtomic(path, "#!/bin/sh\n" + body, 0755));
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string fixture(const std::string& name, const std::string& body) {
    return writeScript(fs::join(orvtest::scratchRoot(), "fixtures/" + name), body);
}

std::string standIn(const std::string& name) { return fs::join(ToolTable::standInFolder(), name); }

RunResult run(const std::string& exe, std::vector<std::string> args) {
    return runProcess(SpawnOptions{exe, std::move(args)}, {.timeout = 30});
}

RunResult runShell(const std::string& script) { return run("/bin/sh", {"-c", script}); }

} // namespace

TEST(ToolTable, ResolvesRealSimulatedAndUnknownPaths) {
    ToolTable table;
    EXPECT_EQ(ToolTable::standInFolder(), fs::join(fs::simmacRoot(), "bin"));

    ToolResolution sleep = table.resolve("/bin/sleep");
    EXPECT_TRUE(sleep.mapped);
    EXPECT_TRUE(sleep.missing.empty());
    EXPECT_EQ(fs::baseName(sleep.executable), "sleep");

    ToolResolution atos = table.resolve("/usr/bin/atos");
    EXPECT_TRUE(atos.mapped);
    EXPECT_EQ(atos.executable, standIn("atos"));
    EXPECT_NE(atos.missing.find("atos"), std::string::npos); // no stand-in installed yet
    ToolResolution pmset = table.resolve("/usr/bin/pmset");
    EXPECT_TRUE(pmset.mapped);
    EXPECT_EQ(pmset.executable, standIn("pmset"));
    EXPECT_TRUE(pmset.missing.empty()) << "the simulated Mac's own, linked in on first use";

    // lsregister lives deep in a framework; ps is simulated although Linux has one.
    EXPECT_EQ(table.resolve("/System/Library/Frameworks/CoreServices.framework/Frameworks/"
                            "LaunchServices.framework/Support/lsregister").executable,
              standIn("lsregister"));
    EXPECT_EQ(table.resolve("/bin/ps").executable, standIn("ps"));

    ToolResolution other = table.resolve("/opt/some/tool");
    EXPECT_FALSE(other.mapped);
    EXPECT_EQ(other.executable, "/opt/some/tool");

    table.map("/opt/some/tool", "/fixture/tool");
    EXPECT_EQ(table.resolve("/opt/some/tool").executable, "/fixture/tool");
    table.map("/usr/bin/pmset", "/fixture/pmset");
    EXPECT_EQ(table.resolve("/usr/bin/pmset").executable, "/fixture/pmset");
    table.unmap("/usr/bin/pmset");
    EXPECT_EQ(table.resolve("/usr/bin/pmset").executable, standIn("pmset"));
}

TEST(ToolTable, SpawningAToolRunsItsStandInOrSaysWhyNot) {
    ToolTable::shared().resetForTests();
    // No stand-in on this simulated Mac yet: could not start, with the reason.
    RunResult missing = run("/usr/bin/atos", {"-p", "1", "0x1000"});
    EXPECT_EQ(missing.status.kind, ExitStatus::Kind::CouldNotStart);
    EXPECT_NE(missing.status.reason.find("atos"), std::string::npos) << missing.status.reason;

    // Installed stand-in: runs with the arguments, argv[0] naming the tool.
    writeScript(standIn("atos"), "echo \"$(basename \"$0\") $*\"; exit 1\n");
    RunResult present = run("/usr/bin/atos", {"-p", "1", "0x1000"});
    EXPECT_EQ(present.status, ExitStatus::exited(1));
    EXPECT_EQ(present.output, "atos -p 1 0x1000\n");

    // Tests map any tool to a fixture: good output, garbage, failure, hang.
    struct Case {
        std::string body;
        RunLimits limits;
        ExitStatus expected;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"printf 'Now drawing from AC Power\\n -InternalBattery-0\\t80%%;\\n'", {.timeout = 30},
         ExitStatus::exited(0), "Now drawing from AC Power\n -InternalBattery-0\t80%;\n"},
        {"printf '\\377\\376garbage'", {.timeout = 30}, ExitStatus::exited(0), "\xEF\xBF\xBD\xEF\xBF\xBDgarbage"},
        {"echo broken >&2; exit 4", {.timeout = 30}, ExitStatus::exited(4), ""},
        {"exec sleep 30", {.timeout = 0.2, .ladder = {5, 5}}, ExitStatus::timedOut(SIGTERM), ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ToolTable::shared().map("/usr/bin/pmset", fixture("pmset-" + std::to_string(i), cases[i].body));
        RunResult r = runProcess({"/usr/bin/pmset", {"-g", "batt"}}, cases[i].limits);
        EXPECT_EQ(r.status, cases[i].expected) << i << ": " << r.status.description();
        EXPECT_EQ(r.output, cases[i].output) << i;
    }
    ToolTable::shared().resetForTests();
}

// netstat is the simulated Mac's own: linked in on first use, it lists a
// screen-sharing viewer's connection on port 5900 only while one is connected.
TEST(ToolTable, NetstatIsTheSimulatedMacsAndListsAScreenSharingViewer) {
    ToolTable::shared().resetForTests();
    ToolResolution netstat = ToolTable::shared().resolve("/usr/sbin/netstat");
    ASSERT_TRUE(netstat.missing.empty()) << netstat.missing;
    EXPECT_EQ(netstat.executable, standIn("netstat"));
    struct stat st {};
    ASSERT_EQ(::lstat(netstat.executable.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string watched = "192.168.1.20.5900      192.168.1.31.61022     ESTABLISHED";
    auto listing = [] { return runProcess({"/usr/sbin/netstat", {"-an", "-p", "tcp"}}, {.timeout = 30}); };
    RunResult quiet = listing();
    ASSERT_EQ(quiet.status, ExitStatus::exited(0)) << quiet.errorOutput;
    EXPECT_EQ(quiet.output.rfind("Active Internet connections (including servers)\n"
                                 "Proto Recv-Q Send-Q  Local Address          Foreign Address        (state)\n", 0),
              0u)
        << quiet.output;
    EXPECT_EQ(quiet.output.find(".5900"), std::string::npos) << quiet.output;
    ASSERT_EQ(ws::WindowServer::shared().setKnob("screenSharing", "on"), "");
    RunResult viewer = listing();
    EXPECT_NE(viewer.output.find(watched), std::string::npos) << viewer.output;
    ASSERT_EQ(ws::WindowServer::shared().setKnob("screenSharing", "off"), "");
    EXPECT_EQ(listing().output.find(".5900"), std::string::npos);
    // Other questions are not answered.
    RunResult other = runProcess({"/usr/sbin/netstat", {"-rn"}}, {.timeout = 30});
    EXPECT_EQ(other.status, ExitStatus::exited(64));
    EXPECT_TRUE(other.output.empty());
    // A stand-in someone put there is run as it is, not replaced.
    ASSERT_TRUE(fs::removeFile(standIn("netstat")));
    writeScript(standIn("netstat"), "echo mine\n");
    EXPECT_EQ(listing().output, "mine\n");
}

TEST(ToolTable, ScriptRewriteReplacesWholeToolPathsOnly) {
    ToolTable table;
    table.map("/usr/bin/open", "/sim/bin/open");
    const std::string sim = standIn("");
    struct Case {
        std::string script, expected;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/pmset -g batt", sim + "pmset -g batt"},
        {"x=$(/bin/ps -axo pid=)", "x=$(" + sim + "ps -axo pid=)"},
        {"'/usr/libexec/PlistBuddy' -c \"Print :K\"", "'" + sim + "PlistBuddy' -c \"Print :K\""},
        {"/usr/bin/pmsetx; a/usr/bin/pmset; /usr/bin/pmset.bak", "/usr/bin/pmsetx; a/usr/bin/pmset; /usr/bin/pmset.bak"},
        {"/bin/sleep 0.2; /bin/kill -0 42", "/bin/sleep 0.2; /bin/kill -0 42"}, // real tools stay
        {"/usr/bin/ditto a b;/usr/bin/ditto c d", sim + "ditto a b;" + sim + "ditto c d"},
    };
    for (const auto& c : cases) {
        auto out = table.rewriteScript(c.script);
        ASSERT_TRUE(out) << c.script;
        EXPECT_EQ(*out, c.expected) << c.script;
    }
    // A script naming open also gets a guard so a bare `open` reaches the stand-in.
    auto withOpen = table.rewriteScript("sleep 0.6; /usr/bin/open \"/Applications/O.app\"");
    ASSERT_TRUE(withOpen);
    EXPECT_EQ(*withOpen, "open() { /sim/bin/open \"$@\"; }\nsleep 0.6; /sim/bin/open \"/Applications/O.app\"");

    // A stand-in path the shell would split is refused rather than run wrongly.
    table.map("/usr/bin/xattr", "/has space/xattr");
    std::string error;
    EXPECT_FALSE(table.rewriteScript("/usr/bin/xattr -dr q p", &error));
    EXPECT_NE(error.find("/has space/xattr"), std::string::npos) << error;
}

TEST(ToolTable, ShellScriptsRunOnTheRewrittenCopyWithTheSimulatedPath) {
    ToolTable::shared().resetForTests();
    ToolTable::shared().map("/usr/bin/pmset", fixture("pmset", "echo \"fixture pmset $*\"\n"));
    writeScript(standIn("ditto"), "echo \"stand-in ditto $*\"\n");

    SpawnOptions o{"/bin/sh", {"-c", "/usr/bin/pmset -g batt; /usr/bin/ditto -x -k a b; ditto bare; echo \"$PATH\""}};
    const SpawnOptions before = o;
    RunResult r = runProcess(o, {.timeout = 30});
    EXPECT_TRUE(r.status.succeeded()) << r.status.description() << r.errorOutput;
    EXPECT_EQ(r.output, "fixture pmset -g batt\nstand-in ditto -x -k a b\nstand-in ditto bare\n" +
                            ToolTable::standInFolder() + ":/usr/bin:/bin\n");
    EXPECT_EQ(o.arguments, before.arguments); // the text the product built is kept

    // A bare `open` whose stand-in cannot run fails plainly, never reaching another `open`.
    ASSERT_TRUE(fs::writeAtomic(standIn("open"), "not a program\n", 0600));
    RunResult bare = runShell("open -g /Applications/O.app");
    EXPECT_EQ(bare.status, ExitStatus::exited(127));
    EXPECT_NE(bare.errorOutput.find("no stand-in for open"), std::string::npos) << bare.errorOutput;
    // With one installed, bare and absolute `open` both reach it.
    writeScript(standIn("open"), "echo \"open $*\"\n");
    RunResult opened = runShell("open -g A; /usr/bin/open B");
    EXPECT_EQ(opened.output, "open -g A\nopen B\n");
    ToolTable::shared().resetForTests();
}

namespace {

// A bundle whose executable writes its pid, process group and session to
// `started` beside the bundle.
std::string makeBundle(const std::string& name, const std::string& executable, bool withInfo) {
    const std::string bundle = fs::join(orvtest::scratchRoot(), "Applications/" + name);
    EXPECT_TRUE(fs::makeDirs(bundle + "/Contents/MacOS", 0700));
    if (withInfo) {
        EXPECT_TRUE(fs::writeAtomic(bundle + "/Contents/Info.plist",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleExecutable</key><string>" + executable +
                                        "</string></dict></plist>\n",
                                    0600));
    }
    writeScript(bundle + "/Contents/MacOS/" + executable,
                "set -- $(cat /proc/$$/stat)\necho \"$1 $5 $6\" > \"" + bundle + ".started\"\n");
    return bundle;
}

} // namespace

// The simulated Mac's `open` starts a bundle's executable in a session of its
// own and returns at once; it hands an address to the system; what it cannot
// open it refuses.
TEST(ToolTable, OpenStartsABundleDetachedOrOpensAnAddress) {
    ToolTable::shared().resetForTests();
    const std::string plain = makeBundle("Plain.app", "Plain", false);
    const std::string named = makeBundle("Named.app", "Runner", true);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string started; // the bundle that must start
        std::string said;    // part of what it prints on stderr
    };
    const std::vector<Case> cases = {
        {{"-g", plain}, 0, plain, ""},
        {{named}, 0, named, ""},
        {{"-g", orvtest::scratchRoot()}, 1, "", "is not an application bundle"},
        {{"-g", fs::join(orvtest::scratchRoot(), "Missing.app")}, 1, "", "is not an application bundle"},
        {{"https://example.com/help"}, 0, "", ""},
        {{"gopher:thing"}, 1, "", "no application knows how to open gopher:thing"},
        {{"-g"}, 64, "", "usage: open"},
        {{}, 64, "", "usage: open"},
    };
    for (const auto& c : cases) {
        RunResult r = run("/usr/bin/open", c.args);
        EXPECT_EQ(r.status, ExitStatus::exited(c.code)) << c.args.size() << ": " << r.errorOutput;
        EXPECT_NE(r.errorOutput.find(c.said), std::string::npos) << r.errorOutput;
        if (c.started.empty()) continue;
        // The started program writes its line as it runs: the file can be
        // there, still empty, when first read.
        std::optional<std::string> line;
        int pid = 0, group = 0, session = 0;
        for (int i = 0; i < 3000; ++i) {
            line = fs::readFile(c.started + ".started");
            if (line && std::sscanf(line->c_str(), "%d %d %d", &pid, &group, &session) == 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(line) << c.started << " never started";
        ASSERT_EQ(std::sscanf(line->c_str(), "%d %d %d", &pid, &group, &session), 3) << *line;
        EXPECT_EQ(group, pid) << "a process group of its own";
        EXPECT_EQ(session, pid) << "a session of its own";
        EXPECT_NE(session, int(::getsid(0)));
    }
    const auto opened = fs::readFile(fs::join(fs::simmacRoot(), "log/opened-urls.log"));
    ASSERT_TRUE(opened);
    EXPECT_NE(opened->find("open https://example.com/help"), std::string::npos) << *opened;
}
