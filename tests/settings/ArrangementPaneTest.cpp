// The Arrangement pane on the simulated Mac's bar: its wording, what it
// shows for each persona and permission state, the radios and the button,
// which choose, arrange again or put the person's order back on disk; the
// pane in a window and its light and dark renders by the arrangement verb;
// the verb's JSON reading and the persona dump.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/PersonaCopy.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/settings/ArrangementVerb.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/PersonaDump.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "Orvelline/settings/panes/PersonaPane.hpp"
#include "Orvelline/settings/panes/PersonaTierStrip.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/ReferenceImage.hpp"

using namespace orv;
namespace fs = platform::fs;
namespace ui = platform::ui;
using Kind = PlannedIcon::Why::Kind;
using nlohmann::json;

namespace {

PlannedIcon icon(const std::string& name, Kind kind, BarCluster cluster = BarCluster::other, std::string of = {}) {
    PlannedIcon p;
    p.entry.key = "com.example." + name;
    p.entry.bundle = p.entry.key;
    p.entry.name = name;
    p.entry.width = 24;
    p.cluster = cluster;
    p.why = {kind, std::move(of)};
    return p;
}

PersonaPlan planOf(std::vector<PlannedIcon> icons) {
    PersonaPlan plan;
    plan.icons = std::move(icons);
    return plan;
}

// Every label's text and every titled button's title ("[title]"), in the
// order the pane added them, which is top to bottom.
void collect(const ui::View& view, std::vector<std::string>& out) {
    for (const auto& sub : view.subviews()) {
        if (const auto* label = dynamic_cast<const ui::TextField*>(sub.get()))
            out.push_back(label->displayedText().string());
        else if (const auto* button = dynamic_cast<const ui::Button*>(sub.get()); button && !button->title().empty())
            out.push_back("[" + button->title() + "]");
        collect(*sub, out);
    }
}

std::vector<std::string> texts(const ui::View& view) {
    std::vector<std::string> out;
    collect(view, out);
    return out;
}

// Where `text` first appears from `from` on (a line starting with it); npos
// when it does not.
size_t at(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(text, 0) == 0) return i;
    return std::string::npos;
}

std::string dump(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  | " + l + "\n";
    return out;
}

// The texts appear, in this order.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t last = 0;
    for (const auto& text : wanted) {
        const size_t i = at(lines, text, last);
        ASSERT_NE(i, std::string::npos) << "missing or out of order: " << text << "\n" << dump(lines);
        last = i;
    }
}

std::vector<GoldRadio*> radios(ui::View& view) {
    std::vector<GoldRadio*> out;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        for (const auto& sub : v.subviews()) {
            if (auto* r = dynamic_cast<GoldRadio*>(sub.get())) out.push_back(r);
            walk(*sub);
        }
    };
    walk(view);
    return out;
}

ui::Button* buttonTitled(ui::View& view, const std::string& title) {
    ui::Button* found = nullptr;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        for (const auto& sub : v.subviews()) {
            if (auto* b = dynamic_cast<ui::Button*>(sub.get()); b && b->title() == title) found = b;
            walk(*sub);
        }
    };
    walk(view);
    return found;
}

// Section labels are drawn in capitals.
std::string section(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string applyGlance() { return "Apply \u201C" + Persona::atAGlance().name + "\u201D"; }

class ArrangementPane : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(makeOwnLogo());
        fs::makeDirs(SUPPORT_DIR);
        AccountGate::isOpen = true;
        setup = DisplayProfiles::liveConfigID();
        ASSERT_TRUE(DisplayProfiles::isConfigurationID(setup)) << setup;
        host = std::make_shared<ui::View>(platform::Rect{0, 0, SettingsWindowController::defaultPaneWidth, 4000});
    }
    void TearDown() override {
        while (PaneEnvironment::freezeDepth() > 0) PaneEnvironment::endFreeze();
        auto& c = SettingsWindowController::shared();
        if (c.window && c.window != savedWindow_) c.window->orderOut();
        c.window = savedWindow_;
        c.container = nullptr;
        c.current = SettingsWindowController::Pane::general;
        PersonaPaneState::previewID.reset();
        PersonaImages::lastSources.clear();
        GlyphStore::shared().resetForTests();
        AccountGate::isOpen = false;
        Personas::services() = {};
        IconPlan::pathOverride.reset();
        auto& d = platform::Defaults::standard();
        for (const char* key : {Personas::choiceKey, Personas::laptopRoomKey, Personas::layoutProfileKey}) d.remove(key);
        for (const auto& name : fs::listNames(SUPPORT_DIR))
            if (name.rfind("persona-", 0) == 0 || name.rfind("icon-plan", 0) == 0) fs::removeFile(SUPPORT_DIR + "/" + name);
        platform::Appearance::setApplicationDefault(savedLook_);
        platform::ui::Screen::setProvider(savedScreens_);
        BarTest::TearDown();
    }

    std::vector<std::string> built() {
        host->removeAllSubviews();
        SettingsWindowController::shared().buildArrangement(*host);
        return texts(*host);
    }
    // The pane in the controller's host, as the Settings window shows it.
    void showInHost() {
        auto& c = SettingsWindowController::shared();
        c.container = host;
        c.current = SettingsWindowController::Pane::arrangement;
        c.renderPane();
    }

    std::string setup;
    std::shared_ptr<ui::View> host;

