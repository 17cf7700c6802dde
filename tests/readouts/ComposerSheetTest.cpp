// The battery composer sheet: its rows and heights, the keyboard on Done,
// chip moves and removals with the focus following, the Add menu, the
// per-state switch, the default design, every edit stored and applied at
// once; and the composition self test over the shipped and broken tables.
#include <gtest/gtest.h>

#include <map>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/readouts/ComposeSelfTest.hpp"
#include "Orvelline/readouts/ComposerSheet.hpp"
#include "Orvelline/readouts/ElementChip.hpp"
#include "Orvelline/readouts/ReadoutComposer.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/panels/PanelsTestSupport.hpp"

using namespace orv;
using platform::ui::Event;
using platform::ui::EventType;
using platform::ui::View;
namespace keycode = platform::ui::keycode;
using E = BarElement;
using S = PowerState;

namespace {

constexpr uint64_t kSheetCommand = platform::ui::modifier::command;

class ComposerSheetTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        paneltest::PanelsTest::SetUp();
        QVPopupPresenter::shared().resetForTests();
        (void)platform::Defaults::standard().remove(CompositionStore::batteryKey);
        SettingsBridge::syncBattery = [this] { ++syncs; };
        sheet = std::make_unique<ComposerSheet>();
    }
    void TearDown() override {
        sheet.reset();
        QVPopupPresenter::shared().resetForTests();
        SettingsBridge::syncBattery = nullptr;
        (void)platform::Defaults::standard().remove(CompositionStore::batteryKey);
        paneltest::PanelsTest::TearDown();
    }
    void open(const ItemComposition& stored) {
        ASSERT_TRUE(CompositionStore::setBattery(stored));
        sheet->show(nullptr, [this] { ++changes; });
    }
    static std::optional<std::string> storedText() {
        return platform::Defaults::standard().getData(CompositionStore::batteryKey);
    }
    View* row(S state) const { return sheet->body()->findView(std::string("row.") + std::string(rawValue(state))); }
    // The chips of a row, left to right.
    std::vector<ElementChip*> chips(S state) const {
        std::vector<ElementChip*> out;
        if (auto* r = row(state))
            for (const auto& v : r->subviews())
                if (auto* c = dynamic_cast<ElementChip*>(v.get())) out.push_back(c);
        return out;
    }
    std::vector<std::string> titles(S state) const {
        std::vector<std::string> out;
        for (auto* c : chips(state)) out.push_back(c->title());
        return out;
    }
    static void key(int code, uint64_t mods = 0) {
        platform::ui::Application::shared().sendEvent(Event::key(EventType::KeyDown, code, "", nullptr, mods));
    }
    static void click(View& v) {
        const auto r = v.convertRectToScreen(v.bounds());
        auto& app = platform::ui::Application::shared();
        app.sendEvent(Event::mouse(EventType::LeftMouseDown, {r.midX(), r.midY()}));
        app.sendEvent(Event::mouse(EventType::LeftMouseUp, {r.midX(), r.midY()}));
    }
    platform::ui::Window& panel() const { return *sheet->window(); }
    std::string focused() const {
        auto* chip = dynamic_cast<ElementChip*>(panel().firstResponder());
        return chip ? chip->focusKey : "(no chip)";
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        sheet->body()->visit([&](View& v) {
            if (auto* t = dynamic_cast<platform::ui::TextField*>(&v)) out.push_back(t->text());
            return true;
        });
        return out;
    }

    std::unique_ptr<ComposerSheet> sheet;
    int syncs = 0;
    int changes = 0;
};

const ItemComposition kThree({E::icon, E::percent, E::timeRemaining});

bool hasLabel(const std::vector<std::string>& labels, const std::string& text) {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
}

