// The drag helper and its companion, the row flight, the window-shot lists
// and verdicts, and the demos' lines and timetable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Orvelline/wizard/ChecklistFlight.hpp"
#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/DragHelper.hpp"
#include "Orvelline/wizard/OrvellineWizardBrand.hpp"
#include "Orvelline/wizard/PermissionDemos.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/wizard/Windowshot.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::drag_helper_tests {

namespace W = QVPermissionWizard;
namespace H = QVPermissionDragHelper;

const std::string kMicrophonePane = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

class DragCompanionTest : public ::testing::Test {
protected:
    void SetUp() override { W::resetForTests(); }
    void TearDown() override {
        QVDragCompanion::shared().hide();
        W::resetForTests();
    }
    // System Settings at a pane, as the wizard opens it before the helper.
    void openSettings(const std::string& pane) { ASSERT_TRUE(platform::ui::feedback::openURL(pane)); }

    orvtest::VirtualTime time;
};

TEST_F(DragCompanionTest, ShowsDockedUnderSystemSettingsAndOnlyTheShownIdConfirmsOrHides) {
    openSettings(wizardtest::kAccessibilityPane);
    const auto accessibility = wizardtest::productShaped()[0];
    auto& companion = QVDragCompanion::shared();
    companion.show(wizardtest::product(), OrvellinePermissionWizard::brand(), accessibility,
                   QVDragCompanion::Mode::manualAdd);
    ASSERT_TRUE(companion.isShowing());
    EXPECT_EQ(companion.permissionID(), std::optional<std::string>("accessibility"));
    auto panel = H::panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(dynamic_cast<QVDragHelperPanel*>(panel.get()));
    const auto settings = H::appKitRect(*H::settingsWindowFrame());
    EXPECT_EQ(panel->frame().height(), H::panelHeight);
    EXPECT_LE(panel->frame().maxY(), settings.minY() + H::tuck + 0.5);
    EXPECT_GE(panel->frame().maxY(), settings.minY());

    // A pane the helper does not know: nothing changes.
    const auto microphone = wizardtest::permission("mic", "Microphone", "Hears you.", kMicrophonePane);
    companion.show(wizardtest::product(), OrvellinePermissionWizard::brand(), microphone,
                   QVDragCompanion::Mode::manualAdd);
    EXPECT_EQ(companion.permissionID(), std::optional<std::string>("accessibility"));
    EXPECT_EQ(H::panel(), panel);

    // Another id confirms and hides nothing.
    companion.confirm("screen");
    companion.hide("screen");
    EXPECT_TRUE(companion.isShowing());
    EXPECT_EQ(companion.permissionID(), std::optional<std::string>("accessibility"));

    // The shown id: the granted state, closed 1.6 s later; the last id stays.
    companion.confirm("accessibility");
    EXPECT_FALSE(companion.permissionID());
    platform::Clock::advance(H::grantedLinger - 0.1);
    EXPECT_TRUE(companion.isShowing());
    platform::Clock::advance(0.2);
    EXPECT_FALSE(companion.isShowing());
    EXPECT_EQ(companion.lastShownID(), std::optional<std::string>("accessibility"));
}

TEST_F(DragCompanionTest, FollowsTheWindowAndHidesWhenSystemSettingsGoesAway) {
    openSettings(wizardtest::kScreenPane);
    H::Request r;
    r.appName = "Orvelline";
    r.pane = H::Pane::screenRecording;
    H::present(r);
    ASSERT_TRUE(H::isShowing());
    auto& ws = platform::ws::WindowServer::shared();
    uint32_t number = 0;
    for (const auto& w : ws.windows())
        if (w.ownerName == "System Settings" && w.layer == 0) number = w.number;
    ASSERT_NE(number, 0u);
    ASSERT_TRUE(ws.setSystemWindowFrame(number, {100, 200, 500, 500}));
    platform::Clock::advance(H::probeInterval + 0.01);
    const auto settings = H::appKitRect(*H::settingsWindowFrame());
    EXPECT_EQ(H::panel()->frame().width(), 500);
    EXPECT_DOUBLE_EQ(H::panel()->frame().maxY(), settings.minY() + H::tuck);
    ASSERT_TRUE(ws.quitApp("com.apple.systempreferences"));
    platform::Clock::advance(H::probeInterval + 0.01);
    EXPECT_FALSE(H::isShowing());
}