private:
    std::shared_ptr<ui::Window> savedWindow_ = SettingsWindowController::shared().window;
    platform::Appearance savedLook_ = platform::Appearance::applicationDefault();
    std::shared_ptr<platform::ui::ScreenProvider> savedScreens_ = platform::ui::Screen::provider();
};

} // namespace

// ---- Wording

TEST(ArrangementPaneText, CountsAndCurtainPicksReadAsSentences) {
    struct Case {
        PersonaPlan plan;
        std::string summary;
    };
    const Case cases[] = {
        {planOf({icon("A", Kind::shown, BarCluster::time), icon("B", Kind::shown, BarCluster::power)}),
         "Two icons in two groups. Every icon is on the bar."},
        {planOf({icon("A", Kind::shown, BarCluster::time), icon("B", Kind::clusterWaits)}),
         "One icon in one group. One icon waits behind the curtain, one click on the Orvelline button away."},
        {planOf({icon("A", Kind::noRoom), icon("B", Kind::keptHidden), icon("C", Kind::pinned)}),
         "Zero icons in zero groups. Two icons wait behind the curtain, one click on the Orvelline button away."},
    };
    for (const auto& c : cases) EXPECT_EQ(PersonaPaneText::summary(c.plan), c.summary);

    EXPECT_EQ(PersonaPaneText::curtainPicks(0), std::nullopt);
    EXPECT_EQ(PersonaPaneText::curtainPicks(1), "Your one curtain pick stays behind the curtain.");
    EXPECT_EQ(PersonaPaneText::curtainPicks(12), "Your 12 curtain picks stay behind the curtain.");
    EXPECT_EQ(PersonaPaneText::idlePhrase(), "five minutes");
    EXPECT_EQ(PersonaPaneText::laptopFit(planOf({icon("A", Kind::shown)})),
              "What fits right of the notch: one icon. The rest are one click away, and the bar changes back when "
              "the monitor returns.");
}

TEST(ArrangementPaneText, TheGroupsCardNotesNameWhyIconsWait) {
    const PersonaPlan plan = planOf({
        icon("Clock", Kind::shown, BarCluster::time),
        icon("Stats", Kind::duplicate, BarCluster::health, "orvelline.metrics"),
        icon("Notes", Kind::clusterWaits, BarCluster::tools),
        icon("Vault", Kind::keptHidden),
        icon("Drive", Kind::keptBehind),
        icon("Tool", Kind::alwaysBehind),
        icon("Full", Kind::clusterFull),
        icon("Room", Kind::noRoom),
        icon("Pin", Kind::pinned),
        icon("Temp", Kind::duplicate, BarCluster::health, "orvelline.weather"),
    });
    const Persona& p = Persona::atAGlance();
    EXPECT_EQ(PersonaPaneText::duplicatesNote(plan),
              "Behind the curtain because Orvelline already shows the same thing: Stats matches orvelline.metrics; "
              "Temp matches orvelline.weather.");
    EXPECT_EQ(PersonaPaneText::alsoBehindNote(plan, p),
              std::string("Also behind the curtain: Notes (") + title(BarCluster::tools) + " waits there in " +
                  p.name + "), Vault (you keep it in Row 2), Drive (you keep it in Row 1), Tool (opened from its own "
                           "window).");
    const PersonaPlan plain = planOf({icon("Clock", Kind::shown), icon("Full", Kind::clusterFull)});
    EXPECT_EQ(PersonaPaneText::duplicatesNote(plain), std::nullopt);
    EXPECT_EQ(PersonaPaneText::alsoBehindNote(plain, p), std::nullopt);
}

