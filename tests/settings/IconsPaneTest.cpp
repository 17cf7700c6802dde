// The Menu Bar Items pane on injected probe answers: the pane without the
// Accessibility grant, the cards that explain the bar's states, the Style
// card with a spacing outside the rungs, the look and spacing pickers (their
// reports, the refusal of an unknown title, the own items' seats kept), the
// Arrangements status lines and the tidy's re-collapse on virtual time.
#include <cctype>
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
#include "Orvelline/census/PositionScale.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/BarFit.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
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
        bool importedSection;
    };
    orv::IconPlan built;
    built.show = {"com.example.one"};
    orv::IconPlan imported;
    imported.alwaysHide = {"com.example.gone"};
    imported.source = "the incumbent";
    imported.importedAt = "2026-12-01 09:30";
    const Case cases[] = {{false, {}, false}, {true, built, false}, {false, imported, true}};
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
        EXPECT_TRUE(button(c.plan.isEmpty() ? "Import from the incumbent" : "Re-import"));
        EXPECT_TRUE(shows("No imported configuration was found on this Mac."));
        // Only a plan that names its source was imported.
        EXPECT_EQ(showsSection("The arrangement you imported"), c.importedSection);
        if (c.importedSection) {
            EXPECT_TRUE(shows("the incumbent arrangement imported 2026-12-01 09:30: 0 in the bar, 1 behind the divider."));
        }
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
                                               "Orvelline's own items"};
    const std::string tidyLine =
        "Orvelline's own readouts sit to the right of its divider, so they stay visible when the bar collapses.";
    const Case cases[] = {
        {"nothing", [] {}, {}, sections},
        {"overfull", [] { PaneEnvironment::inject("barFit", orv::BarFit::Report{{"Dropbox"}}); }, {sections[0]}, {}},
        {"parked", [] { PaneEnvironment::inject("parkedNote", std::string("macOS parked them.")); },
         {sections[1], "macOS parked them."}, {}},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quiet(true);
        c.inject();
        controller().show(Pane::icons);
        EXPECT_TRUE(shows("Every icon is where you put it."));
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
    const std::string seated = std::string(orv::PositionScale::keyPrefix) + orv::OwnItems::positionLadder[0].name;
    const std::string absent = std::string(orv::PositionScale::keyPrefix) + orv::OwnItems::positionLadder[1].name;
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
    EXPECT_EQ(dialogs.seen[0], "No the incumbent configuration found / Orvelline looked in both the incumbent "
                               "preference domains and found no saved profile.");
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

} // namespace
