// The stale-grant self test: the pure rules around launching, stale grants
// and quiet restarts, each fed fixed inputs. Controls must fire; decoys
// are the near cases where they must not.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <unistd.h>

#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/permissions/FreshCopy.hpp"
#include "Orvelline/permissions/LossNotice.hpp"
#include "Orvelline/wizard/PermissionScreen.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/RestartSurvival.hpp"
#include "Orvelline/permissions/StaleRecheck.hpp"
#include "Orvelline/permissions/StaleRestarts.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::QVPermissionWizard {

namespace {

using Ids = std::vector<std::string>;
using Set = std::set<std::string>;
namespace Pane = QVPermissionProbes::Pane;
namespace Survival = RestartSurvival;

// A private folder of its own (the ledger writer refuses a folder others
// may change), named after this process.
std::optional<std::string> scratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string pattern = dir + "/qv-stale-selftest-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return pattern;
}

} // namespace

bool staleSelftest() {
    std::vector<std::string> failed;
    const auto check = [&](const std::string& name, bool passed) {
        if (!passed) failed.push_back(name);
    };
    const std::string a = "a", b = "b", c = "c", ax = "accessibility", im = "input-monitoring";

    // Launch check: only an app the system started opens the wizard.
    const std::map<std::string, std::string> none, any{{"QV_WIZARD_ANY_LAUNCH", "1"}};
    check("an app started by LaunchServices opens the wizard (control)", launchedAsApp("/Applications/X.app", 1, none));
    check("a raw build product never opens it: macOS answers for its parent (decoy)",
          !launchedAsApp("/Users/a/project/build/orvelline", 1, none));
    check("an app binary run from a shell never opens it (decoy)", !launchedAsApp("/Applications/X.app", 4242, none));
    check("QV_WIZARD_ANY_LAUNCH=1 opens it from a shell on purpose (control)",
          launchedAsApp("/Applications/X.app", 4242, any));

    // Stale verdict.
    check("fresh process holds every outstanding permission -> restart (control)",
          staleVerdict({a, b}, Readings{{a, true}, {b, true}}, 0, 2) == StaleVerdict::restart);
    check("fresh process ALSO reads it off -> ask (decoy)",
          staleVerdict({a}, Readings{{a, false}}, 0, 2) == StaleVerdict::present);
    check("one outstanding permission the fresh process lacks -> ask for the set (decoy)",
          staleVerdict({a, b}, Readings{{a, true}, {b, false}}, 0, 2) == StaleVerdict::present);

    // Restart gate.
    check("restart allowed when every outstanding permission allows it (control)", restartEligible({a, b}, {}, {}));
    check("a permission with restartsOnStaleGrant false blocks the restart for the set (decoy)",
          !restartEligible({a, b}, {b}, {}));
    check("a permission whose restart did not hold on this Mac blocks it (decoy)", !restartEligible({a}, {}, {a}));

    // Survival and back-off.
    const double t = 1'000'000;
    check("a held grant comes off the did-not-hold list; one still off stays on it",
          Survival::remaining({a, b}, {a}) == Set{b});
    check("a restart whose id still reads off afterward did not hold; one that came back did",
          Survival::outcome({a, b}, {b, c}) == Set{b} && Survival::outcome({a}, {}).empty());
    const auto once = Survival::afterFailure({}, {a}, false, t);
    check("a restart that did not hold pauses that id (control)", Survival::blocked(once, t + 60) == Set{a});
    check("the pause expires after 2 minutes (decoy for the permanent lockout)", Survival::blocked(once, t + 121).empty());
    const auto twice = Survival::afterFailure(once, {a}, false, t + 200);
    check("a second failure in a row waits 5 minutes",
          Survival::blocked(twice, t + 499) == Set{a} && Survival::blocked(twice, t + 501).empty());
    check("back-off 2, 5, 15, 30, then 60 minutes and no further: one try an hour, never a loop",
          Survival::delay(1) == 120 && Survival::delay(2) == 300 && Survival::delay(3) == 900 &&
              Survival::delay(4) == 1800 && Survival::delay(5) == 3600 && Survival::delay(50) == 3600);
    check("a restart made while the login settled that came back off pauses nothing",
          Survival::afterFailure({}, {ax, im}, true, t).empty());
    const auto both = Survival::afterFailure({}, {a, b}, false, t);
    check("an id that reads held leaves the record; the other stays",
          Survival::blocked(Survival::forgiven(both, {a}), t + 60) == Set{b});
    check("a replayed login with a fresh hold and no timed failure restarts and is never paused",
          restartEligible({ax}, {}, Survival::blocked({}, t)) && Survival::blocked({}, t).empty());

    // Pause clock.
    const std::string clock = StaleRestarts::pauseClock(platform::Clock::wall());
    check("the pause line's time reads like 8:25pm (" + clock + ")",
          std::regex_match(clock, std::regex("^[0-9]{1,2}(:[0-9]{2})?(am|pm)$")));

    // Restart ledgers, on a scratch file that is removed afterwards.
    const auto folder = scratchFolder();
    const std::string ledger = folder.value_or("/nonexistent") + "/stale-grant-restarts.json";
    StaleRestarts::fileURLOverride = ledger;
    StaleRestarts::record(t, true);
    const auto early = StaleRestarts::recentEarly(t + 60).size(), usual = StaleRestarts::recent(t + 60).size();
    check("a restart while the login settles is counted apart from the usual two (early " + std::to_string(early) +
              ", usual " + std::to_string(usual) + ")",
          early == 1 && usual == 0);
    const double now = platform::Clock::wall();
    StaleRestarts::record(now, false);
    StaleRestarts::record(now + 5, false);
    const auto in = StaleRestarts::recent(now + 60).size(), after = StaleRestarts::recent(now + 700).size();
    check("restart count survives the restart and ages out after ten minutes (in " + std::to_string(in) + ", after " +
              std::to_string(after) + ")",
          in == 2 && after == 0);
    const std::string earlyLedger = StaleRestarts::earlyFileURL();
    StaleRestarts::fileURLOverride.reset();
    (void)std::remove(ledger.c_str());
    (void)std::remove(earlyLedger.c_str());
    if (folder) (void)::rmdir(folder->c_str());

    // Successor script.
    const std::string script = successorScript(4242, "/Applications/It's.app", true);
    check("background successor waits for the old pid and opens with -g, quoted",
          script.find("kill -0 4242") != std::string::npos &&
              script.find("/usr/bin/open -g '/Applications/It'\\''s.app'") != std::string::npos);
    check("foreground successor (Quit and Reopen, a click) has no -g (decoy)",
          successorScript(4242, "/Applications/It's.app", false).find("open -g") == std::string::npos);

    // Record collision.
    check("another writer's permissions.json reads as a collision (Quibbon's shape)",
          QVPermissionState::isForeignRecord(R"({"accessibilityCheckbox":true,"canMoveOtherWindows":false})"));
    check("the wizard's own record is no collision (decoy)",
          !QVPermissionState::isForeignRecord(R"({"product":"X","permissions":[{"id":"a"}]})"));
    check("unreadable bytes are no collision, never a false alarm (decoy)", !QVPermissionState::isForeignRecord("not json"));

    // Recheck.
    check("recheck: asked 10 s ago -> wait (decoy)", !StaleRecheck::due(false, t - 10, t));
    check("recheck: asked 31 s ago -> ask again", StaleRecheck::due(false, t - 31, t));

    // Loss notice.
    QVLossNotice::selftest(check);

    // Checklist: which rows get a screen of their own.
    check("checklist: a Login Items & Extensions switch opens its own screen (control)",
          checklistNeedsOwnScreen(Pane::loginItems, false));
    check("checklist: Microphone keeps the outline, its system prompt is the guidance (decoy)",
          !checklistNeedsOwnScreen(Pane::microphone, false));
    check("checklist: Accessibility keeps the outline and its drag strip (decoy)",
          !checklistNeedsOwnScreen(Pane::accessibility, false) &&
              QVDragCompanion::dragCapablePanes().count(Pane::accessibility));

    // Update settle.
    check("held permissions reading false after an update settle instead of presenting (control)",
          shouldSettleBeforePresenting({a, b}, {a, b}));
    check("a permission the app never held asks now (decoy)", !shouldSettleBeforePresenting({c}, {a}));
    check("one never-held permission sends the whole set to ask-now (decoy)", !shouldSettleBeforePresenting({a, c}, {a}));
    check("nothing outstanding never settles (decoy)", !shouldSettleBeforePresenting({}, {a}));

    // Shared ask and tool run.
    const std::string noRow = "x-qv-selftest:no-row";
    bool prompted = false;
    askOnlyWhenMissing(noRow, [] { return true; }, [&] { prompted = true; }, false);
    check("shared ask: switch reads on -> no dialog (control)", !prompted);
    askOnlyWhenMissing(noRow, [] { return false; }, [&] { prompted = true; }, false);
    check("shared ask: off and nothing can answer -> the real prompt (decoy for a dead path)", prompted);
    prompted = false;
    askOnlyWhenMissing(noRow, [] { return false; }, [&] { prompted = true; }, true);
    check("tool run: off and nothing can answer -> still no dialog", !prompted);
    check("this self-test is itself a tool run (it carries a -- flag), so its default is guarded", isToolRun());
    check("tool run: a -- flag or a build folder is a tool run; an installed or first-run copy opened bare is not",
          isToolRun({"/Applications/X.app/Contents/MacOS/X", "--selftest"}, "/Applications/X.app") &&
              isToolRun({"/Users/a/p/build/X.app/Contents/MacOS/X"}, "/Users/a/p/build/X.app") &&
              !isToolRun({"/Applications/X.app/Contents/MacOS/X"}, "/Applications/X.app") &&
              !isToolRun({"/Users/a/Downloads/X.app/Contents/MacOS/X"}, "/Users/a/Downloads/X.app"));

    // Pane relaunch.
    check("pane relaunch: System Settings open on Microphone is relaunched before the Accessibility link (control)",
          QVSystemSettingsRefresh::shouldRelaunchForPane(true, Pane::microphone, Pane::accessibility));
    check("pane relaunch: System Settings the wizard did not open sits on an unknown pane and is relaunched",
          QVSystemSettingsRefresh::shouldRelaunchForPane(true, std::nullopt, Pane::accessibility));
    check("pane control: pressing again for the pane already showing leaves System Settings alone",
          !QVSystemSettingsRefresh::shouldRelaunchForPane(true, Pane::accessibility, Pane::accessibility));
    check("pane control: not running, nothing to quit",
          !QVSystemSettingsRefresh::shouldRelaunchForPane(false, Pane::microphone, Pane::accessibility));

    // The accessibility ask and the stale-row hint: fixed expectations,
    // reported under one name each.
    const bool askHolds = askDecision(true, true, true) == AccessibilityAsk::nothing &&
                          askDecision(false, std::nullopt, false) == AccessibilityAsk::prompt &&
                          askDecision(false, std::nullopt, true) == AccessibilityAsk::askFresh &&
                          askDecision(false, true, true) == AccessibilityAsk::restart &&
                          askDecision(false, false, true) == AccessibilityAsk::prompt;
    check("accessibility ask", askHolds);
    const bool hintHolds = PermissionScreen::staleRowHintDue(true, false, false, false, 45) &&
                           !PermissionScreen::staleRowHintDue(true, false, false, false, 44) &&
                           !PermissionScreen::staleRowHintDue(true, true, false, false, 60) &&
                           !PermissionScreen::staleRowHintDue(true, false, true, false, 60) &&
                           !PermissionScreen::staleRowHintDue(true, false, false, true, 60);
    check("stale-row hint", hintHolds);

    std::string line;
    if (failed.empty()) {
        line = "stale-grant selftest OK (1 control, 4 decoys, restart window, restart gate 1 control + 2 decoys, "
               "survival, successor script, record collision, recheck 1 control + 3 decoys, accessibility ask 5, "
               "shared ask 2, tool run 3, pane relaunch 4, stale-row hint 5)";
    } else {
        line = "stale-grant selftest FAILED: ";
        for (size_t i = 0; i < failed.size(); ++i) line += (i ? "; " : "") + failed[i];
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return failed.empty();
}

} // namespace orv::QVPermissionWizard
