#include "Orvelline/app/Entry.hpp"
#include "Orvelline/updater/QVUpdate.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

#include "Orvelline/app/FlagTable.hpp"
#include "Orvelline/app/SelftestFocusGuard.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/app/TerminationSignals.hpp"
#include "Orvelline/app/Wiring.hpp"
#include "Orvelline/clock/LaunchPriority.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/GlobalQueues.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/systemtime/SystemTime.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {
namespace {

constexpr const char* kPositionsByNameFlag = "--positions-by-name";

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

void fixProcessValues(bool makeSupportFolder) {
    platform::host::setFallbackBundleIdentifier(ORVELLINE_BUNDLE());
    std::vector<std::string> own = LegacyIdentity::formerBundleIds();
    own.push_back(ORVELLINE_BUNDLE());
    platform::Preferences::setNeverWritten(own);
    (void)platform::Preferences::setOnlyRead(LegacyIdentity::formerBundleIds());
    APP_NAME = "Orvelline";
    APP_VERSION = platform::host::infoString("CFBundleShortVersionString").value_or("dev");
    LEGACY_CARRY = LegacyIdentity::runAtLaunchIfNeeded();
    SUPPORT_DIR = LegacyIdentity::supportDir();
    // Ours, private, not a link; a refusal is logged and the writers refuse too.
    // A command-line run leaves a folder not made yet as it is: what it
    // writes there makes the folder itself.
    if (std::string why; makeSupportFolder && !platform::fs::makePrivateDir(SUPPORT_DIR, &why))
        platform::host::systemLog("Orvelline: the support folder is not used: " + why);
    // A step that only checks the folder (a self test's probe file) makes it
    // on its way: one this run made and left empty goes again at exit.
    if (!makeSupportFolder && !platform::fs::exists(SUPPORT_DIR)) {
        static std::string madeByThisRun;
        madeByThisRun = SUPPORT_DIR;
        std::atexit([] { (void)::rmdir(madeByThisRun.c_str()); }); // refused unless empty
    }
    presenceOnGold = platform::Color::dynamic(platform::Color::whiteColor(),
                                              platform::Color::srgb(0.082, 0.078, 0.059));
}

namespace {

std::unique_ptr<ScratchSuite>& scratchCurtain() {
    static auto* suite = new std::unique_ptr<ScratchSuite>();
    return *suite;
}

// Pending log lines and counts reach the disk before a command-line run ends,
// and work still running on the global queues ends first (briefly bounded):
// the process's statics are destroyed as main returns, under any job still
// using them.
int finish(int code) {
    (void)platform::waitGlobalQueuesIdle(1.0);
    Stats::flushNow();
    EventLog::q().sync([] {});
    std::fflush(stdout);
    return code;
}

// A command-line run keeps the curtain's collapsed flag in its own suite,
// seeded from the live value (unset or not a Bool counts as collapsed).
void useScratchCurtain() {
    // Private to this run and removed as it ends (a signal: see
    // armCommandLineTermination).
    static const bool removedAtExit = [] {
        std::atexit(endScratchCurtain);
        return true;
    }();
    (void)removedAtExit;
    scratchCurtain() = std::make_unique<ScratchSuite>("orvelline.cli.collapsed");
    platform::Defaults* scratch = scratchCurtain()->defaults();
    if (!scratch) return;
    const bool collapsed = platform::Defaults::standard().getBool(Curtain::collapsedKey).value_or(true);
    scratch->set(Curtain::collapsedKey, platform::Value(collapsed));
    Curtain::setStore(*scratch);
}

// A command-line run's events go to a log of its own, removed as it ends:
// the person's events.log (and a support folder not made yet) stay as they were.
void divertEventLog() {
    const auto folder = platform::fs::makeScratchDir("orvelline-cli-events-");
    if (!folder) return;
    ScratchSuite::removeFolderAtExit(*folder);
    EventLog::divert(*folder);
}

// A termination by the system (SIGTERM, SIGINT, SIGHUP) goes through the same
// will-terminate work as a quit, on the main thread. Held pending until now
// (see main), so one that came during start-up is handled here too. Whatever
// loop the main thread is in (an open menu, a modal dialog, a drag) ends
// first, so the work runs at once.
void armTerminationSignals(Shell& shell) {
    TerminationSignals::handleWith([&shell](int) {
        platform::MainLoop::requestExit();
        platform::MainLoop::post([&shell] {
            // The system's termination cannot be refused.
            if (!platform::ui::Application::shared().terminate()) {
                shell.applicationWillTerminate();
                platform::MainLoop::stop();
            }
        });
    });
}

// A command-line run ended by a signal removes its scratch stores first.
void armCommandLineTermination() {
    TerminationSignals::handleWith([](int sig) { ScratchSuite::removeAllAndExit(128 + sig); });
    // A reader that stops early (`| head -1`) must not end the run before its
    // scratch stores are removed: writes to the closed pipe just fail.
    std::signal(SIGPIPE, SIG_IGN);
}

int runSteps(const std::vector<StartStep>& steps) {
    for (const auto& step : steps) step.run();
    EventLog::q().sync([] {});
    return 0;
}

} // namespace

std::vector<StartStep> menuBarStartSteps() {
    // Lives for the process; delayed work holds it weakly.
    static std::shared_ptr<Shell>* held = nullptr;
    return {
        // Before the application object exists: a background parent's flag
        // would throttle every timer of the app, the clock's first.
        {LaunchPriority::startStep, [] { LaunchPriority::clearForTheRunningApp(true); }},
        {"hear system time events", [] { platform::systemtime::startListening(); }},
        // Only the running application reads the keychain, signs in or
        // writes live files; a command-line run never gets here.
        {"open the account gates", [] { AccountGate::openForTheRunningApp(); }},
        // Another process's change to the window server's state is read off
        // the main thread: the main thread answers from the state last read.
        {"read window server changes off the main thread",
         [] { platform::ws::WindowServer::shared().readChangesOffMain(); }},
        {"make the application",
         [] {
             held = new std::shared_ptr<Shell>(Shell::make());
             Shell* shell = held->get();
             auto& app = platform::ui::Application::shared();
             app.addWillTerminateHook([shell] { shell->applicationWillTerminate(); });
             shell->applicationWillFinishLaunching();
             platform::MainLoop::post([shell] { shell->applicationDidFinishLaunching(); });
             armTerminationSignals(*shell); // after the launch work is queued, so it runs first
         }},
        {runLoopStep, [] { platform::MainLoop::run(); }},
    };
}

namespace {

int runApplication() { return runSteps(menuBarStartSteps()); }

} // namespace

void endScratchCurtain() {
    Curtain::setStore(platform::Defaults::standard());
    scratchCurtain().reset();
}

bool isCommandLineRun(const std::vector<std::string>& args) {
    if (args.size() < 2) return false;
    static const char* const suffixes[] = {"selftest", "-shot", "-render", "-dump", "windowshot"};
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        for (const char* s : suffixes)
            if (endsWith(a, s)) return true;
        if (startsWith(a, "--selftest") || startsWith(a, "--settings-sync-probe")) return true;
    }
    return false;
}

