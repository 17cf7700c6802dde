// The Menu Bar Items pane on injected probe answers: the pane without the
// Accessibility grant, the cards that explain the bar's states, the Style
// card with a spacing outside the rungs, the look and spacing pickers (their
// reports, the refusal of an unknown title, the own items' seats kept), the
// Arrangements status lines, the tidy's re-collapse and the two grant
// watches on virtual time, the setups popover and its copy, and the macOS 27
// home-folder card against a real concealer.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/BarFit.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using orv::PaneEnvironment;
using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
using MKPopUp = orv::MenuKitBridge::MKPopUp;
using Tri = std::optional<bool>;
namespace ui = platform::ui;

namespace {

class IconsPane : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        planDir_ = std::filesystem::temp_directory_path() / ("icons-pane-plan-" + std::to_string(::getpid()));
        std::filesystem::create_directories(planDir_);
        orv::IconPlan::pathOverride = (planDir_ / "icon-plan.json").string();
        PaneEnvironment::beginFreeze();
        quiet(true);
    }
    void TearDown() override {
        controller().resetForTests();
        controller().dividerNote.clear(), controller().arrangementNote.clear();
        orv::IconPlan::pathOverride.reset();
        std::filesystem::remove_all(planDir_);
        auto& d = platform::Defaults::standard();
        for (const char* key : {"separatorStyle", "separatorColor", "curtainStyle", "hideCollapsed"}) d.remove(key);
        // What the grant tests stand for, put back even when one stopped early.
        platform::privacy::setIdentityForTests(std::nullopt);
        platform::privacy::setStartTimeForTests(std::nullopt);
        platform::privacy::forgetCache();
        orv::Permissions::resetForTests();
        orv::GlyphCapture::resetForTests();
        SettingsKitTest::TearDown();
    }
    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }

    // Every probe the pane asks answered by a bar with nothing to say.
    static void quiet(bool granted) {
        orv::Permissions::State state;
        state.capability = granted;
        PaneEnvironment::inject("permissions", state);
        PaneEnvironment::inject("bucketSnapshot", orv::BucketModel::Snapshot{});
        PaneEnvironment::inject("barFit", orv::BarFit::Report{});
        PaneEnvironment::inject("parkedNote", std::string());
        PaneEnvironment::inject("roomNote", std::string());
        PaneEnvironment::inject("plannedHiddenNames", std::vector<std::string>{});
        for (const char* name : {"clusterPlaced", "dividerHidesNothing", "logoReachable", "ownItemsTidy"})
            PaneEnvironment::inject(name, Tri());
        PaneEnvironment::inject("arrangeOn", false);
        PaneEnvironment::inject("arrangeCounts", std::pair<int, int>(12, 5));
        PaneEnvironment::inject("arrangeSaved", std::optional<orv::Arrangement>());
        PaneEnvironment::inject("arrangeDrift", 0);
        PaneEnvironment::inject("arrangeUnpinnable", std::vector<std::string>{});
        PaneEnvironment::inject("activeID", std::string());
        PaneEnvironment::inject("profiles", std::vector<orv::DisplayProfiles::Summary>{});
    }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().container)) out.push_back(t->accessibilityValue());
        return out;
    }
    static bool shows(const std::string& text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Section labels are drawn in capitals.
    static bool showsSection(const std::string& title) {
        std::string upper = title;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return shows(upper);
    }
    static bool showsPart(const std::string& part) {
        for (const auto& t : texts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    static ui::Button* button(const std::string& title) {
        for (auto* b : orvtest::allViewsOf<ui::Button>(*controller().container))
            if (b->title() == title) return b;
        return nullptr;
    }
    static MKPopUp* popUp(const std::string& label) {
        for (auto* p : orvtest::allViewsOf<MKPopUp>(*controller().container))
            if (p->model->label == label) return p;
        return nullptr;
    }
    static void pick(const std::string& label, const std::string& title) {
        auto* p = popUp(label);
        ASSERT_TRUE(p) << label;
        p->selectItem(title);
        p->action(*p);
    }

    std::filesystem::path planDir_;
    orvtest::VirtualTime time_;
};

TEST_F(IconsPane, WithoutTheGrantItOffersThePermissionAndLeavesOutWhatNeedsTheBar) {
    struct Case {
        bool checkbox;
        orv::IconPlan plan;
        std::vector<std::string> importedLines; // none: no imported section
    };
    orv::IconPlan built;
    built.show = {"com.example.one"};
    orv::IconPlan edited = built; // a tile moved in the editor names its source
    edited.source = "Edited here";
    orv::IconPlan imported;
    imported.alwaysHide = {"com.example.gone"};
    imported.source = "the incumbent";
    imported.importedAt = "2026-12-01 09:30";
    // The former product's plan as the carry-over leaves it: its key, an ISO
    // stamp and stage keys, shown by names and as an import's minute.
    orv::IconPlan carried;
    carried.show = {"com.getdropbox.dropbox#sync", "com.zentrova.orvelline#orvellineclock"};
    carried.hide = {"com.nosuchvendor.notes#item-0"};
    carried.source = "trovanel";
    carried.importedAt = "2026-11-03T09:14:00Z";
    struct Zone {
        std::string was = platform::intl::defaultTimeZone();
        Zone() { platform::intl::setDefaultTimeZone("Asia/Tokyo"); }
        ~Zone() { platform::intl::setDefaultTimeZone(was); }
    } zone;
    const Case cases[] = {
        {false, {}, {}},
        {true, built, {}},
        {false, edited, {}},
        {false, imported, {"Imported from your other menu-bar manager on 2026-12-01 09:30: 0 in the bar, 1 behind the divider."}},
        {false, carried,
         {"Imported from Trovanel on 2026-11-03 18:14: 2 in the bar, 1 behind the divider.",
          "In the bar: Dropbox (Sync), Orvelline (Clock)", "Behind the divider: com.nosuchvendor.notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan.source + (c.checkbox ? " listed" : ""));
        if (c.plan.isEmpty()) std::filesystem::remove(*orv::IconPlan::pathOverride);
        else ASSERT_TRUE(c.plan.save(false));
        orv::Permissions::State state;
        state.checkbox = c.checkbox;
        PaneEnvironment::inject("permissions", state);
        controller().show(Pane::icons);
        EXPECT_TRUE(shows("Your menu bar, once Orvelline is allowed to read it."));
        EXPECT_TRUE(showsSection("One permission away"));
        EXPECT_TRUE(button("Turn On"));
        EXPECT_EQ(showsPart("  macOS lists Orvelline as allowed but is still refusing the read"), c.checkbox);
        EXPECT_FALSE(button("Reveal all"));
        EXPECT_FALSE(button("Place my divider"));
        // Nothing to import here: no import button, and the sentence agrees with the card.
        EXPECT_FALSE(button("Re-import"));
        EXPECT_FALSE(button("Import from your other menu-bar manager"));
        EXPECT_EQ(shows("No arrangement from another menu-bar manager was found on this Mac."), c.plan.source != "the incumbent");
        EXPECT_EQ(shows("Your other menu-bar manager no longer keeps an arrangement on this Mac; the one imported "
                        "from it stays."),
                  c.plan.source == "the incumbent");
        // Only a plan that names its source was imported.
        EXPECT_EQ(showsSection("The arrangement you imported"), !c.importedLines.empty());
        for (const auto& line : c.importedLines) EXPECT_TRUE(shows(line)) << line;
        EXPECT_TRUE(showsSection("Style"));
        EXPECT_TRUE(showsSection("Arrangements"));
    }
}

TEST_F(IconsPane, CardsExplainOnlyTheStatesThatNeedThePerson) {
    struct Case {
        std::string name;
        std::function<void()> inject;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const std::vector<std::string> sections = {"This screen is too small for your menu bar",
                                               "Orvelline could not place its icons this launch",
                                               "Orvelline's icons are not on the menu bar",
                                               "Your divider is not hiding anything",
                                               "Orvelline's own icon is hidden",
                                               "Orvelline's own items",
                                               "Orvelline made room for its button"};
    const std::string tidyLine =
        "Orvelline's own readouts sit to the right of its divider, so they stay visible when the bar collapses.";
    const Case cases[] = {
        {"nothing", [] {}, {}, sections},
        {"overfull", [] { PaneEnvironment::inject("barFit", orv::BarFit::Report{{"Dropbox"}}); }, {sections[0]}, {}},
        {"parked", [] { PaneEnvironment::inject("parkedNote", std::string("macOS parked them.")); },
         {sections[1], "macOS parked them."}, {sections[6]}},
        {"made room beside the notch",
         [] { PaneEnvironment::inject("roomNote", std::string("Metrics moved behind the curtain.")); },
         {sections[6], "Metrics moved behind the curtain."}, {sections[1]}},
        {"one planned hidden",
         [] { PaneEnvironment::inject("plannedHiddenNames", std::vector<std::string>{"Dropbox"}); },
         {"Your arrangement shows 1 icon that is behind the curtain",
          "Dropbox is on the main stage in your arrangement, but sits behind the curtain right now, so a collapse "
          "hides it."},
         {}},
        {"three planned hidden",
         [] { PaneEnvironment::inject("plannedHiddenNames", std::vector<std::string>{"A", "B", "C"}); },
         {"Your arrangement shows 3 icons that are behind the curtain",
          "A, B and C are on the main stage in your arrangement, but sit behind the curtain right now, so a collapse "
          "hides them."},
         {}},
        {"not on the bar", [] { PaneEnvironment::inject("clusterPlaced", Tri(false)); }, {sections[2]}, {}},
        {"placed", [] { PaneEnvironment::inject("clusterPlaced", Tri(true)); }, {}, {sections[2]}},
        {"divider hides nothing", [] { PaneEnvironment::inject("dividerHidesNothing", Tri(true)); }, {sections[3]}, {}},
        {"logo hidden", [] { PaneEnvironment::inject("logoReachable", Tri(false)); }, {sections[4]}, {}},
        {"own items tidy", [] { PaneEnvironment::inject("ownItemsTidy", Tri(true)); }, {tidyLine}, {sections[5]}},
        {"own items drifted", [] { PaneEnvironment::inject("ownItemsTidy", Tri(false)); }, {sections[5]}, {tidyLine}},
        {"readouts that made room are no drift",
         [] {
             PaneEnvironment::inject("ownItemsTidy", Tri(false));
             PaneEnvironment::inject("roomNote", std::string("Metrics moved behind the curtain."));
         },
         {sections[6]}, {sections[5], tidyLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quiet(true);
        c.inject();
        controller().show(Pane::icons);
        // Icons that made room for the logo are not where the person put them.
        const bool madeRoom = std::find(c.shown.begin(), c.shown.end(), sections[6]) != c.shown.end();
        EXPECT_EQ(shows("Every icon is where you put it."), !madeRoom);
        EXPECT_EQ(shows("Orvelline moved icons behind the curtain to make room for its button."), madeRoom);
        for (const auto& s : c.shown) EXPECT_TRUE(shows(s) || showsSection(s)) << s;
        for (const auto& s : c.absent) EXPECT_FALSE(shows(s) || showsSection(s)) << s;
        EXPECT_EQ(bool(button("Put them back")), c.name == "own items drifted");
        EXPECT_TRUE(button("Reveal all"));
        EXPECT_TRUE(button("Place my divider"));
    }
}

TEST_F(IconsPane, ASpacingOutsideTheRungsShowsCustomFirstAndExplainsIt) {
    orv::MenuBarSpacingStore::write(orv::MenuBarSpacing::spacingKey, 7);
    orv::MenuBarSpacingStore::write(orv::MenuBarSpacing::paddingKey, std::nullopt);
    controller().show(Pane::icons);
    orv::MenuBarSpacingStore::write(orv::MenuBarSpacing::spacingKey, std::nullopt);
    auto* p = popUp("Menu bar spacing");
    ASSERT_TRUE(p);
    ASSERT_FALSE(p->items.empty());
    EXPECT_EQ(p->items.front().first, "Custom");
    EXPECT_EQ(p->titleOfSelectedItem(), "Custom");
    EXPECT_TRUE(shows("Right now your Mac is set to spacing 7 and padding default, which is not one of the standard "
                      "steps. Picking one in the menu replaces it."));

    // Picking "Custom" itself does nothing.
    const uint64_t renders = controller().renderCount;
    pick("Menu bar spacing", "Custom");
    EXPECT_EQ(controller().renderCount, renders);
    EXPECT_TRUE(controller().dividerNote.empty());
}

TEST_F(IconsPane, EachPickerStoresReportsAndRendersAndRefusesAnUnknownTitle) {
    controller().show(Pane::icons);
    auto& d = platform::Defaults::standard();
    struct Case {
        std::string label, title, key, stored, note;
    };
    const Case cases[] = {
        {"Divider style", "Fermata", "separatorStyle", "fermata", "Divider style: fermata."},
        {"Divider color", "Gold", "separatorColor", "gold", "Divider color: gold."},
        {"Divider color", "Automatic", "separatorColor", "auto", "Divider color follows your menu bar again."},
        {"Chevron style", "Bold chevron", "toggleStyle", "bold", "Chevron style: bold chevron."},
        {"Curtain style", "macOS chevron", "curtainStyle", "chevron", "Curtain style: macOS chevron."},
        {"Curtain color", "Black", "closedCurtainColor", "black", "Curtain color: black."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " " + c.title);
        const uint64_t renders = controller().renderCount;
        pick(c.label, c.title);
        EXPECT_EQ(d.getString(c.key), c.stored);
        EXPECT_EQ(controller().dividerNote, c.note);
        EXPECT_GT(controller().renderCount, renders);
        EXPECT_TRUE(shows(c.note));
        EXPECT_EQ(popUp(c.label)->titleOfSelectedItem(), c.title) << "the pane shows the choice";
    }
    EXPECT_TRUE(shows(orv::SeparatorStyle::style("fermata")->detail)) << "the row's subtitle is the style's detail";

    // A title that names no entry: no store, no report, no render.
    auto stray = MKPopUp::make("Divider style");
    stray->addItem("Wavy line");
    stray->selectItem(0);
    const uint64_t renders = controller().renderCount;
    controller().pickSeparator(*stray);
    controller().pickToggle(*stray);
    controller().pickSpacing(*stray);
    EXPECT_EQ(controller().renderCount, renders);
    EXPECT_EQ(d.getString("separatorStyle"), "fermata");
    EXPECT_EQ(controller().dividerNote, "Curtain color: black.");
    d.remove("toggleStyle"), d.remove("closedCurtainColor");
}

TEST_F(IconsPane, ASpacingPickKeepsTheOwnSeatsAndAnAbsentSeatStaysAbsent) {
    ASSERT_GE(orv::OwnItems::positionLadder.size(), 2u);
    auto& d = platform::Defaults::standard();
    const std::string seated = std::string(orv::SeatStore::keyPrefix) + orv::OwnItems::positionLadder[0].name;
    const std::string absent = std::string(orv::SeatStore::keyPrefix) + orv::OwnItems::positionLadder[1].name;
    ASSERT_TRUE(d.set(seated, platform::Value(1234.0)));
    d.remove(absent);
    int rebuilt = 0;
    const auto savedHook = orv::SettingsBridge::rebuildOwnItems;
    orv::SettingsBridge::rebuildOwnItems = [&] { ++rebuilt; };
    controller().show(Pane::icons);

    pick("Menu bar spacing", "Tight");
    EXPECT_EQ(orv::MenuBarSpacingStore::read(orv::MenuBarSpacing::spacingKey), 6);
    EXPECT_EQ(orv::MenuBarSpacingStore::read(orv::MenuBarSpacing::paddingKey), 3);
    EXPECT_EQ(d.getDouble(seated), 1234.0);
    EXPECT_FALSE(d.get(absent)) << "a seat that was absent stays absent";
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(controller().dividerNote, "Menu bar spacing set to tight. Other apps follow as they restart.");

    pick("Menu bar spacing", "macOS default");
    EXPECT_FALSE(orv::MenuBarSpacingStore::read(orv::MenuBarSpacing::spacingKey));
    EXPECT_EQ(controller().dividerNote,
              "Menu bar spacing is back to your Mac's own. Other apps follow as they restart.");
    orv::SettingsBridge::rebuildOwnItems = savedHook;
    d.remove(seated);
}

TEST_F(IconsPane, TheArrangementsStatusFollowsTheDriftAndTheSavedArrangement) {
    const orv::Arrangement saved({}, platform::Clock::wall() - 7200, "config");
    struct Case {
        bool on;
        int drift;
        bool hasSaved;
        std::string line;
    };
    const Case cases[] = {
        {true, 0, false, ""},
        {true, 0, true, "Your bar matches the saved arrangement."},
        {true, 3, true, "3 icons have moved since the last save."},
        {true, 1, false, "1 icon has moved since the last save."},
        {true, 4, true, "4 icons moved at once, so your saved order was kept."},
        {false, 0, false,
         "This Mac remembers 12 icon positions across 5 apps right now. Turning the switch on saves them together, so "
         "a rearrangement cannot be lost."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drift) + (c.on ? " on" : " off") + (c.hasSaved ? " saved" : ""));
        PaneEnvironment::inject("arrangeOn", c.on);
        PaneEnvironment::inject("arrangeDrift", c.drift);
        PaneEnvironment::inject("arrangeSaved", c.hasSaved ? std::optional<orv::Arrangement>(saved) : std::nullopt);
        controller().show(Pane::icons);
        EXPECT_EQ(shows(c.on ? "Orvelline is remembering your arrangement" : "Remember how I arrange my menu bar"), true);
        EXPECT_EQ(bool(button("Save this order now")), c.on);
        EXPECT_EQ(bool(button("Put my order back")), c.on);
        if (!c.line.empty()) {
            EXPECT_TRUE(shows(c.line)) << c.line;
        }
        for (const char* other : {"Your bar matches the saved arrangement.", "moved since the last save."}) {
            if (c.line.find(other) == std::string::npos) {
                EXPECT_FALSE(showsPart(other)) << other;
            }
        }
        EXPECT_EQ(shows("Saved arrangement"), c.hasSaved);
        if (c.hasSaved) {
            EXPECT_TRUE(shows("0 positions across 0 apps, saved 2 hours ago"));
        }
    }

    // One app that never saves a position: named, without a plural.
    PaneEnvironment::inject("arrangeOn", true);
    PaneEnvironment::inject("arrangeUnpinnable", std::vector<std::string>{"Dropbox"});
    controller().show(Pane::icons);
    bool found = false;
    for (auto* dot : orvtest::allViewsOf<orv::HelpDot>(*controller().container))
        found = found || dot->prose.ends_with(" 1 app on your bar (Dropbox) never save a position at all, so nothing "
                                              "can pin those.");
    EXPECT_TRUE(found);

    // One stored setup without a label: no setups row.
    orv::DisplayProfiles::Summary only;
    only.id = "config", only.isActive = true;
    PaneEnvironment::inject("profiles", std::vector<orv::DisplayProfiles::Summary>{only});
    controller().show(Pane::icons);
    EXPECT_FALSE(shows("Per-display arrangements"));
    orv::DisplayProfiles::Summary other = only;
    other.id = "desk", other.isActive = false;
    PaneEnvironment::inject("profiles", std::vector<orv::DisplayProfiles::Summary>{only, other});
    controller().show(Pane::icons);
    EXPECT_TRUE(shows("Per-display arrangements"));
    EXPECT_TRUE(showsPart("2 setups, swapped automatically \u00B7 now: "));
    EXPECT_TRUE(button("Manage\u2026"));
}

TEST_F(IconsPane, TidyOpensAClosedCurtainAndClosesItAgainOneAndAHalfSecondsLater) {
    int syncs = 0;
    const auto savedSync = orv::SettingsBridge::syncHide;
    orv::SettingsBridge::syncHide = [&] { ++syncs; };
    controller().show(Pane::icons);
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        orv::CurtainState::setCollapsed(closed);
        syncs = 0;
        controller().tidyOwnItems();
        EXPECT_FALSE(orv::CurtainState::collapsed());
        EXPECT_FALSE(controller().dividerNote.empty());
        platform::Clock::advance(1.4);
        EXPECT_FALSE(orv::CurtainState::collapsed());
        platform::Clock::advance(0.2);
        EXPECT_EQ(orv::CurtainState::collapsed(), closed);
        EXPECT_EQ(syncs, closed ? 2 : 0);
    }
    orv::SettingsBridge::syncHide = savedSync;
}

// The kit's dialogs answered from a script; every title and message kept.
struct ScriptedDialogs {
    decltype(orv::MenuKitBridge::runModal) saved = orv::MenuKitBridge::runModal;
    std::vector<std::string> seen;
    std::vector<orv::QVDialogResult> answers;
    ScriptedDialogs() {
        orv::MenuKitBridge::runModal = [this](const orv::QVDialogContent& c, const orv::QVMenuStyle&,
                                              const std::shared_ptr<ui::Window>&) {
            seen.push_back(c.title + " / " + c.message);
            if (answers.empty()) return orv::QVDialogResult::canceled();
            auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
    ~ScriptedDialogs() { orv::MenuKitBridge::runModal = saved; }
};

TEST_F(IconsPane, ImportSavesThePlanAndCountsTheHiddenOnesOrSaysNothingWasFound) {
    ScriptedDialogs dialogs;
    controller().show(Pane::icons);
    controller().importProfile();
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0], "Nothing to import / No arrangement from another menu-bar manager was found on this Mac.");
    EXPECT_TRUE(orv::IconPlan::load().isEmpty());

    const std::string domain = "com.surteesstudios.Bartender";
    platform::ValueArray show, hide, always;
    for (int i = 0; i < 10; ++i) show.emplace_back("com.example.shown" + std::to_string(i));
    for (int i = 0; i < 4; ++i) hide.emplace_back("com.example.hidden" + std::to_string(i));
    always.emplace_back("com.example.gone");
    platform::defaults::DomainFile file(platform::defaults::domainPath(domain));
    ASSERT_TRUE(file.write({{"ProfileSettings",
                             platform::Value(platform::ValueDict{
                                 {"activeProfile", platform::Value(platform::ValueDict{{"Show", platform::Value(show)},
                                                                                       {"Hide", platform::Value(hide)},
                                                                                       {"AlwaysHide", platform::Value(always)}})}})}}));
    controller().show(Pane::icons);
    EXPECT_TRUE(button("Import from your other menu-bar manager")) << "offered while there is one to import";
    EXPECT_FALSE(shows("No arrangement from another menu-bar manager was found on this Mac."));
    controller().importProfile();
    std::filesystem::remove(platform::defaults::domainPath(domain));
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].substr(0, dialogs.seen[1].find(" / ")), "Imported 15 icons");
    EXPECT_NE(dialogs.seen[1].find("rearrangement: Command-drag the 5 hidden ones to the left of the divider once"),
              std::string::npos);
    const auto plan = orv::IconPlan::load();
    EXPECT_EQ(plan.source, "the incumbent");
    EXPECT_EQ(plan.show.size(), 10u);
    EXPECT_TRUE(button("Re-import")) << "the pane rendered with the plan";
}

TEST_F(IconsPane, TheImportNoticeCountsOneIconAndOneHiddenOneInTheSingular) {
    struct Case {
        int shown, hidden;
        std::string title, phrase;
    };
    const Case cases[] = {
        {1, 1, "Imported 2 icons", "Command-drag the 1 hidden one to the left"},
        {0, 1, "Imported 1 icon", "Command-drag the 1 hidden one to the left"},
        {1, 2, "Imported 3 icons", "Command-drag the 2 hidden ones to the left"},
    };
    const std::string domain = "com.surteesstudios.Bartender";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedDialogs dialogs;
        std::filesystem::remove(*orv::IconPlan::pathOverride);
        controller().show(Pane::icons);
        platform::ValueArray show, hide;
        for (int i = 0; i < c.shown; ++i) show.emplace_back("com.example.shown" + std::to_string(i));
        for (int i = 0; i < c.hidden; ++i) hide.emplace_back("com.example.hidden" + std::to_string(i));
        platform::defaults::DomainFile file(platform::defaults::domainPath(domain));
        ASSERT_TRUE(file.write({{"ProfileSettings",
                                 platform::Value(platform::ValueDict{
                                     {"activeProfile", platform::Value(platform::ValueDict{{"Show", platform::Value(show)},
                                                                                           {"Hide", platform::Value(hide)}})}})}}));
        controller().importProfile();
        std::filesystem::remove(platform::defaults::domainPath(domain));
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].substr(0, dialogs.seen[0].find(" / ")), c.title);
        EXPECT_NE(dialogs.seen[0].find(c.phrase), std::string::npos) << dialogs.seen[0];
    }
}