TEST_F(ComposerSheetTest, OneRowIs240PointsHighAndFourLabelledRows516) {
    open(kThree);
    EXPECT_EQ(panel().title(), "Edit the battery item");
    EXPECT_EQ(sheet->body()->frame().size, (platform::Size{560, 240}));
    EXPECT_EQ(panel().contentRect().size, (platform::Size{560, 240}));
    ASSERT_TRUE(row(S::draining));
    EXPECT_EQ(row(S::draining)->frame(), (platform::Rect{0, 52, 560, 92}));
    for (S state : {S::charged, S::charging, S::paused}) EXPECT_FALSE(row(state));
    for (S state : allPowerStates) EXPECT_FALSE(hasLabel(labels(), std::string(title(state))));
    EXPECT_TRUE(hasLabel(labels(), "What the battery item prints"));

    const std::string before = *storedText();
    sheet->rebuild();
    click(*sheet->body()->findView("perState"));
    EXPECT_EQ(sheet->body()->frame().size, (platform::Size{560, 516}));
    EXPECT_EQ(panel().contentRect().size.height, 516);
    double y = 516 - 188;
    for (S state : allPowerStates) {
        SCOPED_TRACE(std::string(rawValue(state)));
        ASSERT_TRUE(row(state));
        EXPECT_EQ(row(state)->frame().origin.y, y);
        y -= 92;
        EXPECT_EQ(titles(state), (std::vector<std::string>{"Battery icon", "Percentage", "Time"}));
    }
    const auto l = labels();
    std::vector<std::string> rowTitles;
    for (const auto& text : l)
        if (text == "Charged" || text == "Charging" || text == "On battery" || text == "Holding") rowTitles.push_back(text);
    EXPECT_EQ(rowTitles, (std::vector<std::string>{"Charged", "Charging", "On battery", "Holding"}));
    EXPECT_NE(*storedText(), before);
    EXPECT_TRUE(CompositionStore::battery().perState);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ComposerSheetTest, ItOpensOnDoneAndReturnOrEscapeOnlyClose) {
    for (int closing : {keycode::returnKey, keycode::escape}) {
        SCOPED_TRACE(closing);
        open(kThree);
        const auto before = storedText();
        ASSERT_TRUE(panel().isVisible());
        EXPECT_TRUE(panel().isKey());
        auto* done = dynamic_cast<platform::ui::Button*>(panel().firstResponder());
        ASSERT_TRUE(done);
        EXPECT_EQ(done->title(), "Done");
        EXPECT_EQ(done->frame(), (platform::Rect{450, 12, 88, 26}));
        key(closing);
        EXPECT_FALSE(panel().isVisible());
        EXPECT_EQ(storedText(), before);
        EXPECT_EQ(syncs, 0);
    }

    // Over a visible window it is a sheet of that window; Done ends it.
    auto settings = platform::ui::Window::make({100, 100, 700, 600});
    settings->makeKeyAndOrderFront();
    sheet->show(settings.get(), {});
    EXPECT_EQ(settings->attachedSheet(), sheet->window());
    EXPECT_TRUE(panel().isKey());
    sheet->done();
    EXPECT_FALSE(settings->attachedSheet());
    EXPECT_FALSE(panel().isVisible());
    settings->close();
}

TEST_F(ComposerSheetTest, MovesAndRemovalsKeepTheKeyboardOnTheChip) {
    open(kThree);
    ASSERT_TRUE(panel().makeFirstResponder(chips(S::draining)[0]));
    key(keycode::rightArrow, kSheetCommand);
    EXPECT_EQ(titles(S::draining), (std::vector<std::string>{"Percentage", "Battery icon", "Time"}));
    EXPECT_EQ(focused(), "draining#1");
    EXPECT_EQ(chips(S::draining)[1]->title(), "Battery icon");
    EXPECT_EQ(CompositionStore::battery(), ItemComposition({E::percent, E::icon, E::timeRemaining}));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(platform::ui::feedback::recorded().back(), "announce Battery icon moved to position 2 of 3");

    // The first chip cannot go further left: spoken, signalled, nothing stored.
    ASSERT_TRUE(panel().makeFirstResponder(chips(S::draining)[0]));
    key(keycode::leftArrow, kSheetCommand);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(platform::ui::feedback::hapticCount(), 1);

    // Chips sit 8 points apart from x 22, the Add pull-down after the last.
    const auto row3 = chips(S::draining);
    EXPECT_EQ(row3[0]->frame().origin, (platform::Point{22, 10}));
    EXPECT_EQ(row3[1]->frame().minX(), row3[0]->frame().maxX() + 8);
    EXPECT_EQ(row(S::draining)->findView("add")->frame(),
              (platform::Rect{row3[2]->frame().maxX() + 8, 10, 108, 26}));

    ASSERT_TRUE(panel().makeFirstResponder(row3[2]));
    key(keycode::deleteBackward);
    EXPECT_EQ(titles(S::draining), (std::vector<std::string>{"Percentage", "Battery icon"}));
    EXPECT_EQ(focused(), "draining#1");
    key(keycode::deleteBackward);
    EXPECT_EQ(focused(), "draining#0");
    EXPECT_EQ(CompositionStore::battery(), ItemComposition({E::percent}));
    EXPECT_EQ(syncs, 3);

    // The only chip stays: its remove button is off and says why.
    auto only = chips(S::draining);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_FALSE(only[0]->findView<platform::ui::Button>("chip.remove")->isEnabled());
    EXPECT_EQ(only[0]->toolTip(), "How full the battery is, as a number. This is the last one: to show nothing at "
                                  "all, turn \"Show battery in the menu bar\" off instead.");
    key(keycode::deleteBackward, kSheetCommand);
    EXPECT_EQ(titles(S::draining), std::vector<std::string>{"Percentage"});
    EXPECT_EQ(syncs, 3);
    EXPECT_EQ(platform::ui::feedback::recorded(),
              (std::vector<std::string>{"announce Battery icon moved to position 2 of 3",
                                        "announce Percentage is already first", "haptic generic",
                                        "announce Time removed. 2 elements left.",
                                        "announce Battery icon removed. 1 element left.",
                                        "announce An item has to show something, so Percentage cannot be removed",
                                        "haptic generic"}));
}