bool keepsOutOfPersonsLog(const std::vector<std::string>& args) {
    if (isCommandLineRun(args)) return true;
    for (size_t i = 1; i < args.size(); ++i)
        if (startsWith(args[i], "--") && (endsWith(args[i], "-report") || endsWith(args[i], "-probe"))) return true;
    return false;
}

std::vector<std::string> unhandledFlags(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    std::copy_if(args.begin(), args.end(), std::back_inserter(out),
                 [](const std::string& a) { return startsWith(a, "--") || a == "-h"; });
    return out;
}

int runMain(const std::vector<std::string>& args) {
    // The login gate's test judges this copy before anything names the product.
    if (std::find(args.begin(), args.end(), "--selftest-login-gate") != args.end())
        return LoginItemGate::selftestCLI(args);
    // The swap shim's one step: before anything of the app starts.
    if (args.size() >= 2 && args[1] == "--exchange-bundles")
        return QVUpdate::exchangeBundlesCommand(std::vector<std::string>(args.begin() + 2, args.end()));
    // Before anything is set up: the list makes no folder and starts nothing.
    if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::fputs(flagHelp().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    // Taken before any child could inherit them.
    (void)platform::ui::Application::launchEvent();
    (void)platform::ui::Application::launchedToFront();
    platform::MainLoop::adoptCurrentThread();
    // From here this thread serves clicks: the stores they reach write behind.
    StoredFile::setAppMainThreadWritesBehind(true);
    platform::systemtime::adoptMachineTimeZone();
    // Any flag makes a command-line run, which leaves a support folder not
    // made yet as it is.
    fixProcessValues(std::none_of(args.begin() + (args.empty() ? 0 : 1), args.end(),
                                  [](const std::string& a) { return startsWith(a, "--"); }));
    wireServices();

    // The rule parser probe ends before a command-line run is set up.
    if (auto code = dispatchFlags(args, earlyFlagTable())) return finish(*code);

    const std::vector<std::string> tail(args.begin() + (args.empty() ? 0 : 1), args.end());
    const bool anyFlag = std::any_of(tail.begin(), tail.end(), [](const auto& a) { return startsWith(a, "--"); });
    const bool byName = std::find(tail.begin(), tail.end(), kPositionsByNameFlag) != tail.end();
    // A command-line run never shows in the Dock nor becomes active; the
    // by-name reader the app starts as its child is left as it is.
    if (anyFlag && !byName) {
        platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Prohibited);
        const auto has = [&](const char* flag) { return std::find(tail.begin(), tail.end(), flag) != tail.end(); };
        if (has("--selftest-focus-guard")) return finish(SelftestFocusGuard::selftest());
        SelftestFocusGuard::armIfRequested(args);
        if (has("--selftest-focus-guard-decoy")) SelftestFocusGuard::decoy();
    }

    if (anyFlag) armCommandLineTermination();
    if (isCommandLineRun(args)) useScratchCurtain();
    // A report or probe reads the person's state (a move probe acts on it, as
    // asked), but its lines are not the running app's.
    if (keepsOutOfPersonsLog(args)) divertEventLog();

    if (auto code = dispatchFlags(args, flagTable())) return finish(*code);

    if (auto missing = missingValue(args)) {
        std::printf("%s\n", missing->c_str());
        return finish(2);
    }
    auto unknown = unhandledFlags(tail);
    if (!unknown.empty()) {
        std::printf("Orvelline: '%s' is not a flag this app knows, so nothing was launched.\n", unknown.front().c_str());
        std::printf("Useful ones: --remote census | render-layout <png> | render-row <png> [row2] | "
                    "restore-layout | collapse | expand, --selftest, --arrangement-report, --glyph-report "
                    "(--help lists every flag).\n");
        return finish(2);
    }
    // The running app keeps its windows' frames in its preferences, so the
    // Settings window opens again where the person left it, after a relaunch too.
    platform::ui::Window::setFrameStore(
        {[](const std::string& key) { return platform::Defaults::standard().getString(key); },
         [](const std::string& key, const std::string& value) {
             auto& defaults = platform::Defaults::standard();
             if (defaults.getString(key) != value) defaults.setSoon(key, platform::Value(value));
         }});
    return runApplication();
}

} // namespace orv