TEST_F(IconsPane, PuttingTheOrderBackAsksFirstAndACancelChangesNothing) {
    ScriptedDialogs dialogs;
    controller().show(Pane::icons);
    const uint64_t renders = controller().renderCount;
    controller().restoreArrangementNow();
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].substr(0, dialogs.seen[0].find(" / ")), "Put your menu bar order back?");
    EXPECT_TRUE(controller().arrangementNote.empty());
    EXPECT_EQ(controller().renderCount, renders);

    dialogs.answers = {orv::QVDialogResult::alternate()};
    controller().restoreArrangementNow();
    EXPECT_FALSE(controller().arrangementNote.empty()) << "the keeper's sentence";
    EXPECT_GT(controller().renderCount, renders);
    EXPECT_TRUE(shows(controller().arrangementNote));
}

// The grant watches tick every 2 s until the grant lands, render the pane
// once when it does, and end without a render when another pane is shown.
TEST_F(IconsPane, TheAccessibilityWatchRendersOnceTheGrantLands) {
    namespace privacy = platform::privacy;
    privacy::setIdentityForTests(std::string(orvtest::kProductId));
    orv::Permissions::resetForTests();
    (void)privacy::revoke(privacy::Service::Accessibility, orvtest::kProductId);
    ASSERT_FALSE(orv::Permissions::refresh().capability);
    PaneEnvironment::inject("permissions", orv::Permissions::State{});
    controller().show(Pane::icons);
    ASSERT_TRUE(button("Turn On"));
    const bool gateWas = orv::AccountGate::isOpen;
    orv::AccountGate::isOpen = true; // the running app
    platform::ui::feedback::resetForTests();
    button("Turn On")->action(*button("Turn On"));
    orv::AccountGate::isOpen = gateWas;
    ASSERT_TRUE(controller().accessVerifyTimer);
    const auto asked = platform::ui::feedback::recorded();
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::string("open ") + orv::Permissions::accessibilityPaneURL),
              asked.end())
        << "the Accessibility privacy pane opens";
    const uint64_t renders = controller().renderCount;

    platform::Clock::advance(4.1);
    EXPECT_TRUE(controller().accessVerifyTimer) << "no grant: the watch goes on";
    EXPECT_EQ(controller().renderCount, renders);

    ASSERT_TRUE(privacy::grant(privacy::Service::Accessibility, orvtest::kProductId));
    platform::Clock::advance(2.0);
    EXPECT_FALSE(controller().accessVerifyTimer);
    EXPECT_EQ(controller().renderCount, renders + 1);
    EXPECT_EQ(controller().current, Pane::icons);
    platform::Clock::advance(4.0);
    EXPECT_EQ(controller().renderCount, renders + 1) << "the watch ended";

    // Asked again from another pane: the grant ends the watch with no render.
    controller().grantAccessibility();
    controller().show(Pane::general);
    const uint64_t elsewhere = controller().renderCount;
    platform::Clock::advance(2.0);
    EXPECT_FALSE(controller().accessVerifyTimer);
    EXPECT_EQ(controller().renderCount, elsewhere);
    privacy::setIdentityForTests(std::nullopt);
    orv::Permissions::resetForTests();
}