TEST(ArrangementPaneText, TheButtonAndStatusFollowThePreviewAndTheChoice) {
    const Persona &glance = Persona::atAGlance(), &own = Persona::ownOrder(), &all = Persona::everything();
    struct Case {
        const Persona& previewed;
        const Persona& chosen;
        std::optional<std::string> button;
    };
    const Case cases[] = {
        {glance, glance, "Arrange Again"},
        {own, own, std::nullopt},
        {glance, own, "Apply \u201C" + glance.name + "\u201D"},
        {all, glance, "Apply \u201C" + all.name + "\u201D"},
        {own, glance, "Put Back My Order"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersonaPaneText::button(c.previewed, c.chosen), c.button) << c.previewed.id << " / " << c.chosen.id;

    EXPECT_EQ(PersonaPaneText::status(true, true, glance),
              "An update to " + glance.name + " is ready. Your drags stay until you arrange again.");
    EXPECT_EQ(PersonaPaneText::status(false, false, own), "This Mac keeps your own order.");
    EXPECT_EQ(PersonaPaneText::status(false, true, glance),
              glance.name + " arranges this Mac. Icons you drag stay put until you arrange again.");
}

// ---- The pane on the bar

TEST_F(ArrangementPane, ThePreviewIsTheClickedPersonaElseTheChosenArrangerElseAtAGlance) {
    EXPECT_EQ(PersonaPaneState::previewed().id, Persona::atAGlance().id) << "own order chosen, nothing previewed";
    platform::Defaults::standard().set(Personas::choiceKey, platform::Value(std::string("everything")));
    EXPECT_EQ(PersonaPaneState::previewed().id, "everything");
    PersonaPaneState::previewID = "own";
    EXPECT_EQ(PersonaPaneState::previewed().id, "own");
    PersonaPaneState::previewID = "no-such-persona";
    EXPECT_EQ(PersonaPaneState::previewed().id, "everything") << "an unknown preview falls back to the chosen one";
}

TEST_F(ArrangementPane, WithOwnOrderChosenThePanePreviewsAtAGlanceAndOffersToApplyIt) {
    const auto inv = Personas::inventory();
    ASSERT_TRUE(inv);
    const auto lines = built();
    EXPECT_NE(at(lines, "Pick a persona to group your icons, with date, time and power top right."), std::string::npos);
    const Persona& glance = Persona::atAGlance();
    const auto guesses = ClusterGuesses::load();
    const PersonaPlan desk =
        PersonaPlanner::plan(glance, inv->entries, BarVariant::desk(), inv->keptHidden, inv->keptBehind, guesses);

    std::vector<std::string> order = {
        "Arrangement",
        section("Personas"),
        "A persona groups your icons by purpose. Click one to preview it below; icons move after you press the "
        "button, once you have been away from the keyboard for five minutes.",
        glance.name + "  ·  recommended",
        glance.summary,
        Persona::essentials().name,
        Persona::everything().name,
        Persona::ownOrder().name + "  ·  in use on this Mac",
        section(glance.name + ": with your monitor"),
        PersonaPaneText::summary(desk),
        section(glance.name + ": on the laptop screen"),
        section("Groups"),
        "Listed from the top-right corner, moving left.",
    };
    for (const auto& group : desk.groups()) order.push_back(title(group.cluster));
    for (const std::string& tail : {"[" + applyGlance() + "]", std::string("This Mac keeps your own order."),
                                    std::string("Icons move one at a time, after five minutes away from the keyboard. "
                                                "This choice is for this Mac; your other Macs keep their own.")})
        order.push_back(tail);
    expectInOrder(lines, order);

    const auto rs = radios(*host);
    ASSERT_EQ(rs.size(), Persona::builtIns().size());
    for (size_t i = 0; i < rs.size(); ++i) {
        // Nothing clicked yet: the filled radio is the one in use.
        EXPECT_EQ(rs[i]->state() == ui::ControlState::On, Persona::builtIns()[i].id == Persona::ownOrder().id) << i;
        EXPECT_EQ(rs[i]->accessibilityLabel(), Persona::builtIns()[i].name);
        EXPECT_EQ(rs[i]->buttonType(), ui::ButtonType::Radio);
        EXPECT_EQ(rs[i]->frame().height(), GoldRadio::side);
    }
    EXPECT_EQ(at(lines, "Arrange Again"), std::string::npos);
}

TEST_F(ArrangementPane, TheLaptopSectionDrawsTheNotchedBarOnlyWhenTheRoomIsKnown) {
    // One plain display: no room right of a notch is measured.
    platform::ui::Screen::setProvider(std::make_shared<platform::ui::InMemoryScreenProvider>(
        std::vector<platform::ui::ScreenDescription>{
            platform::ui::InMemoryScreenProvider::external(7, {0, 0, 1920, 1080})}));
    ASSERT_FALSE(Personas::rightOfNotch());
    const std::string fullBar = "This Mac's screen shows the full bar, so the laptop bar matches the one above.";
    auto lines = built();
    EXPECT_NE(at(lines, fullBar), std::string::npos) << dump(lines);
    EXPECT_EQ(at(lines, "What fits right of the notch: "), std::string::npos);

    platform::Defaults::standard().set(Personas::laptopRoomKey, platform::Value(260.0));
    lines = built();
    EXPECT_EQ(at(lines, fullBar), std::string::npos);
    EXPECT_NE(at(lines, "What fits right of the notch: "), std::string::npos) << dump(lines);
}

TEST_F(ArrangementPane, WithoutThePermissionOnlyTheWayToGrantItShows) {
    revokeAccessibility();
    Permissions::invalidate();
    const auto lines = built();
    EXPECT_EQ(lines.back(), "Arranging needs permission to read your menu bar. Allow it in Menu Bar Items, then come "
                            "back here.")
        << dump(lines);
    EXPECT_NE(at(lines, section("One permission away")), std::string::npos);
    EXPECT_TRUE(radios(*host).empty());
    EXPECT_EQ(SettingsWindowController::buttons(*host).size(), 0u);
}

TEST_F(ArrangementPane, ABarThatCannotBeReadKeepsTheRadiosStatusAndButton) {
    PaneEnvironment::beginFreeze();
    PaneEnvironment::inject("personaInventory", std::optional<Personas::Inventory>());
    const auto lines = built();
    PaneEnvironment::endFreeze();
    EXPECT_NE(at(lines, "Orvelline draws the picture once it can read your menu bar."), std::string::npos)
        << dump(lines);
    EXPECT_EQ(at(lines, section("Groups")), std::string::npos);
    EXPECT_EQ(radios(*host).size(), Persona::builtIns().size());
    EXPECT_NE(at(lines, "[" + applyGlance() + "]"), std::string::npos);
    EXPECT_NE(at(lines, "This Mac keeps your own order."), std::string::npos);
}

TEST_F(ArrangementPane, PreviewingOwnOrderExplainsItAndTheButtonFollowsTheChoice) {
    const std::string note = "Your drags set the order, and Orvelline keeps it separately for the monitor and for "
                             "the laptop screen. You stay in charge of every icon.";
    PersonaPaneState::previewID = "own";
    auto lines = built();
    EXPECT_NE(at(lines, note), std::string::npos);
    EXPECT_NE(at(lines, section("Your own order")), std::string::npos);
    EXPECT_EQ(at(lines, section(Persona::atAGlance().name + ": with your monitor")), std::string::npos);
    EXPECT_TRUE(SettingsWindowController::buttons(*host).size() == Persona::builtIns().size())
        << "own order chosen and previewed: the radios, no button";
    EXPECT_NE(at(lines, "This Mac keeps your own order."), std::string::npos);

    platform::Defaults::standard().set(Personas::choiceKey, platform::Value(std::string("glance")));
    lines = built();
    EXPECT_NE(at(lines, "[Put Back My Order]"), std::string::npos) << dump(lines);
    PersonaPaneState::previewID.reset();
    lines = built();
    EXPECT_NE(at(lines, "[Arrange Again]"), std::string::npos) << dump(lines);
    EXPECT_NE(at(lines, Persona::atAGlance().name + "  ·  in use on this Mac"), std::string::npos);
}

TEST_F(ArrangementPane, ARadioPreviewsItsPersonaAndATagOutsideTheListIsIgnored) {
    showInHost();
    auto& c = SettingsWindowController::shared();
    const auto before = host->subviews();
    c.previewPersona(int(Persona::builtIns().size()));
    c.previewPersona(-1);
    EXPECT_EQ(host->subviews(), before) << "nothing rebuilt";
    EXPECT_FALSE(PersonaPaneState::previewID);

    radios(*host)[2]->performClick();
    EXPECT_EQ(PersonaPaneState::previewID, "everything");
    const auto rs = radios(*host);
    ASSERT_EQ(rs.size(), Persona::builtIns().size());
    EXPECT_EQ(rs[2]->state(), ui::ControlState::On);
    EXPECT_EQ(rs[0]->state(), ui::ControlState::Off);
    EXPECT_NE(at(texts(*host), section(Persona::everything().name + ": with your monitor")), std::string::npos);
    EXPECT_TRUE(buttonTitled(*host, "Apply \u201C" + Persona::everything().name + "\u201D"));
}

TEST_F(ArrangementPane, TheButtonChoosesArrangesAgainAndPutsTheOrderBack) {
    const IconPlan person = IconPlan::load();
    showInHost();

    // Apply: the persona is chosen and the setup arranged, with the way back kept.
    ui::Button* apply = buttonTitled(*host, applyGlance());
    ASSERT_TRUE(apply);
    apply->performClick();
    landWalks(); // the arrangement lands with its reading of the bar, and the pane shows it
    EXPECT_EQ(Personas::chosenID(), "glance");
    EXPECT_FALSE(PersonaPaneState::previewID);
    const auto stamp = Personas::stamp(setup);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->persona, "glance");
    const auto planned = Personas::preview(Persona::atAGlance());
    ASSERT_TRUE(planned);
    EXPECT_EQ(stamp->mainOrder, planned->mainOrder);
    const auto wayBack = Personas::before(setup);
    ASSERT_TRUE(wayBack);
    EXPECT_EQ(wayBack->plan, person);
    EXPECT_NE(IconPlan::load(), person) << "the persona's plan of sides is saved";
    EXPECT_TRUE(buttonTitled(*host, "Arrange Again")) << dump(texts(*host));

    // Arrange again: a fresh stamp, the same way back.
    Personas::save({stamp->persona, stamp->personaName, stamp->version, stamp->laptop, {"stale"}, 1, std::nullopt},
                   setup);
    buttonTitled(*host, "Arrange Again")->performClick();
    landWalks();
    const auto again = Personas::stamp(setup);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mainOrder, planned->mainOrder);
    EXPECT_GT(again->appliedAt, 1);
    EXPECT_EQ(Personas::before(setup)->plan, person);
    EXPECT_NE(eventLogText().find("you asked to arrange again"), std::string::npos);

    // Put back: own order chosen, the stamp gone and the person's plan back.
    radios(*host)[3]->performClick();
    ui::Button* putBack = buttonTitled(*host, "Put Back My Order");
    ASSERT_TRUE(putBack);
    putBack->performClick();
    EXPECT_EQ(Personas::chosenID(), "own");
    EXPECT_FALSE(Personas::stamp(setup));
    EXPECT_EQ(IconPlan::load(), person);
    EXPECT_FALSE(buttonTitled(*host, "Put Back My Order"));
    EXPECT_NE(at(texts(*host), "This Mac keeps your own order."), std::string::npos);
}

