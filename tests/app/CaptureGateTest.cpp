// The capture guard against a scripted capture runner: its run folder, lock,
// presence tool and connection listing.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <unistd.h>

#include "Orvelline/app/CaptureGate.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

const char* const kListingQuiet =
    "Active Internet connections (including servers)\n"
    "Proto Recv-Q Send-Q  Local Address          Foreign Address        (state)\n"
    "tcp4       0      0  192.168.1.20.52144     17.57.146.20.443       ESTABLISHED\n"
    "tcp4       0      0  *.5900                 *.*                    LISTEN\n";
const char* const kListingWatched =
    "Active Internet connections (including servers)\n"
    "Proto Recv-Q Send-Q  Local Address          Foreign Address        (state)\n"
    "tcp4       0      0  192.168.1.20.5900      192.168.1.31.61022     ESTABLISHED\n";

void writeScript(const std::string& path, const std::string& body) {
    ASSERT_TRUE(fs::makeDirs(fs::dirName(path)));
    ASSERT_TRUE(fs::writeAtomic(path, "#!/bin/sh\n" + body, 0755));
}

// A live, on-screen capture run on a capture machine with nobody present.
struct Runner {
    std::string home = fs::home();
    std::string run = "run-2026.12.14_a";
    std::string runDir = home + "/.quelmar-capture/runs/" + run;

    Runner() {
        fs::removeTree(home + "/.quelmar-capture");
        ::setenv("QUELMAR_CAPTURE_RUN", run.c_str(), 1);
        machine(*CaptureGate::quarleyModels.begin(), *CaptureGate::quarleyUUIDs.begin());
        marker(false, platform::Clock::wall());
        lock(run + " " + std::to_string(::getpid()) + "\n");
        presence(0);
        listing(kListingQuiet);
    }
    void machine(const std::string& model, const std::string& uuid) {
        ASSERT_TRUE(fs::makeDirs(fs::simmacRoot()));
        ASSERT_TRUE(fs::writeAtomic(fs::join(fs::simmacRoot(), "machine.json"),
                                    "{\"model\": \"" + model + "\", \"platformUUID\": \"" + uuid + "\"}"));
    }
    void marker(bool offscreen, double preflight) {
        ASSERT_TRUE(fs::makeDirs(runDir));
        ASSERT_TRUE(fs::writeAtomic(runDir + "/request.json",
                                    "{\"job\": \"wizard\", \"manifest\": {\"jobs\": {\"wizard\": {\"offscreen\": " +
                                        std::string(offscreen ? "true" : "false") +
                                        "}}}, \"preflight_unix\": " + std::to_string(preflight) + "}"));
    }
    void lock(const std::string& text) {
        ASSERT_TRUE(fs::writeAtomic(home + "/.quelmar-capture/gui.lock", text));
    }
    // The tool exits with `code` only when it was given the grace seconds.
    void presence(int code) {
        writeScript(home + "/.local/bin/trennick-check",
                    "[ \"$TRENNICK_GRACE\" = 30 ] || exit 42\nexit " + std::to_string(code) + "\n");
    }
    void listing(const std::string& text) {
        const std::string script = home + "/netstat";
        ASSERT_TRUE(fs::writeAtomic(home + "/netstat.txt", text));
        writeScript(script, "[ \"$*\" = '-an -p tcp' ] || exit 64\ncat \"" + home + "/netstat.txt\"\n");
        platform::ToolTable::shared().map("/usr/sbin/netstat", script);
    }
};

// The command-line step's code and what it wrote to standard error.
std::pair<std::optional<int>, std::string> commandLine() {
    std::FILE* err = std::tmpfile();
    auto code = CaptureGate::refusal(err);
    std::rewind(err);
    std::string text;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, err)) text.append(buf, n);
    std::fclose(err);
    return {code, text};
}

} // namespace