TEST_F(DragCompanionTest, AProbeThatTurnsOnShowsTheGrantedStateThenCallsBack) {
    openSettings(wizardtest::kAccessibilityPane);
    bool on = false;
    int granted = 0;
    H::Request r;
    r.appName = "Orvelline";
    r.probe = [&on] { return on; };
    r.onGranted = [&granted] { ++granted; };
    H::present(r);
    platform::Clock::advance(1);
    EXPECT_EQ(granted, 0);
    on = true;
    platform::Clock::advance(H::probeInterval);
    EXPECT_TRUE(H::isShowing());
    platform::Clock::advance(H::grantedLinger + H::probeInterval);
    EXPECT_FALSE(H::isShowing());
    EXPECT_EQ(granted, 1);
}

// The wizard fades the helper out while its row's picture flies to the tile:
// the first the screen gets of the helper's window is already faded.
TEST_F(DragCompanionTest, TheArrivalComesBeforeTheHelperFirstShows) {
    auto& server = platform::ws::WindowServer::shared();
    platform::ws::WindowServer::ProcessInfo me;
    me.pid = platform::host::pid();
    me.bundleId = "com.zentrova.orvelline";
    me.name = "Orvelline";
    me.executablePath = platform::host::executablePath();
    ASSERT_TRUE(server.registerProcess(me));
    auto link = platform::ui::WindowServerWindows::install();
    openSettings(wizardtest::kAccessibilityPane);
    // The helper as the screen has it, once what the app changed is sent.
    const auto helperAlpha = [&]() -> std::optional<double> {
        link->flush();
        for (const auto& w : server.windows())
            if (w.title == "Orvelline drag helper") return w.alpha;
        return std::nullopt;
    };
    int arrivals = 0;
    std::optional<platform::Rect> tile;
    H::Request r;
    r.appName = "Orvelline";
    r.arrival = [&](const platform::Rect& at, const std::optional<platform::Image>&) {
        ++arrivals;
        tile = at;
        if (auto p = H::panel()) p->setAlphaValue(0);
    };
    H::present(r);
    EXPECT_EQ(helperAlpha(), std::optional<double>(0));
    platform::Clock::advance(H::probeInterval * 3);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(helperAlpha(), std::optional<double>(0));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(H::panel()->frame().contains(tile->origin));
    H::hide();
    platform::ui::WindowServerWindows::uninstall();
    (void)server.unregisterProcess(me.pid);
}

TEST_F(DragCompanionTest, TheWizardsEntryWaitsForABrand) {
    openSettings(wizardtest::kAccessibilityPane);
    W::showDragCompanion(wizardtest::productShaped()[0], QVDragCompanion::Mode::manualAdd);
    EXPECT_FALSE(QVDragCompanion::shared().isShowing());
    EXPECT_FALSE(QVDragCompanion::shared().permissionID());
}