TEST_F(ArrangementPane, ShowsInAWindow) {
    auto window = ui::Window::make({80, 80, SettingsWindowController::defaultPaneWidth, 700});
    SettingsWindowController::shared().window = window;
    showInHost();
    window->setContentView(host);
    window->orderFront();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(radios(*window->contentView()).size(), Persona::builtIns().size());
    auto shot = SettingsWindowController::capture(*host, true);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->writePNG(
        (std::filesystem::path(ORV_BINARY_DIR) / "settings-renders" / "arrangement-window.png").string()));
}

TEST_F(ArrangementPane, NewGuessesRedrawTheShownPaneAndAFrozenRenderNeverAsks) {
    const std::string os = server().osVersion();
    ASSERT_TRUE(server().setOsVersion("26.1"));
    ASSERT_TRUE(platform::model::reset());
    ASSERT_TRUE(platform::model::setAvailable(true));
    ASSERT_TRUE(platform::model::setOtherwise(std::string("tools")));
    platform::ws::AppSpec spec;
    spec.bundleId = "com.example.widgetry";
    spec.name = "Widgetry";
    spec.bundlePath = "/Applications/Widgetry.app";
    spec.executablePath = "/Applications/Widgetry.app/Contents/MacOS/Widgetry";
    platform::ws::ItemSpec item;
    item.autosave = "widgetry";
    item.description = "Widgetry";
    spec.items.push_back(item);
    ASSERT_TRUE(server().install(spec));
    ASSERT_TRUE(server().launch("com.example.widgetry"));

    ASSERT_TRUE(ArrangementVerb::render(orvtest::scratchRoot() + "/frozen").landed);
    platform::Clock::advance(30);
    EXPECT_TRUE(platform::model::asked().empty()) << "a frozen render asked the model";

    PersonaPaneState::previewID = Persona::everything().id; // every group on the desk bar
    showInHost();
    platform::Clock::advance(30);
    EXPECT_FALSE(platform::model::asked().empty());
    const auto lines = texts(*host);
    bool guessed = false;
    for (const auto& l : lines) guessed = guessed || l.find("Widgetry (Orvelline's guess)") != std::string::npos;
    EXPECT_TRUE(guessed) << "the shown pane was not redrawn with the guess\n" << dump(lines);

    (void)platform::model::reset();
    (void)fs::removeFile(ClusterGuesses::path());
    (void)server().setOsVersion(os);
}

