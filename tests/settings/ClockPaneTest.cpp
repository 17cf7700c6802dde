// The Clock pane: the preset pop-up and the chips of the stored format, the
// chips' wrap rule, each format edit and its refusals, the first weekday,
// the calendar and city menus, and the dropdown preview's rows.
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/ClockCatalogs.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/settings/panes/ClockDropdownPreview.hpp"
#include "Orvelline/settings/panes/ClockPane.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "QVMenuKit/ActionMenu.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::ClockFormat;
using orv::ClockToken;
using orv::QVDialogContent;
using orv::QVDialogResult;
using orv::QVMenuStyle;
using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
namespace ui = platform::ui;
namespace MKB = orv::MenuKitBridge;

namespace {

std::vector<std::string> storedCodes() {
    return platform::Defaults::standard().getStringArray(ClockFormat::defaultsKey).value_or(std::vector<std::string>{});
}

std::vector<std::string> codesOf(const ClockFormat& f) {
    std::vector<std::string> out;
    for (const auto& t : f.tokens) out.push_back(t.encoded());
    return out;
}

class ClockPane : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        savedClock_ = orv::SettingsBridge::syncClock;
        savedModal_ = MKB::runModal;
        orv::SettingsBridge::syncClock = [this] { ++clockSyncs; };
        ui::MenuTracking::resetForTests();
    }
    void TearDown() override {
        controller().resetForTests();
        orv::SettingsBridge::syncClock = savedClock_;
        MKB::runModal = savedModal_;
        ui::MenuTracking::resetForTests();
        for (const char* key : {ClockFormat::defaultsKey, orv::CalendarSwitches::firstWeekdayKey,
                                orv::CalendarSwitches::enabledKey, orv::CalendarSwitches::weekNumbersKey,
                                "worldClocksEnabled", orv::WorldClocks::defaultsKey})
            platform::Defaults::standard().remove(key);
        SettingsKitTest::TearDown();
    }

    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }

    // The chips of the format, in order, as titled on screen.
    static std::vector<std::string> chipTitles() {
        std::vector<std::string> out;
        for (auto* host : orvtest::allViewsOf<MKB::MKMenuHost>(*controller().container)) {
            auto* button = dynamic_cast<ui::Button*>(host->superview());
            if (button) out.push_back(button->title());
        }
        return out;
    }
    static MKB::MKPopUp* popUp(const std::string& label) {
        for (auto* p : orvtest::allViewsOf<MKB::MKPopUp>(*controller().container))
            if (p->model->label == label) return p;
        return nullptr;
    }
    static ui::Button* buttonTitled(const std::string& title) {
        for (auto* b : orvtest::allViewsOf<ui::Button>(*controller().container))
            if (b->title() == title) return b;
        return nullptr;
    }
    static ui::MenuItem tagged(int tag, std::any object = {}) {
        ui::MenuItem item;
        item.tag = tag;
        item.representedObject = std::move(object);
        return item;
    }

    int clockSyncs = 0;

private:
    std::function<void()> savedClock_;
    decltype(MKB::runModal) savedModal_;
};

TEST_F(ClockPane, AFreshInstallShowsTheFirstPresetAndTheDefaultsEightChips) {
    controller().show(Pane::clock);
    auto* presets = popUp("Menu bar format");
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->numberOfItems(), 6);
    EXPECT_EQ(presets->titleOfSelectedItem(), "Your format: 3:34PM || Jul 26");
    EXPECT_EQ(chipTitles(), (std::vector<std::string>{"Hour (3)", ":", "Minutes (34)", "AM / PM",
                                                       "\u2423||\u2423", "Month (Jul)", "\u2423", "Calendar glyph",
                                                       "+"}));
    auto* weekStart = popUp("First day of the week");
    ASSERT_TRUE(weekStart);
    EXPECT_EQ(weekStart->titleOfSelectedItem(), "Weeks start Sunday");
    EXPECT_TRUE(buttonTitled("Cities in the dropdown (6)\u2026"));
    EXPECT_EQ(controller().livePreviews.size(), 1u);
}

TEST_F(ClockPane, AnotherFormatShowsCustomLastAndChoosingItChangesNothing) {
    ClockFormat f = orv::ClockPresets::all()[3].format;
    f.tokens.push_back(ClockToken::Kind::second);
    f.save();
    controller().show(Pane::clock);
    auto* presets = popUp("Menu bar format");
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->numberOfItems(), 7);
    EXPECT_EQ(presets->titleOfSelectedItem(), "Custom");
    const uint64_t renders = controller().renderCount;
    controller().pickClockPreset(*presets);
    EXPECT_EQ(storedCodes(), codesOf(f));
    EXPECT_EQ(controller().renderCount, renders);
    EXPECT_EQ(clockSyncs, 0);

    presets->selectItem(3);
    controller().pickClockPreset(*presets);
    EXPECT_EQ(storedCodes(), (std::vector<std::string>{"HH", "':'", "mm"}));
    EXPECT_EQ(clockSyncs, 1);
    EXPECT_EQ(chipTitles(), (std::vector<std::string>{"Hour 24 (15)", ":", "Minutes (34)", "+"}));
}