TEST_F(IconsPane, TheScreenWatchWaitsForTheGrantAndEndsOnABlankCapture) {
    namespace privacy = platform::privacy;
    (void)privacy::revoke(privacy::Service::ScreenCapture, privacy::effectiveClient());
    controller().show(Pane::icons);
    orv::GlyphCapture::resetForTests(); // nothing judged yet in this run
    controller().grantScreenRecording();
    ASSERT_TRUE(controller().screenVerifyTimer);
    const auto first = *controller().screenVerifyTimer;
    controller().grantScreenRecording();
    ASSERT_TRUE(controller().screenVerifyTimer);
    EXPECT_FALSE(platform::MainLoop::isPending(first)) << "asking again replaces the watch";
    const uint64_t renders = controller().renderCount;

    platform::Clock::advance(4.1);
    EXPECT_TRUE(controller().screenVerifyTimer) << "no grant: the tick does nothing";
    // A Screen Recording grant reaches processes started after it.
    ASSERT_TRUE(privacy::grant(privacy::Service::ScreenCapture, privacy::effectiveClient()));
    privacy::setStartTimeForTests(platform::Clock::wall() + 1);
    privacy::forgetCache();
    ASSERT_TRUE(orv::GlyphCapture::checkbox());
    platform::Clock::advance(2.0);
    EXPECT_TRUE(controller().screenVerifyTimer) << "granted, but no capture judged yet";
    EXPECT_EQ(controller().renderCount, renders);

    orv::GlyphCapture::noteCaptureJudged(false); // the first capture came back blank
    platform::Clock::advance(2.0);
    EXPECT_FALSE(controller().screenVerifyTimer);
    EXPECT_EQ(controller().renderCount, renders + 1);
    (void)privacy::revoke(privacy::Service::ScreenCapture, privacy::effectiveClient());
    privacy::setStartTimeForTests(std::nullopt);
    privacy::forgetCache();
    orv::GlyphCapture::resetForTests();
}