// ---- The arrangement verb

TEST_F(ArrangementPane, TheVerbRendersBothAppearancesTrimmedToThePane) {
    const std::string dir = orvtest::scratchRoot() + "/renders/nested";
    const auto o = ArrangementVerb::render(dir);
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(o.summary.rfind("Rendered the Arrangement pane: " + dir + "/arrangement-light.png (640x", 0), 0u)
        << o.summary;
    EXPECT_NE(o.summary.find(", " + dir + "/arrangement-dark.png (640x"), std::string::npos) << o.summary;
    EXPECT_FALSE(PaneEnvironment::frozen());
    for (const char* name : {"light", "dark"}) {
        const auto bitmap = platform::Bitmap::readPNG(dir + "/arrangement-" + std::string(name) + ".png");
        ASSERT_TRUE(bitmap) << name;
        EXPECT_EQ(bitmap->pixelWidth(), 640);
        EXPECT_NE(o.summary.find("(640x" + std::to_string(bitmap->pixelHeight()) + "pt)"), std::string::npos);
        orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/settings/reference",
                                 std::string("arrangement-") + name, std::string(ORV_BINARY_DIR) + "/settings-renders",
                                 "ORV_UPDATE_SETTINGS_REFERENCES");
    }
}

TEST_F(ArrangementPane, TheVerbRefusesFoldersItMustNotWriteInto) {
    const std::string base = orvtest::scratchRoot() + "/refusals";
    ASSERT_TRUE(fs::makeDirs(base + "/real"));
    ASSERT_TRUE(fs::writeAtomic(base + "/file", "x"));
    ASSERT_EQ(::symlink((base + "/real").c_str(), (base + "/link").c_str()), 0);
    struct Case {
        std::string dir, summary;
    };
    const Case cases[] = {
        {"relative/out", "Refused: give an absolute folder (got 'relative/out')."},
        {base + "/link", "Refused: " + base + "/link is a link; give a real folder."},
        {base + "/link/below", "Refused: " + base + "/link is a link; give a real folder."},
        {base + "/file", "Could not make " + base + "/file: it is not a folder"},
        {base + "/file/below", "Could not make " + base + "/file/below: "},
    };
    for (const auto& c : cases) {
        const auto o = ArrangementVerb::render(c.dir);
        EXPECT_FALSE(o.landed) << c.dir;
        EXPECT_EQ(o.summary.rfind(c.summary, 0), 0u) << o.summary;
    }
    EXPECT_FALSE(fs::exists("relative"));
    EXPECT_TRUE(fs::listNames(base + "/real").empty()) << "nothing written through the link";

    // A file in the way of one picture: that appearance fails with the reason, the other lands.
    const std::string partly = base + "/partly";
    ASSERT_TRUE(fs::makeDirs(partly + "/arrangement-dark.png"));
    const auto o = ArrangementVerb::render(partly);
    EXPECT_FALSE(o.landed);
    EXPECT_NE(o.summary.find(partly + "/arrangement-light.png (640x"), std::string::npos) << o.summary;
    EXPECT_NE(o.summary.find("dark: the capture failed ("), std::string::npos) << o.summary;
}

