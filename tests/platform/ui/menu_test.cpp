// Menus: scripted pop-ups (pick, dismiss, refusals), tracking mode,
// validation, key equivalents, and the pop-up button that uses them.
#include "UiTestSupport.hpp"

#include <algorithm>

#include "platform/ui/Interaction.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/PopUpButton.hpp"
#include "platform/ui/TextField.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

class Menus : public uitest::UiTest {
protected:
    std::vector<std::string> ran;
    std::shared_ptr<Menu> menu = Menu::make("Orvelline");
    std::shared_ptr<Menu> sub = Menu::make("Layouts");
    void SetUp() override {
        uitest::UiTest::SetUp();
        auto record = [this](MenuItem& i) { ran.push_back(i.title); };
        menu->addItem("Settings…", record, ",");
        menu->addSeparator();
        auto layouts = menu->addItem("Layouts");
        layouts->setSubmenu(sub);
        sub->addItem("Work", record);
        sub->addItem("Home", record);
        menu->addItem("Disabled one"); // no action: disabled by validation
        auto hidden = menu->addItem("Secret", record, "k");
        hidden->hidden = true;
        hidden->allowsKeyEquivalentWhenHidden = true;
        menu->addItem("Quit Orvelline", record, "q");
    }
};

TEST_F(Menus, ScriptedAnswersPickDismissAndRefuse) {
    MenuTracking::script(MenuTracking::pick("Layouts > Home"));
    MenuTracking::script(MenuTracking::dismiss());
    MenuTracking::script(MenuTracking::pick("Disabled one"));
    MenuTracking::script(MenuTracking::pick("Secret"));
    MenuTracking::script(MenuTracking::pickIndex({0}));
    EXPECT_TRUE(menu->popUp(nullptr, {100, 900}, nullptr));
    EXPECT_FALSE(menu->popUp(nullptr, {100, 900}, nullptr));
    EXPECT_FALSE(menu->popUp(nullptr, {100, 900}, nullptr));
    EXPECT_FALSE(menu->popUp(nullptr, {100, 900}, nullptr));
    EXPECT_TRUE(menu->popUp(nullptr, {100, 900}, nullptr));
    EXPECT_FALSE(menu->popUp(nullptr, {100, 900}, nullptr)); // nothing scripted: dismissed
    EXPECT_EQ(ran, (std::vector<std::string>{"Home", "Settings…"}));

    std::vector<std::string> outcomes;
    for (auto& r : MenuTracking::records()) outcomes.push_back(r.outcome);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"picked Layouts > Home", "dismissed",
                                                  "refused Disabled one (disabled)", "refused Secret (not found)",
                                                  "picked Settings…", "dismissed"}));
    auto first = MenuTracking::records().front();
    EXPECT_EQ(first.menuTitle, "Orvelline");
    EXPECT_EQ(first.itemTitles, (std::vector<std::string>{"Settings…", "-", "Layouts", "Disabled one",
                                                           "Quit Orvelline"}));
    EXPECT_EQ(first.location, (Point{100, 900}));

    // Only the latest are kept.
    for (size_t i = 0; i < MenuTracking::keptRecords; ++i) {
        MenuTracking::script(MenuTracking::pick("Layouts > Home"));
        menu->popUp(nullptr, {100, 900}, nullptr);
    }
    ASSERT_EQ(MenuTracking::records().size(), MenuTracking::keptRecords);
    EXPECT_EQ(MenuTracking::records().front().outcome, "picked Layouts > Home");
}

TEST_F(Menus, ResponderRunsInTrackingModeAndActionsRunAfterClose) {
    std::vector<std::string> events;
    menu->needsUpdate = [&](Menu&) { events.push_back("update"); };
    menu->willOpen = [&](Menu&) { events.push_back("open"); };
    menu->didClose = [&](Menu&) { events.push_back("close"); };
    menu->itemWithTitle("Quit Orvelline")->action = [&](MenuItem&) {
        events.push_back(std::string("quit, tracking ") + (menu->isTracking() ? "yes" : "no"));
    };
    MenuTracking::setResponder([&](Menu& m) {
        events.push_back(std::string("responder in ") + m.title + ", mode " +
                         (MainLoop::currentMode() == LoopMode::Tracking ? "tracking" : "default"));
        EXPECT_EQ(MenuTracking::trackingMenu(), menu.get());
        return MenuTracking::pick("Quit Orvelline");
    });
    EXPECT_TRUE(menu->popUp(nullptr, {0, 0}, nullptr));
    EXPECT_EQ(events, (std::vector<std::string>{"update", "open", "responder in Orvelline, mode tracking", "close",
                                                "quit, tracking no"}));
    EXPECT_EQ(MainLoop::currentMode(), LoopMode::Default);
    EXPECT_EQ(MenuTracking::trackingMenu(), nullptr);
}