// The setups popover: one row per stored setup, the active one marked, and
// the copy button only when another setup is stored.
TEST_F(IconsPane, TheSetupsPopoverOffersTheCopyOnlyWithAnotherSetup) {
    orvtest::useScratchSupportDir();
    orv::DisplayProfiles::Summary labelled;
    labelled.id = orv::DisplayProfiles::currentID(), labelled.isActive = true, labelled.label = "Built-in Retina Display";
    PaneEnvironment::inject("profiles", std::vector<orv::DisplayProfiles::Summary>{labelled});
    const auto popoverTexts = [] {
        std::vector<std::string> out;
        for (auto* t : orvtest::allViewsOf<ui::TextField>(*controller().profilesPopover->contentView()))
            out.push_back(t->accessibilityValue());
        return out;
    };
    const auto copyButton = []() -> ui::Button* {
        for (auto* b : orvtest::allViewsOf<ui::Button>(*controller().profilesPopover->contentView()))
            if (b->title() == "Copy the active arrangement to the others") return b;
        return nullptr;
    };
    const auto open = [] {
        controller().show(Pane::icons);
        auto* manage = button("Manage\u2026");
        ASSERT_TRUE(manage);
        manage->action(*manage);
        ASSERT_TRUE(controller().profilesPopover);
        EXPECT_TRUE(controller().profilesPopover->isShown());
    };

    open();
    const auto only = controller().profilesPopover;
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(copyButton());
    ASSERT_FALSE(only->contentView()->subviews().empty());
    const auto& card = only->contentView()->subviews().front();
    EXPECT_EQ(card->frame().origin.y, 12) << "12 pt under the card without the button";
    EXPECT_EQ(only->contentView()->frame().height(), 12 + card->frame().height() + 12);
    size_t active = 0;
    for (const auto& t : popoverTexts()) active += t.ends_with("   \u00B7   ACTIVE NOW");
    EXPECT_EQ(active, 1u);

    orv::DisplayProfiles::stash(orv::IconPlan{}, "0123456789abcdef");
    open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(controller().profilesPopover, only) << "a second opening replaces the first";
    auto* copy = copyButton();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->frame().origin, (platform::Point{12, 8}));
    EXPECT_EQ(copy->frame().height(), 28);
    const auto& card2 = controller().profilesPopover->contentView()->subviews().front();
    EXPECT_EQ(controller().profilesPopover->contentView()->frame().height(), 44 + card2->frame().height() + 12);
    active = 0;
    size_t rows = 0;
    for (const auto& t : popoverTexts()) {
        active += t.ends_with("   \u00B7   ACTIVE NOW");
        rows += t == "An arrangement from a setup not connected right now";
    }
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(rows, 1u) << "the other setup is listed";
    EXPECT_FALSE(only->isShown());

    // The popover does not outlive its window.
    const auto last = controller().profilesPopover;
    controller().window->performClose();
    EXPECT_FALSE(last->isShown());
    EXPECT_FALSE(controller().profilesPopover);
    std::filesystem::remove(orv::DisplayProfiles::profilePath("0123456789abcdef"));
}