TEST(CaptureGate, RefusesEachMissingConditionWithItsSentence) {
    struct Case {
        const char* name;
        std::function<void(Runner&)> change;
        std::string reason;
    } cases[] = {
        {"no runner variable", [](Runner&) { ::unsetenv("QUELMAR_CAPTURE_RUN"); },
         "not started by the Quelmar Capture Service (run: quelmar-capture <product> <job>)"},
        {"empty runner variable", [](Runner&) { ::setenv("QUELMAR_CAPTURE_RUN", "", 1); },
         "not started by the Quelmar Capture Service (run: quelmar-capture <product> <job>)"},
        {"wrong machine", [](Runner& r) { r.machine("Mac16,7", *CaptureGate::quarleyUUIDs.begin()); },
         "this Mac is not the Quarley; capture runs only there"},
        {"right model, other machine",
         [](Runner& r) { r.machine(*CaptureGate::quarleyModels.begin(), "00000000-0000-4000-8000-000000000000"); },
         "this Mac is not the Quarley; capture runs only there"},
        {"finished run", [](Runner& r) { ASSERT_TRUE(fs::writeAtomic(r.runDir + "/result.json", "{}")); },
         "QUELMAR_CAPTURE_RUN names no live Quelmar Capture Service run on this Mac"},
        {"dead runner", [](Runner& r) { r.lock(r.run + " 2147483646"); },
         "QUELMAR_CAPTURE_RUN names no live Quelmar Capture Service run on this Mac"},
        {"run id climbing out", [](Runner&) { ::setenv("QUELMAR_CAPTURE_RUN", "x/../../runs", 1); },
         "QUELMAR_CAPTURE_RUN names no live Quelmar Capture Service run on this Mac"},
        {"person present", [](Runner& r) { r.presence(1); }, "someone is at this Mac (trennick-check exit 1)"},
        {"no presence tool", [](Runner& r) { fs::removeFile(r.home + "/.local/bin/trennick-check"); },
         "trennick-check is not installed, so presence cannot be read"},
        {"screen sharing on", [](Runner& r) { r.listing(kListingWatched); }, CaptureGate::watchedWhy},
        {"listing without its header", [](Runner& r) { r.listing("tcp4 0 0 *.22 *.* LISTEN\n"); },
         CaptureGate::watchedWhy},
    };
    for (const auto& c : cases) {
        Runner r;
        c.change(r);
        auto [code, err] = commandLine();
        EXPECT_EQ(code, CaptureGate::refusalExit) << c.name;
        EXPECT_EQ(err, "capture refused: " + c.reason + "\n") << c.name;
    }
}

TEST(CaptureGate, AllowsALiveUnattendedRunAndAnOffscreenJob) {
    {
        Runner r;
        auto [code, err] = commandLine();
        EXPECT_FALSE(code);
        EXPECT_EQ(err, "");
    }
    // An off-screen job needs no presence test at all.
    Runner r;
    r.marker(true, 0);
    r.presence(1);
    EXPECT_TRUE(CaptureGate::check());
}

TEST(CaptureGate, SandboxedRunsReadTheMarkerAndTheIdleTimer) {
    Runner r;
    double idle = 30;
    std::optional<double> idleRead;
    CaptureGate::hooks().sandboxed = [] { return true; };
    CaptureGate::hooks().idleSeconds = [&] { return idleRead; };
    r.lock("nobody 1"); // a sandboxed process never reads the lock
    r.presence(1);      // nor runs the presence tool

    idleRead = idle;
    EXPECT_TRUE(CaptureGate::check());
    idleRead = 29.9;
    EXPECT_EQ(CaptureGate::check().error, "someone is at this Mac (input 29s ago, under 30s; sandboxed idle read)");
    idleRead.reset();
    EXPECT_EQ(CaptureGate::check().error, "the idle timer could not be read, so presence cannot be read");
    for (double absurd : {std::nan(""), 1e300, -1e300}) {
        idleRead = absurd;
        EXPECT_EQ(CaptureGate::check().error, "the idle timer could not be read, so presence cannot be read") << absurd;
    }
    idleRead = 600;
    r.marker(true, platform::Clock::wall() - 121); // off-screen does not skip the checks when sandboxed
    EXPECT_EQ(CaptureGate::check().error,
              "the runner's presence check is 121s old (limit 120s), so a manual hold cannot be ruled out");
    CaptureGate::hooks() = {};
}

TEST(CaptureGate, RunIdentifiersAndLocks) {
    Runner r;
    for (const char* bad : {".hidden", "a..b", "-x", "", "a/b", "run 1"}) {
        EXPECT_FALSE(CaptureGate::liveRun(bad)) << bad;
    }
    EXPECT_TRUE(CaptureGate::liveRun(r.run));

    auto alive = [](int) { return true; };
    struct Case {
        std::optional<std::string> text;
        bool holds;
    } cases[] = {
        {std::nullopt, false}, {"", false},           {"r1", false},       {"r1 1", false},    {"r1 0", false},
        {"r1 -5", false},      {"r1 pid", false},     {"r1 12x", false},   {"r2 77", false},   {"r1 77", true},
        {"r1\n77\n", true},    {"  r1   77 extra", true}, {"r1 99999999999", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaptureGate::runnerHolds("r1", c.text, alive), c.holds) << c.text.value_or("(none)");
    }
    EXPECT_FALSE(CaptureGate::runnerHolds("r1", "r1 77", [](int) { return false; }));

    EXPECT_TRUE(CaptureGate::pidAlive(::getpid()));
    EXPECT_FALSE(CaptureGate::pidAlive(2147483646));
    if (::getuid() != 0) {
        EXPECT_TRUE(CaptureGate::pidAlive(1)); // another user's process exists
    }
}