TEST_F(ComposerSheetTest, TheAddMenuAppendsEvenAnElementAlreadyThere) {
    open(ItemComposition({E::icon, E::percent}));
    auto* add = dynamic_cast<MenuKitBridge::MKMenuHost*>(row(S::draining)->findView("add"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->accessibilityLabel(), "Add an element");
    click(*add);
    ASSERT_TRUE(add->field->menu()->isOpen());
    key(keycode::downArrow); // Battery icon: …
    key(keycode::downArrow); // Percentage: …
    key(keycode::returnKey);
    EXPECT_EQ(titles(S::draining), (std::vector<std::string>{"Battery icon", "Percentage", "Percentage"}));
    EXPECT_EQ(CompositionStore::battery(), ItemComposition({E::icon, E::percent, E::percent}));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(changes, 1);

    // A request that does not name a state and an element changes nothing.
    platform::ui::MenuItem bad("Add");
    for (std::any request : {std::any(), std::any(std::string("percent")),
                             std::any(std::map<std::string, std::string>{{"state", "draining"}, {"element", "volts"}}),
                             std::any(std::map<std::string, std::string>{{"state", "asleep"}, {"element", "icon"}}),
                             std::any(std::map<std::string, std::string>{{"element", "icon"}})}) {
        bad.representedObject = request;
        sheet->addElement(bad);
    }
    EXPECT_EQ(syncs, 1);
    platform::ui::MenuItem good("Add");
    good.representedObject = std::map<std::string, std::string>{{"state", "charging"}, {"element", "label"}};
    sheet->addElement(good);
    EXPECT_EQ(CompositionStore::battery(), ItemComposition({E::icon, E::percent, E::percent, E::label}));
}

TEST_F(ComposerSheetTest, PerStateEditsStayInTheirRowAndTurningOffKeepsTheDrainingDesign) {
    open(ItemComposition({E::icon, E::percent}));
    click(*sheet->body()->findView("perState"));
    ASSERT_TRUE(panel().makeFirstResponder(chips(S::charging)[0]));
    key(keycode::rightArrow, kSheetCommand);
    EXPECT_EQ(focused(), "charging#1");
    const std::vector<std::string> moved{"Percentage", "Battery icon"}, kept{"Battery icon", "Percentage"};
    for (S state : allPowerStates) EXPECT_EQ(titles(state), state == S::charging ? moved : kept) << rawValue(state);
    click(*sheet->body()->findView("perState"));
    EXPECT_FALSE(row(S::charging));
    EXPECT_EQ(titles(S::draining), (std::vector<std::string>{"Battery icon", "Percentage"}));
    EXPECT_EQ(CompositionStore::battery(), ItemComposition({E::icon, E::percent}));
    EXPECT_EQ(syncs, 3);
}

TEST_F(ComposerSheetTest, RowsWithoutAnEntryShowTheDrainingDesignUntilTheirFirstEdit) {
    ItemComposition partial;
    partial.perState = true;
    partial.states[S::draining] = {E::icon, E::timeRemaining};
    partial.states[S::paused] = {};
    open(partial);
    EXPECT_EQ(titles(S::charged), (std::vector<std::string>{"Battery icon", "Time"}));

    // A stored empty list: no chips, Add at x 22 and the hint beside it.
    EXPECT_TRUE(chips(S::paused).empty());
    EXPECT_EQ(row(S::paused)->findView("add")->frame().origin, (platform::Point{22, 10}));
    const platform::ui::TextField* hint = nullptr;
    row(S::paused)->visit([&](View& v) {
        auto* t = dynamic_cast<platform::ui::TextField*>(&v);
        if (t && t->text() == ComposerSheet::emptyText) hint = t;
        return !hint;
    });
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->frame(), (platform::Rect{140, 14, 300, 16}));
    EXPECT_EQ(std::string(ComposerSheet::emptyText), "Nothing yet. Add something and it appears in the bar.");

    // Each row's preview strip shows that row's state; an edit changes only its own.
    const auto preview = [this](S state) {
        auto* strip = row(state)->findView("strip");
        EXPECT_EQ(strip->frame(), (platform::Rect{348, 52, 190, 30}));
        return strip->findView<platform::ui::TextField>("preview.text")->displayedText().runs().size();
    };
    EXPECT_EQ(preview(S::charged), 2u); // the glyph, then the text
    ASSERT_TRUE(panel().makeFirstResponder(chips(S::charged)[0]));
    key(keycode::deleteBackward);
    EXPECT_EQ(preview(S::charged), 1u);
    EXPECT_EQ(preview(S::draining), 2u);
    const auto stored = CompositionStore::battery();
    EXPECT_EQ(stored.states.at(S::charged), BarElements{E::timeRemaining});
    EXPECT_FALSE(stored.states.count(S::charging));
    EXPECT_EQ(stored.elements(S::draining), (BarElements{E::icon, E::timeRemaining}));
}