// A display setup that settles while the pane is shown renders it again, so
// its setups row follows the new setup; another pane is left alone.
TEST_F(IconsPane, ASettledDisplaySetupRendersThePaneAgain) {
    auto& center = platform::NotificationCenter::defaultCenter();
    controller().show(Pane::icons);
    uint64_t renders = controller().renderCount;
    center.post(orv::ProfileWatcher::settled);
    platform::Clock::advance(0);
    EXPECT_EQ(controller().renderCount, renders + 1);

    controller().show(Pane::general);
    renders = controller().renderCount;
    center.post(orv::ProfileWatcher::settled);
    platform::Clock::advance(0);
    EXPECT_EQ(controller().renderCount, renders);
}

// The copy asks first: a cancel leaves both other setups as they were; a
// confirm gives both the live plan.
TEST_F(IconsPane, CopyingTheArrangementToTwoSetupsAsksFirst) {
    orvtest::useScratchSupportDir();
    ScriptedDialogs dialogs;
    const std::string a = "0123456789abcdef", b = "fedcba9876543210";
    ASSERT_NE(orv::DisplayProfiles::currentID(), a);
    ASSERT_NE(orv::DisplayProfiles::currentID(), b);
    orv::IconPlan old;
    old.hide = {"com.example.old"};
    orv::DisplayProfiles::stash(old, a);
    orv::DisplayProfiles::stash(old, b);
    orv::IconPlan live;
    live.show = {"com.example.one", "com.example.two"};
    ASSERT_TRUE(live.save(false));
    controller().show(Pane::icons);
    const uint64_t renders = controller().renderCount;

    controller().copyActiveProfile();
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].substr(0, dialogs.seen[0].find(" / ")), "Copy this arrangement to your other 2 setups?");
    for (const auto& id : {a, b}) EXPECT_EQ(orv::DisplayProfiles::stored(id)->hide, old.hide) << id;
    EXPECT_TRUE(controller().dividerNote.empty());
    EXPECT_EQ(controller().renderCount, renders);

    dialogs.answers = {orv::QVDialogResult::confirmed()};
    controller().copyActiveProfile();
    for (const auto& id : {a, b}) {
        const auto stored = orv::DisplayProfiles::stored(id);
        ASSERT_TRUE(stored) << id;
        EXPECT_EQ(orv::DisplayProfiles::canonicalBytes(*stored), orv::DisplayProfiles::canonicalBytes(live)) << id;
    }
    EXPECT_EQ(controller().dividerNote, "This arrangement is now the one every stored setup uses (2 replaced).");
    EXPECT_TRUE(shows(controller().dividerNote));
    for (const auto& id : {a, b}) std::filesystem::remove(orv::DisplayProfiles::profilePath(id));
}