TEST_F(ArrangementPane, TheVerbReportsEachIconsSeatsAndPictures) {
    auto inv = Personas::inventory();
    ASSERT_TRUE(inv);
    ASSERT_FALSE(inv->entries.empty());
    const auto o = ArrangementVerb::report(inv);
    ASSERT_TRUE(o.landed) << o.summary;
    const json j = json::parse(o.summary);
    EXPECT_EQ(j["persona"], Persona::atAGlance().name);
    EXPECT_EQ(j["curtainPicks"], inv->keptHidden.size() + inv->keptBehind.size());
    EXPECT_EQ(j["row2Picks"], inv->keptHidden.size());
    for (const char* key : {"inUse", "level", "concealed", "lastError", "leavingWithCurtain", "row2OpenedFor", "appliedAt"})
        EXPECT_TRUE(j["conceal27"].contains(key)) << key;
    ASSERT_EQ(j["icons"].size(), inv->entries.size());
    int counted = 0;
    for (const auto& [source, n] : j["pictures"].items()) counted += n.get<int>();
    EXPECT_EQ(counted, int(inv->placed.size()));
    const std::set<std::string> tiers = {"Main Stage", "Row 1", "Row 2"};
    for (const auto& i : j["icons"]) {
        EXPECT_TRUE(tiers.count(i["personaSeat"].get<std::string>())) << i.dump();
        EXPECT_EQ(i["picture"], PersonaImages::lastSources.at(i["key"].get<std::string>()));
    }
    EXPECT_EQ(o.summary, json::parse(o.summary).dump(2)) << "pretty, keys sorted";

    // Own order previewed: the persona arranges nothing.
    PersonaPaneState::previewID = "own";
    const json own = json::parse(ArrangementVerb::report(inv).summary);
    for (const auto& i : own["icons"]) EXPECT_EQ(i["personaSeat"], "persona arranges nothing");

    EXPECT_EQ(ArrangementVerb::report(std::nullopt).summary, ArrangementVerb::notMeasured);
    EXPECT_FALSE(ArrangementVerb::report(std::nullopt).landed);
}