TEST_F(ClockPane, AChipPastTheColumnStartsARowEvenWhenTheRowItLeavesIsEmpty) {
    // A literal wider than the column comes first: its row closes empty.
    ClockFormat f{{ClockToken::literal(std::string(120, 'x')), ClockToken::Kind::minute}};
    f.save();
    ui::View host(platform::Rect{0, 0, SettingsWindowController::defaultPaneWidth, 1600});
    orv::ClockPane::buildBody(controller(), host);
    std::vector<ui::Button*> chips;
    for (auto* b : orvtest::allViewsOf<ui::Button>(host))
        if (!orvtest::allViewsOf<MKB::MKMenuHost>(*b).empty()) chips.push_back(b);
    ASSERT_EQ(chips.size(), 3u); // the literal, the minutes, "+"
    const double x0 = 28 + orv::ClockDropdownPreview::width + 32;
    EXPECT_EQ(chips[0]->frame().minX(), x0);
    EXPECT_GT(chips[0]->frame().maxX(), host.bounds().width() - 28); // it passes the edge
    // Rows are 28 pt apart; the literal sits one row below where the chips start.
    const auto* label = [&]() -> ui::TextField* {
        for (auto* t : orvtest::allViewsOf<ui::TextField>(host))
            if (t->text() == "Or build it piece by piece") return t;
        return nullptr;
    }();
    ASSERT_TRUE(label);
    const double rowsStart = label->frame().minY() - 8;
    EXPECT_EQ(chips[0]->frame().maxY(), rowsStart - 28);
    // The minutes do not fit after it: the next row, at x0.
    EXPECT_EQ(chips[1]->frame().minX(), x0);
    EXPECT_EQ(chips[1]->frame().maxY(), rowsStart - 56);
    EXPECT_EQ(chips[2]->frame().maxY(), rowsStart - 56);
    EXPECT_GT(chips[2]->frame().minX(), chips[1]->frame().maxX());
    controller().livePreviews.clear();
}

TEST_F(ClockPane, FormatEditsRefuseWrongCarriersAndKeepTheListSound) {
    controller().show(Pane::clock);
    const auto defaults = codesOf(ClockFormat::kelvaroDefault());
    struct Case {
        std::string name;
        std::function<void()> edit;
        std::optional<std::vector<std::string>> stored; // none: nothing saved
    };
    platform::ValueDict pastEnd{{"index", platform::Value(40)}, {"token", platform::Value("ss")}};
    platform::ValueDict replaceFirst{{"index", platform::Value(0)}, {"token", platform::Value("HH")}};
    platform::ValueDict textIndex{{"index", platform::Value("0")}, {"token", platform::Value("HH")}};
    auto withFirst = [&](std::string code) {
        auto v = defaults;
        v[0] = std::move(code);
        return v;
    };
    auto plus = [&](std::string code) {
        auto v = defaults;
        v.push_back(std::move(code));
        return v;
    };
    const std::vector<Case> cases = {
        {"append a number", [&] { controller().appendToken(tagged(0, 42)); }, std::nullopt},
        {"append a bad code", [&] { controller().appendToken(tagged(0, std::string("zz"))); }, std::nullopt},
        {"append seconds", [&] { controller().appendToken(tagged(0, std::string("ss"))); }, plus("ss")},
        {"replace with a string", [&] { controller().replaceToken(tagged(0, std::string("HH"))); }, std::nullopt},
        {"replace with a text index", [&] { controller().replaceToken(tagged(0, textIndex)); }, std::nullopt},
        {"replace past the end", [&] { controller().replaceToken(tagged(0, pastEnd)); }, defaults},
        {"replace the first", [&] { controller().replaceToken(tagged(0, replaceFirst)); }, withFirst("HH")},
        {"remove past the end", [&] { controller().removeToken(tagged(99)); }, defaults},
    };
    for (const Case& c : cases) {
        platform::Defaults::standard().remove(ClockFormat::defaultsKey);
        const int syncs = clockSyncs;
        const uint64_t renders = controller().renderCount;
        c.edit();
        if (!c.stored) {
            EXPECT_FALSE(platform::Defaults::standard().get(ClockFormat::defaultsKey)) << c.name;
            EXPECT_EQ(clockSyncs, syncs) << c.name;
            EXPECT_EQ(controller().renderCount, renders) << c.name;
        } else {
            EXPECT_EQ(storedCodes(), *c.stored) << c.name;
            EXPECT_EQ(clockSyncs, syncs + 1) << c.name;
            EXPECT_EQ(controller().renderCount, renders + 1) << c.name;
        }
    }
}