// On macOS 27 a real concealer names the home-folder apps: the card says
// they leave with the closed curtain, or that Row 2 keeps them with it open;
// the divider card never shows while the concealment is in use.
class IconsPaneOn27 : public IconsPane {
protected:
    void SetUp() override {
        IconsPane::SetUp();
        orvtest::useScratchSupportDir();
        platform::privacy::setIdentityForTests(std::string(orvtest::kProductId));
        orv::Census::resetForTests();
        orv::Permissions::resetForTests();
        orv::RunningApps::resetForTests();
        gateWas_ = orv::AccountGate::isOpen;
        orv::Concealer27::resetForTests();
        ASSERT_TRUE(server().applyPreset("macos27"));
        platform::ws::WindowServer::ProcessInfo me;
        me.pid = platform::host::pid();
        me.bundleId = orvtest::kProductId;
        me.name = "Orvelline";
        me.executablePath = platform::host::executablePath();
        ASSERT_TRUE(server().registerProcess(me));
    }
    void TearDown() override {
        orv::Concealer27::resetForTests();
        orv::AccountGate::isOpen = gateWas_;
        platform::privacy::setIdentityForTests(std::nullopt);
        IconsPane::TearDown();
    }
    static platform::ws::WindowServer& server() { return platform::ws::WindowServer::shared(); }
    // One apply, answered on the agent's queue.
    static std::string apply(orv::RevealLevel27 level, const orv::ConcealPlan27::Rows& rows) {
        std::optional<std::string> got;
        orv::Concealer27::shared().apply(level, rows, false, [&](const std::string& s) { got = s; });
        platform::Clock::advance(0.1);
        for (orvtest::Patience patience; patience.left() && !got;) {
            platform::Clock::advance(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got.value_or("(no answer)");
    }
    bool gateWas_ = false;
};

TEST_F(IconsPaneOn27, TheHomeFolderCardFollowsTheCurtain) {
    ASSERT_TRUE(orv::Concealer27::inUse());
    orv::AccountGate::openForTheRunningApp();
    const orv::ConcealPlan27::Rows rows{{"com.getdropbox.dropbox", orv::PlanSide::hide},
                                        {"com.zentrova.prandel", orv::PlanSide::alwaysHide},
                                        {"com.nordvpn.macos", orv::PlanSide::keep},
                                        {"com.zentrova.drovik", orv::PlanSide::keep}};
    PaneEnvironment::inject("dividerHidesNothing", Tri(true));
    const std::string common = "On macOS 27, while Orvelline hides any icon, macOS also hides every app that runs "
                               "from the Applications folder inside your home folder: Drovik.";
    struct Case {
        orv::RevealLevel27 level;
        std::string note;
    };
    const Case cases[] = {
        {orv::RevealLevel27::allHidden, "With the curtain closed, Orvelline hides your Row 1 and Row 2 as usual, and "
                                        "this app leaves the bar with them. Open the curtain and it comes back."},
        {orv::RevealLevel27::rowOneShown, "With the curtain open, Orvelline shows Row 2 as well, so this app stays on "
                                          "the bar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string outcome = apply(c.level, rows);
        ASSERT_NE(outcome, "(no answer)");
        SCOPED_TRACE(outcome + " / leaving " + std::to_string(orv::Concealer27::shared().leavingWithCurtain().size()) +
                     " / row 2 " + std::to_string(orv::Concealer27::shared().row2OpenedFor().size()));
        controller().show(Pane::icons);
        EXPECT_TRUE(showsSection("One app from your home folder"));
        EXPECT_TRUE(shows(common));
        EXPECT_TRUE(shows(c.note));
        EXPECT_FALSE(showsSection("Your divider is not hiding anything"));
    }

    // Past macOS 27's concealment, the card goes and the divider card is back.
    ASSERT_TRUE(server().setOsVersion("26.1"));
    controller().show(Pane::icons);
    EXPECT_FALSE(showsSection("One app from your home folder"));
    EXPECT_TRUE(showsSection("Your divider is not hiding anything"));
}

} // namespace