TEST_F(ArrangementPane, AnAlwaysHiddenIconsSeatNamesTheSecondDividerWhenItIsOff) {
    auto inv = Personas::inventory();
    ASSERT_TRUE(inv);
    const BarEntry* other = nullptr;
    for (const auto& e : inv->entries)
        if (!e.ownReadout && e.key == e.bundle) other = &e;
    ASSERT_TRUE(other);
    IconPlan plan = IconPlan::load();
    plan.alwaysHide.push_back(other->bundle);
    ASSERT_TRUE(plan.save(false));
    struct Case {
        bool two;
        const char* seat;
    };
    for (const Case c : {Case{false, "Row 2 (hidden with Row 1: the second divider is off)"}, Case{true, "Row 2"}}) {
        CurtainState::store().set(CurtainState::twoDividersKey, platform::Value(c.two));
        const json j = json::parse(ArrangementVerb::report(inv).summary);
        bool seen = false;
        for (const auto& i : j["icons"])
            if (i["key"] == other->key) {
                EXPECT_EQ(i["yourSeat"], c.seat);
                seen = true;
            }
        EXPECT_TRUE(seen);
    }
    CurtainState::store().remove(CurtainState::twoDividersKey);
}

TEST_F(ArrangementPane, ASecondArmLeavesTheFirstHandlerInPlace) {
    RemoteVerb::resetForTests();
    ArrangementVerb::arm();
    EXPECT_TRUE(ArrangementVerb::isArmed());
    int sentinel = 0;
    RemoteVerb::handle(ArrangementVerb::requestName(), [&sentinel](const platform::Notification&, RemoteVerb::Reply) {
        ++sentinel;
    });
    ArrangementVerb::arm();
    RemoteVerb::handlerFor(ArrangementVerb::requestName())(platform::Notification{}, {});
    EXPECT_EQ(sentinel, 1) << "arming again replaced the handler";
    RemoteVerb::resetForTests();
}