TEST_F(Menus, CancelTrackingEndsThePopUpWithoutAChoice) {
    MenuTracking::setResponder([&](Menu& m) {
        m.cancelTracking();
        return MenuTracking::pick("Quit Orvelline");
    });
    EXPECT_FALSE(menu->popUp(nullptr, {0, 0}, nullptr));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(MenuTracking::last()->outcome, "cancelled");
}

TEST_F(Menus, ValidationDecidesEnabledItems) {
    menu->validate = [](const MenuItem& i) { return i.title != "Quit Orvelline"; };
    menu->update();
    EXPECT_TRUE(menu->itemWithTitle("Settings…")->isEnabled());
    EXPECT_FALSE(menu->itemWithTitle("Quit Orvelline")->isEnabled());
    EXPECT_TRUE(menu->itemWithTitle("Layouts")->isEnabled()) << "a submenu item opens without an action";
    EXPECT_FALSE(menu->itemWithTitle("Disabled one")->isEnabled());
    menu->autoenablesItems = false;
    menu->itemWithTitle("Disabled one")->setEnabled(true);
    menu->update();
    EXPECT_TRUE(menu->itemWithTitle("Disabled one")->isEnabled());
}

TEST_F(Menus, KeyEquivalentsMatchKeyAndModifiersIncludingHiddenOnesThatAllowIt) {
    auto keyDown = [](const std::string& c, uint64_t mods) {
        return Event::key(EventType::KeyDown, 0, c, nullptr, mods);
    };
    sub->itemWithTitle("Work")->keyEquivalent = "W"; // upper case: needs Shift
    struct Case {
        std::string chars;
        uint64_t mods;
        bool taken;
        const char* ran;
    } cases[] = {
        {"q", modifier::command, true, "Quit Orvelline"},
        {"Q", modifier::command, true, "Quit Orvelline"},
        {"q", modifier::command | modifier::option, false, nullptr},
        {"q", 0, false, nullptr},
        {",", modifier::command, true, "Settings…"},
        {"k", modifier::command, true, "Secret"},
        {"w", modifier::command, false, nullptr},
        {"w", modifier::command | modifier::shift, true, "Work"},
    };
    for (auto& c : cases) {
        ran.clear();
        EXPECT_EQ(menu->performKeyEquivalent(keyDown(c.chars, c.mods)), c.taken) << c.chars << " " << c.mods;
        if (c.ran) {
            EXPECT_EQ(ran, (std::vector<std::string>{c.ran})) << c.chars;
        }
    }
    // Not allowed when hidden: no match.
    menu->itemWithTitle("Secret");
    for (auto& i : menu->items())
        if (i->title == "Secret") i->allowsKeyEquivalentWhenHidden = false;
    EXPECT_FALSE(menu->performKeyEquivalent(keyDown("k", modifier::command)));
}

TEST_F(Menus, MainMenuGetsCommandKeysTheKeyWindowLeaves) {
    Application::shared().setMainMenu(menu);
    auto w = Window::make({0, 0, 200, 100});
    w->makeKeyAndOrderFront();
    interact::key(0, "q", modifier::command);
    EXPECT_EQ(ran, (std::vector<std::string>{"Quit Orvelline"}));
}

TEST_F(Menus, PopUpButtonSelectsThroughItsMenu) {
    auto w = Window::make({0, 0, 300, 100});
    w->orderFront();
    int actions = 0;
    auto popup = PopUpButton::make({"Light", "Dark", "Automatic"}, [&](Control&) { ++actions; });
    popup->setIdentifier("appearance");
    w->contentView()->addSubview(popup);
    EXPECT_EQ(popup->titleOfSelectedItem(), "Light");
    EXPECT_EQ(popup->itemTitles(), (std::vector<std::string>{"Light", "Dark", "Automatic"}));

    MenuTracking::script(MenuTracking::pick("Automatic"));
    EXPECT_TRUE(interact::click(*popup));
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(popup->accessibilityValue(), "Automatic");
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(MenuTracking::last()->viewIdentifier, "appearance");
    // The menu's own items are left as they were.
    EXPECT_FALSE(popup->menu()->item(0)->action);

    EXPECT_TRUE(interact::click(*popup)); // dismissed
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(popup->selectItemWithTitle("Sepia"));
    EXPECT_TRUE(popup->selectItemWithTitle("Dark"));
    EXPECT_EQ(popup->menu()->item(1)->state, ControlState::On);
    EXPECT_EQ(popup->menu()->item(2)->state, ControlState::Off);
}

TEST_F(Menus, RenderedMenuHasARowPerVisibleItem) {
    const Size s = menu->size();
    // Four visible rows, one separator, padding top and bottom.
    EXPECT_DOUBLE_EQ(s.height, 4 * 22 + 11 + 10);
    auto bmp = menu->renderBitmap(2, menu->item(0).get());
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->pixelHeight(), int(std::ceil(s.height * 2)));
}