TEST(DragHelperRules, DockingAndPlacement) {
    const platform::Rect visible{0, 0, 1440, 875};
    // Wider than the panel: 600 wide, centred under the window.
    const auto wide = H::dockFrame({100, 300, 800, 500}, visible);
    EXPECT_EQ(wide, (platform::Rect{200, 300 + H::tuck - H::panelHeight, 600, H::panelHeight}));
    // A window near the bottom: the panel stays on the visible frame.
    EXPECT_EQ(H::dockFrame({100, 50, 700, 500}, visible).minY(), 0);
    bool docked = false;
    EXPECT_EQ(W::dragPlacement(wide, {100, 300, 800, 500}, docked), "under");
    EXPECT_TRUE(docked);
    EXPECT_EQ(W::dragPlacement({200, 314, 600, 132}, {100, 300, 800, 500}, docked), "inside-bottom");
    EXPECT_FALSE(docked);
    EXPECT_EQ(W::dragPlacement({200, 600, 600, 132}, {100, 300, 800, 500}, docked), "off");

    // The wizard beside System Settings, or over it when neither side had
    // room: the panel keeps off the wizard's buttons (at most the footer's
    // 14-point inset at its foot) and stays docked to the window.
    struct Case {
        const char* name;
        platform::Rect settings, wizard;
    } cases[] = {
        {"wizard centred over the window", {300, 200, 715, 560}, {390, 120, 660, 640}},
        {"wizard overlapping the window's left", {500, 250, 715, 560}, {0, 150, 660, 640}},
        {"wizard overlapping the window's right", {100, 250, 715, 560}, {700, 150, 660, 640}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(H::dockFrame(c.settings, visible).intersects(c.wizard)) << c.name << ": no overlap to avoid";
        const auto placed = H::dockFrame(c.settings, visible, {c.wizard});
        EXPECT_TRUE(!placed.intersects(c.wizard) || placed.maxY() <= c.wizard.minY() + 14) << c.name;
        EXPECT_NE(W::dragPlacement(placed, c.settings, docked), "off") << c.name;
        EXPECT_TRUE(placed.minX() >= visible.minX() && placed.maxX() <= visible.maxX() && placed.minY() >= 0) << c.name;
    }
    EXPECT_EQ(H::dockFrame({100, 300, 800, 500}, visible, {{1000, 0, 100, 100}}), wide) << "nothing in the way";

    // Behind System Settings only what shows of the wizard counts: hidden
    // whole, it leaves the panel docked under the window.
    const platform::Rect settings{300, 200, 715, 560};
    EXPECT_TRUE(H::shownParts({350, 205, 600, 500}, settings).empty());
    EXPECT_EQ(H::shownParts({0, 0, 100, 100}, settings), (std::vector<platform::Rect>{{0, 0, 100, 100}}));
    EXPECT_EQ(H::shownParts({200, 100, 900, 700}, settings),
              (std::vector<platform::Rect>{{200, 100, 900, 100}, {200, 760, 900, 40}, {200, 200, 100, 560},
                                           {1015, 200, 85, 560}}));
    const platform::Rect hiddenWizard{350, 205, 600, 500};
    ASSERT_TRUE(H::dockFrame(settings, visible).intersects(hiddenWizard));
    EXPECT_EQ(H::dockFrame(settings, visible, H::shownParts(hiddenWizard, settings)), H::dockFrame(settings, visible));
    EXPECT_EQ(W::dragPlacement(H::dockFrame(settings, visible, H::shownParts(hiddenWizard, settings)), settings, docked),
              "under");
    // The live list: the largest layer-0 System Settings window over 300 by 300.
    const std::vector<H::WindowDescription> list{{"com.apple.systempreferences", 0, {0, 0, 800, 290}},
                                                 {"com.apple.systempreferences", 3, {0, 0, 900, 900}},
                                                 {"com.apple.finder", 0, {0, 0, 1000, 1000}},
                                                 {"com.apple.systempreferences", 0, {10, 20, 400, 400}}};
    EXPECT_EQ(H::settingsWindowFrame(list), (platform::Rect{10, 20, 400, 400}));
    EXPECT_FALSE(H::settingsWindowFrame(std::vector<H::WindowDescription>{}));
}

TEST(ChecklistFlightRules, TheSpringSettlesWithoutRunningFarPast) {
    EXPECT_EQ(QVChecklistFlight::springProgress(0), 0);
    double peak = 0;
    for (double t = 0; t < QVChecklistFlight::duration; t += 0.01) peak = std::max(peak, QVChecklistFlight::springProgress(t));
    EXPECT_LT(peak, 1.01);
    EXPECT_NEAR(QVChecklistFlight::springProgress(QVChecklistFlight::duration), 1, 0.01);
}

TEST(WindowshotLists, ChecklistShotsForOneAndTwoPermissions) {
    const auto perms = wizardtest::productShaped();
    const auto names = [](const std::vector<W::WindowShot>& shots) {
        std::vector<std::string> out;
        for (const auto& s : shots) out.push_back(s.name);
        return out;
    };
    const std::vector<QVPermission> one{perms[0]};
    const std::vector<QVChecklistStep> steps{
        {"s", "Step", "Does a thing.", "gear", "Start", "FINISH IN SYSTEM SETTINGS", true, [] { return false; }, [] {}}};
    EXPECT_EQ(names(W::windowShots(QVWizardStyle::checklist, wizardtest::product(), one, {})),
              (std::vector<std::string>{"checklist-first", "checklist-in-settings", "checklist-done"}));
    EXPECT_EQ(names(W::windowShots(QVWizardStyle::checklist, wizardtest::product(), one, steps)),
              (std::vector<std::string>{"checklist-first", "checklist-in-settings", "checklist-done",
                                        "checklist-step-out"}));
    const auto two = W::windowShots(QVWizardStyle::checklist, wizardtest::product(), {perms[0], perms[1]}, steps);
    EXPECT_EQ(names(two), (std::vector<std::string>{"checklist-first", "checklist-in-settings", "checklist-next",
                                                    "checklist-step-out", "checklist-done"}));
    EXPECT_EQ(two[1].inSettings, std::optional<std::string>("screen"));
    EXPECT_EQ(two[1].granted, (std::set<std::string>{"accessibility"}));
    // A Login Items row gets a page of its own.
    const auto login = wizardtest::permission("login", "Open at Login", "Starts with your Mac.",
                                              "x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    const auto withLogin = W::windowShots(QVWizardStyle::checklist, wizardtest::product(), {perms[0], login}, {});
    EXPECT_EQ(withLogin.back().name, "checklist-own-login");
    EXPECT_EQ(withLogin.back().step, 1);
    EXPECT_TRUE(withLogin.back().asked);
}

TEST(WindowshotLists, StepperShotsCountThreePerPermission) {
    const auto perms = wizardtest::productShaped();
    const auto shots = W::windowShots(QVWizardStyle::stepper, wizardtest::product(), {perms[0], perms[1]}, {});
    EXPECT_EQ(shots.size() * 2 + 6, 22u);
    EXPECT_EQ(shots.front().name, "summary");
    EXPECT_EQ(shots[2].name, "accessibility-waiting");
    EXPECT_TRUE(shots[2].asked);
    EXPECT_EQ(shots.back().name, "done");
    EXPECT_EQ(shots.back().step, 2);
}

TEST(WindowshotVerdicts, FitsOverflowsClippedAndCut) {
    struct Case {
        double page;
        std::optional<double> excess;
        bool checklist;
        std::set<std::string> cut;
        std::string text;
        bool folds;
    };
    const std::vector<Case> cases{
        {700, 10.4, false, {}, "OVERFLOWS by 10pt", true},
        {700, 0.5, false, {}, "fits", false},
        {700, std::nullopt, false, {}, "fit NOT MEASURED (no scroll view on this screen)", false},
        {700, std::nullopt, true, {}, "fits (plain stack chosen)", false},
        {500, std::nullopt, false, {}, "CLIPPED by 60pt (window below the 560pt minimum)", true},
        {559.6, std::nullopt, false, {}, "fit NOT MEASURED (no scroll view on this screen)", false},
        {700, 20, true, {"screen", "accessibility"}, "ROW TEXT CUT OFF (accessibility, screen)", true},
    };
    for (const auto& c : cases) {
        const auto v = W::fitVerdict(c.page, c.excess, c.checklist, c.cut);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.folds, c.folds) << c.text;
    }
}

TEST(PermissionDemoLines, EveryLineIsJsonWithItsKeysInOrder) {
    const std::string odd = "we\"ird\\pane";
    const auto keys = [](const std::string& line) {
        std::vector<std::string> out;
        const auto parsed = nlohmann::ordered_json::parse(line);
        for (auto it = parsed.begin(); it != parsed.end(); ++it) out.push_back(it.key());
        return out;
    };
    EXPECT_EQ(keys(W::dragRefusalLine(31)), (std::vector<std::string>{"refused", "idle_s"}));
    EXPECT_EQ(nlohmann::json::parse(W::dragPaneErrorLine(odd))["error"],
              "unknown pane " + odd + "; use accessibility, screenRecording, inputMonitoring or fullDiskAccess");
    const auto start = W::dragStartLine("accessibility", "Accessibility", "15.1", "/Apps/A\"b\\c.app", true);
    EXPECT_EQ(keys(start), (std::vector<std::string>{"pane", "title", "os", "bundle", "granted_at_start"}));
    EXPECT_EQ(nlohmann::json::parse(start)["bundle"], "/Apps/A\"b\\c.app");
    W::DragTick tick;
    tick.t = 3;
    tick.panel = platform::Rect{10.7, 20.2, 600, 132};
    tick.front = odd;
    const auto tickLine = W::dragTickLine(tick);
    EXPECT_EQ(keys(tickLine), (std::vector<std::string>{"t", "panel", "settings", "docked_under", "placement", "front",
                                                        "auth_dialog", "granted"}));
    EXPECT_EQ(tickLine.substr(0, 28), "{\"t\":3,\"panel\":[10,20,600,13");
    EXPECT_TRUE(nlohmann::json::parse(tickLine)["settings"].is_null());
    EXPECT_EQ(keys(W::dragEndLine(false, true, 5, 0, "placement FAIL")),
              (std::vector<std::string>{"done", "auth_dialog_seen", "granted", "panel_ticks", "off_ticks", "verdict"}));
    const auto checklist = W::checklistStartLine({"accessibility", odd}, "VirtualMac2,1");
    EXPECT_EQ(keys(checklist), (std::vector<std::string>{"demo", "ids", "hw_model"}));
    EXPECT_EQ(nlohmann::json::parse(checklist)["ids"][1], odd);
}

TEST(PermissionDemoLines, TheChecklistTimetable) {
    std::vector<std::string> done;
    const auto plan = QVChecklistDemo::timetable(
        {"accessibility", "screen"}, [&](const std::string& id) { done.push_back("act " + id); },
        [&](const std::vector<std::string>& ids) { done.push_back("grant " + std::to_string(ids.size())); },
        [&] { done.push_back("end"); });
    std::vector<double> at;
    for (const auto& s : plan) {
        at.push_back(s.at);
        s.run();
    }
    EXPECT_EQ(at, (std::vector<double>{2, 6, 9, 13, 17}));
    EXPECT_EQ(done, (std::vector<std::string>{"act accessibility", "grant 1", "act screen", "grant 2", "end"}));
    EXPECT_EQ(QVChecklistDemo::timetable({}, {}, {}, [] {}).front().at, 3);
}

} // namespace orv::drag_helper_tests