int featureCount(const std::string& id) {
    for (const auto& s : Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

TEST_F(ArrangementPane, TheHandlerWalksOffTheMainThreadThenAnswersAndCounts) {
    RemoteVerb::resetForTests();
    ArrangementVerb::arm();
    struct Case {
        std::optional<std::string> dir;
        const char* feature;
        const char* summary;
    };
    const std::string dir = orvtest::scratchRoot() + "/asked";
    for (const Case& c : {Case{dir, "remote.render_pane", "Rendered the Arrangement pane: "},
                          Case{std::nullopt, "remote.arrangement", "{"}}) {
        platform::Notification request;
        request.name = ArrangementVerb::requestName();
        if (c.dir) request.userInfo["dir"] = *c.dir;
        std::optional<std::pair<std::string, bool>> answer;
        const int before = featureCount(c.feature);
        RemoteVerb::handlerFor(ArrangementVerb::requestName())(
            request, [&answer](const std::string& summary, bool landed, std::optional<bool> attempted) {
                EXPECT_EQ(attempted, true);
                answer = std::pair{summary, landed};
            });
        EXPECT_FALSE(answer) << "answered before the walk off the main thread landed";
        ASSERT_TRUE(orvtest::settleOffMainWork());
        platform::Clock::advance(0.1);
        ASSERT_TRUE(answer) << c.feature;
        EXPECT_TRUE(answer->second) << answer->first;
        EXPECT_EQ(answer->first.rfind(c.summary, 0), 0u) << answer->first;
        EXPECT_EQ(featureCount(c.feature), before + 1);
    }
    EXPECT_FALSE(PaneEnvironment::frozen());
    RemoteVerb::resetForTests();
}

// ---- The persona dump

TEST(PersonaDumpText, NamesArePaddedOrCutToTheColumn) {
    EXPECT_EQ(PersonaDump::fitted("Clock", 22), "Clock                 ");
    EXPECT_EQ(PersonaDump::fitted("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 22), "ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(PersonaDump::fitted("Caf\u00e9 \u00e9t\u00e9", 10), "Caf\u00e9 \u00e9t\u00e9  ") << "characters, not bytes";
}

TEST_F(ArrangementPane, TheDumpListsTheBarAndEveryArrangingPersonaOnDeskAndLaptop) {
    const auto inv = Personas::inventory();
    ASSERT_TRUE(inv);
    const std::string text = PersonaDump::text(inv);
    EXPECT_EQ(text.rfind(std::to_string(inv->entries.size()) + " icons, ", 0), 0u) << text;
    for (const auto& e : inv->entries) EXPECT_NE(text.find(PersonaDump::fitted(e.name, 22) + " "), std::string::npos);
    for (const Persona& p : Persona::builtIns())
        for (const char* kind : {", desk: ", ", laptop: "})
            EXPECT_EQ(text.find("\n" + p.name + kind) != std::string::npos, p.automatic) << p.id << kind;
    EXPECT_NE(text.find("\n  Right to left: "), std::string::npos);
    EXPECT_EQ(PersonaDump::text(std::nullopt),
              "NOT MEASURED: the bar could not be read (Accessibility, or a walk that did not finish)\n");
    EXPECT_TRUE(Personas::stamp(setup) == std::nullopt) << "the dump changes nothing";
}

// The running app's renders, named by the arrangement verb's command-line
// check (ORV_ARRANGEMENT_RENDERS), compared with the reviewed pictures.
TEST(ArrangementAppRender, LooksLikeTheReviewedPane) {
    const char* dir = std::getenv("ORV_ARRANGEMENT_RENDERS");
    if (!dir || !*dir) GTEST_SKIP() << "run by the arrangement verb's command-line check";
    for (const char* name : {"light", "dark"}) {
        const auto bitmap = platform::Bitmap::readPNG(std::string(dir) + "/arrangement-" + name + ".png");
        ASSERT_TRUE(bitmap) << name;
        orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/settings/reference",
                                 std::string("arrangement-app-") + name,
                                 std::string(ORV_BINARY_DIR) + "/settings-renders", "ORV_UPDATE_SETTINGS_REFERENCES");
    }
}