TEST_F(Menus, AnItemWithAViewShowsTheViewAtItsOwnSize) {
    const Size before = menu->size();
    auto block = std::make_shared<View>(Rect{0, 0, 260, 60});
    block->layer().backgroundColor = Color::srgb(1, 0, 0, 1);
    auto item = std::make_shared<MenuItem>();
    item->view = block;
    menu->insertItem(item, 0);
    const Size s = menu->size();
    EXPECT_DOUBLE_EQ(s.height, before.height + 60);
    EXPECT_GE(s.width, 260);
    EXPECT_EQ(menu->itemAtOffset(5 + 30), item) << "the view's rows belong to its item";
    EXPECT_EQ(menu->itemAtOffset(5 + 60 + 11), menu->item(1));
    auto bmp = menu->renderBitmap(1);
    ASSERT_TRUE(bmp);
    const auto px = bmp->pixels().at(130, 5 + 30);
    EXPECT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), (std::array<uint8_t, 3>{255, 0, 0}));
}

// A view that may be first responder and answers the actions it is given.
class Responder : public View {
public:
    Responder(std::string name, std::vector<std::string> actions, std::vector<std::string>& log)
        : name_(std::move(name)) {
        actionHandler = [this, actions = std::move(actions), &log](View&, const std::string& action, bool perform) {
            if (std::find(actions.begin(), actions.end(), action) == actions.end()) return false;
            if (perform) log.push_back(name_ + " " + action);
            return true;
        };
    }
    bool acceptsFirstResponder() const override { return true; }

private:
    std::string name_;
};

TEST_F(Menus, StandardActionsGoAlongTheKeyWindowsResponderChainAndValidateTheirItems) {
    std::vector<std::string> performed;
    auto w = Window::make({0, 0, 300, 200}, style::titled | style::closable);
    auto outer = std::make_shared<Responder>("outer", std::vector<std::string>{"copy:", "selectAll:"}, performed);
    auto inner = std::make_shared<Responder>("inner", std::vector<std::string>{"copy:"}, performed);
    w->contentView()->addSubview(outer);
    outer->addSubview(inner);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->makeFirstResponder(inner.get()));

    auto edit = Menu::make("Edit");
    auto named = [&](const std::string& title, const std::string& action, const std::string& key = {}) {
        auto item = MenuItem::make(title, {}, key);
        item->actionName = action;
        edit->addItem(item);
    };
    named("Undo", "undo:");
    named("Copy", "copy:");
    named("Select All", "selectAll:", "a");
    named("Close", "performClose:");
    named("Minimize", "performMiniaturize:");
    named("Zoom", "performZoom:");
    named("Hide", "hide:");
    auto enabled = [&] {
        edit->update();
        std::vector<std::string> out;
        for (auto& i : edit->items())
            if (i->isEnabled()) out.push_back(i->title);
        return out;
    };
    // Nothing performs undo, zoom, or minimize (no such button): disabled, never inert.
    EXPECT_EQ(enabled(), (std::vector<std::string>{"Copy", "Select All", "Close", "Hide"}));

    // The first responder takes what it can; what it cannot goes up to its superview.
    ASSERT_TRUE(edit->itemWithTitle("Copy")->perform());
    Application::shared().setMainMenu(edit);
    interact::key(0, "a", modifier::command);
    EXPECT_EQ(performed, (std::vector<std::string>{"inner copy:", "outer selectAll:"}));
    EXPECT_FALSE(Application::shared().sendAction("undo:"));

    // The window closes itself; with no key window only the application is left.
    ASSERT_TRUE(Application::shared().sendAction("performClose:"));
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(enabled(), (std::vector<std::string>{"Hide"}));
    EXPECT_FALSE(Application::shared().sendAction("copy:"));
}

TEST_F(Menus, AnEditableFirstResponderPastesTheFirstLineOfTheGeneralPasteboard) {
    auto w = Window::make({0, 0, 300, 200});
    auto field = TextField::field("to: ");
    field->setFrame({10, 10, 200, 22});
    w->contentView()->addSubview(field);
    w->makeKeyAndOrderFront();
    auto& board = Pasteboard::general();
    board.clearContents();
    EXPECT_FALSE(Application::shared().canSendAction("paste:")) << "not first responder";
    ASSERT_TRUE(w->makeFirstResponder(field.get()));
    EXPECT_FALSE(Application::shared().canSendAction("paste:")) << "nothing to paste";
    PasteboardItem item;
    item.setString("someone@example.com\nsecond line", Pasteboard::stringType);
    board.writeItems({item});
    ASSERT_TRUE(Application::shared().sendAction("paste:"));
    EXPECT_EQ(field->text(), "to: someone@example.com");
    field->setEditable(false);
    EXPECT_FALSE(Application::shared().sendAction("paste:"));
    board.clearContents();
}

} // namespace