TEST_F(ClockPane, CustomTextGoesInAsTypedReplacingOrAppendingAndCancelChangesNothing) {
    controller().show(Pane::clock);
    std::optional<QVDialogResult> answer;
    std::string title, initial;
    MKB::runModal = [&](const QVDialogContent& content, const QVMenuStyle&, const std::shared_ptr<ui::Window>&) {
        title = content.title;
        if (content.field) initial = content.field->initial;
        return *answer;
    };
    answer = QVDialogResult::canceled();
    controller().customLiteral(tagged(2));
    EXPECT_EQ(title, "Separator text");
    EXPECT_EQ(initial, " || ");
    EXPECT_FALSE(platform::Defaults::standard().get(ClockFormat::defaultsKey));

    answer = QVDialogResult::confirmed(std::string(" || h"));
    controller().customLiteral(tagged(2));
    auto expected = codesOf(ClockFormat::kelvaroDefault());
    expected[2] = "' || h'";
    EXPECT_EQ(storedCodes(), expected);
    EXPECT_EQ(chipTitles()[2], "\u2423||\u2423h");

    // An empty text stores no piece: appended, nothing changes; over a
    // piece, it takes the piece away.
    for (const auto& empty : {std::optional<std::string>(), std::optional<std::string>("")}) {
        answer = QVDialogResult::confirmed(empty); // an absent text is empty
        controller().customLiteral(tagged(50));
        EXPECT_EQ(storedCodes(), expected);
    }
    answer = QVDialogResult::confirmed(std::string());
    controller().customLiteral(tagged(2));
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(storedCodes(), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "''"), 0);
}

// Run from the piece menu's close path, the dialog's own loop would get
// neither queued blocks nor input: it runs on a later turn, once the menu
// has gone.
TEST_F(ClockPane, CustomTextFromThePieceMenuRunsItsDialogOnlyAfterTheMenuClosed) {
    controller().show(Pane::clock);
    std::vector<bool> menuOpenWhenAsked;
    MKB::runModal = [&](const QVDialogContent&, const QVMenuStyle&, const std::shared_ptr<ui::Window>&) {
        menuOpenWhenAsked.push_back(orv::QVPopupPresenter::shared().panel() != nullptr);
        return QVDialogResult::confirmed(std::string(" || h"));
    };
    orv::QVActionMenu* menu = nullptr;
    for (auto* m : orvtest::allViewsOf<orv::QVActionMenu>(*controller().container))
        if (m->accessibilityLabel() == "Minutes (34): change or remove") menu = m;
    ASSERT_TRUE(menu);
    menu->press();
    ASSERT_TRUE(menu->isOpen());
    auto* list = dynamic_cast<orv::QVActionList*>(orv::QVPopupPresenter::shared().contentView());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->pickMenuRow("Custom text\u2026"));
    EXPECT_TRUE(menuOpenWhenAsked.empty()) << "the dialog ran inside the pick";
    EXPECT_FALSE(orv::QVPopupPresenter::shared().panel());
    for (int turn = 0; turn < 5 && menuOpenWhenAsked.empty(); ++turn) platform::MainLoop::runFor(0);
    ASSERT_EQ(menuOpenWhenAsked, std::vector<bool>{false});
    auto expected = codesOf(ClockFormat::kelvaroDefault());
    expected[2] = "' || h'";
    EXPECT_EQ(storedCodes(), expected);
}

TEST_F(ClockPane, RemovingTheLastPieceStoresTheDefaultFormat) {
    ClockFormat{{ClockToken::Kind::minute}}.save();
    controller().show(Pane::clock);
    controller().removeToken(tagged(0));
    EXPECT_EQ(storedCodes(), codesOf(ClockFormat::kelvaroDefault()));
    EXPECT_EQ(chipTitles().size(), 9u); // eight and "+"
}