TEST_F(ComposerSheetTest, BackToTheDefaultDesignStoresTheShippedDefault) {
    open(ItemComposition({E::label}));
    click(*sheet->body()->findView("reset"));
    EXPECT_EQ(titles(S::charged), std::vector<std::string>{"Battery icon"});
    EXPECT_EQ(titles(S::charging), (std::vector<std::string>{"Battery icon", "Percentage"}));
    EXPECT_EQ(titles(S::draining), (std::vector<std::string>{"Battery icon", "Time"}));
    EXPECT_EQ(titles(S::paused), std::vector<std::string>{"Battery icon"});
    EXPECT_EQ(CompositionStore::battery(), BatteryPresets::preset(BatteryPresets::defaultID)->composition);
    EXPECT_EQ(syncs, 1);
}

TEST_F(ComposerSheetTest, TheSheetIsDrawnAsAPersonSeesIt) {
    const std::string dir = std::string(ORV_BINARY_DIR) + "/readout-renders";
    ASSERT_TRUE(platform::fs::makeDirs(dir));
    open(ItemComposition({E::icon, E::percent, E::timeRemaining}));
    ASSERT_TRUE(panel().makeFirstResponder(chips(S::draining)[1]));
    EXPECT_TRUE(panel().writePNG(dir + "/composer-sheet-shared.png"));
    click(*sheet->body()->findView("perState"));
    EXPECT_TRUE(panel().writePNG(dir + "/composer-sheet-per-state.png"));
}

// The self test over the shipped designs, and over tables that break it.
class ComposeSelfTestTest : public ComposerSheetTest {
protected:
    int run(const std::vector<BatteryPresets::Preset>& table) {
        lines.clear();
        return ComposeSelfTest::run(table, *sheet, *composer, [this](const std::string& l) { lines.push_back(l); });
    }
    std::vector<std::string> failing() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("FAIL ", 0) == 0) out.push_back(l.substr(5));
        return out;
    }
    void TearDown() override {
        composer.reset();
        ComposerSheetTest::TearDown();
    }
    std::vector<std::string> lines;
    std::unique_ptr<ReadoutComposer> composer = std::make_unique<ReadoutComposer>();
};

TEST_F(ComposeSelfTestTest, PassesOnTheShippedDesignsAndStoresNothing) {
    EXPECT_EQ(run(BatteryPresets::all()), 0);
    EXPECT_TRUE(failing().empty());
    ASSERT_GE(lines.size(), 38u);
    EXPECT_EQ(lines.front(), "PASS the default preset exists and is Kelvaro's decided arrangement");
    EXPECT_EQ(lines[lines.size() - 4],
              "PASS the battery composer opens with the keyboard on a control that destroys nothing");
    EXPECT_EQ(lines[lines.size() - 3], "PASS and so does the readout composer");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "ALL CHECKS PASSED");
    EXPECT_FALSE(storedText());
    EXPECT_FALSE(platform::Defaults::standard().get(Readouts::metrics().key));
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_FALSE(composer->window()->isVisible());
    EXPECT_EQ(syncs, 0);
}

TEST_F(ComposeSelfTestTest, BrokenTablesFailTheirChecks) {
    auto without = [](const std::string& id) {
        std::vector<BatteryPresets::Preset> t;
        for (const auto& p : BatteryPresets::all())
            if (p.id != id) t.push_back(p);
        return t;
    };
    EXPECT_EQ(run(without("percent-hold")), 1);
    EXPECT_EQ(failing(), std::vector<std::string>{"the percentage-and-hold design ships as a preset"});
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("held at 80") != std::string::npos; }), 0);
    EXPECT_EQ(lines.back(), "1 FAILURE(S)");

    auto flat = BatteryPresets::all();
    for (auto& p : flat)
        if (p.id == BatteryPresets::defaultID) p.composition.states[S::charging] = p.composition.states[S::draining];
    EXPECT_EQ(run(flat), 1);
    EXPECT_EQ(failing(), (std::vector<std::string>{"plugged in it prints the percentage",
                                                   "negative control: a per-state design does NOT read the same in every state"}));
    EXPECT_EQ(lines.back(), "2 FAILURE(S)");

    run(without(BatteryPresets::defaultID));
    EXPECT_EQ(failing().size(), 8u); // 1 to 5, 11, 16 and 17; the gallery's ends are still there
}

} // namespace