TEST(CaptureGate, MarkerReadings) {
    const std::string job = "{\"job\": \"j\", \"manifest\": {\"jobs\": {\"j\": {\"offscreen\": ";
    EXPECT_TRUE(CaptureGate::offscreenRun(job + "true}}}}"));
    EXPECT_FALSE(CaptureGate::offscreenRun(job + "1}}}}"));
    EXPECT_FALSE(CaptureGate::offscreenRun(job + "false}}}}"));
    EXPECT_FALSE(CaptureGate::offscreenRun("{\"job\": \"k\", \"manifest\": {\"jobs\": {\"j\": {\"offscreen\": true}}}}"));
    EXPECT_FALSE(CaptureGate::offscreenRun("not json"));
    EXPECT_FALSE(CaptureGate::offscreenRun(std::nullopt));

    const double now = 1'800'000'000;
    auto at = [&](double preflight) { return "{\"preflight_unix\": " + std::to_string(preflight) + "}"; };
    EXPECT_FALSE(CaptureGate::preflightRefusal(at(now + 3), now));
    EXPECT_FALSE(CaptureGate::preflightRefusal(at(now - 120), now));
    EXPECT_EQ(CaptureGate::preflightRefusal(at(now + 6), now),
              "the runner's presence check is -6s old (limit 120s), so a manual hold cannot be ruled out");
    const std::string none = "the run marker carries no runner presence check, so a manual hold cannot be ruled out";
    EXPECT_EQ(CaptureGate::preflightRefusal(std::nullopt, now), none);
    EXPECT_EQ(CaptureGate::preflightRefusal("{", now), none);
    EXPECT_EQ(CaptureGate::preflightRefusal("{\"preflight_unix\": \"1\"}", now), none);
    // A time no clock gives is refused as such, never printed through an overflow.
    const std::string unusable =
        "the runner's presence check carries no usable time, so a manual hold cannot be ruled out";
    for (const char* absurd : {"1e308", "-1e308", "1.7976931348623157e308", "9.3e18"})
        EXPECT_EQ(CaptureGate::preflightRefusal(std::string("{\"preflight_unix\": ") + absurd + "}", now), unusable)
            << absurd;
}

TEST(CaptureGate, ScreenSharingVerdict) {
    EXPECT_FALSE(CaptureGate::screenSharingVerdict(0, true, kListingQuiet));
    EXPECT_TRUE(CaptureGate::screenSharingVerdict(0, true, kListingWatched));
    EXPECT_TRUE(CaptureGate::screenSharingVerdict(1, true, kListingQuiet));
    EXPECT_TRUE(CaptureGate::screenSharingVerdict(0, false, kListingQuiet));
    EXPECT_TRUE(CaptureGate::screenSharingVerdict(0, true, "Proto Local Address Foreign Address\n"));
    // The remote end on port 5900 is somebody else's screen, not ours.
    EXPECT_FALSE(CaptureGate::screenSharingVerdict(
        0, true,
        "Active Internet connections\nProto Recv-Q Send-Q Local Address Foreign Address (state)\n"
        "tcp4 0 0 192.168.1.20.61022 192.168.1.31.5900 ESTABLISHED\n"));
    // A listing that cannot be had counts as watched.
    platform::ToolTable::shared().map("/usr/sbin/netstat", fs::home() + "/no-such-tool");
    EXPECT_TRUE(CaptureGate::screenSharingWatching());
}

// The simulated Mac's own netstat: watched only while a viewer is connected.
TEST(CaptureGate, TheSimulatedMacsListingShowsAScreenSharingViewer) {
    platform::ToolTable::shared().resetForTests();
    auto& server = platform::ws::WindowServer::shared();
    EXPECT_FALSE(CaptureGate::screenSharingWatching());
    ASSERT_EQ(server.setKnob("screenSharing", "on"), "");
    EXPECT_TRUE(CaptureGate::screenSharingWatching());
    ASSERT_EQ(server.setKnob("screenSharing", "off"), "");
    EXPECT_FALSE(CaptureGate::screenSharingWatching());
}

TEST(CaptureGate, LoginHomeFollowsTheUserDatabaseWhenRedirected) {
    EXPECT_EQ(CaptureGate::loginHome(std::nullopt), fs::home());
    EXPECT_EQ(CaptureGate::loginHome(std::string()), fs::home());
    const std::string redirected = CaptureGate::loginHome(std::string("/somewhere/else"));
    EXPECT_NE(redirected, fs::home()); // the test's HOME is a scratch folder, not the user's
    EXPECT_FALSE(redirected.empty());
}