TEST_F(ClockPane, TheFirstWeekdayShowsSundayForAnythingButTwo) {
    auto& d = platform::Defaults::standard();
    const std::vector<std::pair<platform::Value, std::string>> stored = {
        {platform::Value(int64_t(7)), "Weeks start Sunday"},
        {platform::Value("2"), "Weeks start Sunday"},
        {platform::Value(int64_t(2)), "Weeks start Monday"},
    };
    for (const auto& [value, shown] : stored) {
        d.set(orv::CalendarSwitches::firstWeekdayKey, value);
        controller().show(Pane::clock);
        auto* weekStart = popUp("First day of the week");
        ASSERT_TRUE(weekStart);
        EXPECT_EQ(weekStart->titleOfSelectedItem(), shown);
    }
    auto* weekStart = popUp("First day of the week");
    const uint64_t renders = controller().renderCount;
    weekStart->selectItem(0);
    controller().pickFirstWeekday(*weekStart);
    EXPECT_EQ(d.get(orv::CalendarSwitches::firstWeekdayKey)->asInteger(), 1);
    EXPECT_EQ(controller().renderCount, renders);
    weekStart->selectItem(1);
    controller().pickFirstWeekday(*weekStart);
    EXPECT_EQ(d.get(orv::CalendarSwitches::firstWeekdayKey)->asInteger(), 2);
    EXPECT_EQ(controller().livePreviews.front()->firstWeekday(), 2);
}

TEST_F(ClockPane, TheCalendarMenuWithoutCalendarsSaysSo) {
    controller().show(Pane::clock);
    ui::MenuTracking::script(ui::MenuTracking::dismiss());
    controller().editCalendars();
    const auto last = ui::MenuTracking::last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->itemTitles, std::vector<std::string>{"No calendars available"});
}

TEST_F(ClockPane, CityTogglesFollowTheStoreAndItsBuiltInSix) {
    controller().show(Pane::clock);
    const auto six = orv::WorldClocks::recoveredDefault();
    // Ticking one with nothing stored stores the six and it.
    controller().toggleCity(tagged(0, std::string("Rome")));
    auto clocks = orv::WorldClocks::load();
    ASSERT_EQ(clocks.size(), 7u);
    EXPECT_EQ(clocks.back().city, "Rome");
    EXPECT_TRUE(buttonTitled("Cities in the dropdown (7)\u2026"));
    // Not in the catalog, or not a string: nothing.
    controller().toggleCity(tagged(0, std::string("Atlantis")));
    controller().toggleCity(tagged(0, 3));
    EXPECT_EQ(orv::WorldClocks::load().size(), 7u);

    orv::WorldClocks::save({six[3]});
    controller().toggleCity(tagged(0, six[3].city));
    const auto raw = platform::Defaults::standard().getArray(orv::WorldClocks::defaultsKey);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->empty());
    EXPECT_EQ(orv::WorldClocks::load(), six);
    EXPECT_TRUE(buttonTitled("Cities in the dropdown (6)\u2026"));

    ui::MenuTracking::script(ui::MenuTracking::pick("\U0001F1EB\U0001F1F7 Paris"));
    controller().editCities();
    EXPECT_EQ(orv::WorldClocks::load().size(), 5u);
}

TEST_F(ClockPane, ThePreviewListsWhatTheSwitchesLetThrough) {
    auto& d = platform::Defaults::standard();
    auto bodyRows = [](orv::ClockDropdownPreview& p) {
        // The body is the box at the bottom.
        for (const auto& sub : p.subviews())
            if (sub->frame().minY() == 0) return sub->subviews().size();
        return size_t(0);
    };
    d.set("worldClocksEnabled", platform::Value(false));
    d.set(orv::CalendarSwitches::enabledKey, platform::Value(false));
    auto preview = orv::ClockDropdownPreview::make({28, 0, 300, 1});
    EXPECT_EQ(bodyRows(*preview), 2u);
    EXPECT_EQ(preview->frame().width(), 300);
    EXPECT_EQ(preview->frame().minX(), 28);

    std::vector<orv::WorldClock> ten;
    for (size_t i = 0; i < 10; ++i) ten.push_back(orv::WorldClockCatalog::all()[i]);
    orv::WorldClocks::save(ten);
    d.set("worldClocksEnabled", platform::Value(true));
    d.set(orv::CalendarSwitches::enabledKey, platform::Value(true));
    d.set(orv::CalendarSwitches::firstWeekdayKey, platform::Value(int64_t(2)));
    preview->build();
    // The date, the heading, eight clocks, the month, the settings line.
    EXPECT_EQ(bodyRows(*preview), 12u);
    auto months = orvtest::allViewsOf<orv::MonthGridView>(*preview);
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0]->firstWeekday, 2);
    EXPECT_FALSE(months[0]->showWeekNumbers);
    ASSERT_TRUE(preview->tick);

    d.set(orv::CalendarSwitches::firstWeekdayKey, platform::Value("2")); // text counts as missing
    preview->build();
    EXPECT_EQ(orvtest::allViewsOf<orv::MonthGridView>(*preview)[0]->firstWeekday, 1);
}

} // namespace
