// Command-W and Command-Q: the decision table, the key reading, what the main
// menu answers, and closing or dismissing each kind of window, through the
// monitor as the app dispatches keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/system/WindowCommands.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace ui = platform::ui;
using QVWindowCommandRule::Action;
using QVWindowCommandRule::Front;
using QVWindowCommandRule::Key;
using ui::Application;

namespace {

constexpr uint64_t kCmd = ui::modifier::command;

TEST(WindowCommandRule, DecisionTable) {
    struct Row {
        Key key;
        bool menu;
        bool modal;
        Front front;
        Action want;
    };
    const std::vector<Row> rows = {
        {Key::other, false, true, Front::window, Action::passThrough},
        {Key::closeWindow, true, true, Front::none, Action::passThrough},
        {Key::quit, true, false, Front::window, Action::passThrough},
        {Key::closeWindow, false, true, Front::window, Action::dismissModal},
        {Key::quit, false, true, Front::window, Action::swallow},
        {Key::quit, false, false, Front::none, Action::quit},
        {Key::closeWindow, false, false, Front::none, Action::swallow},
        {Key::closeWindow, false, false, Front::popover, Action::dismissPopover},
        {Key::closeWindow, false, false, Front::sheet, Action::dismissSheet},
        {Key::closeWindow, false, false, Front::window, Action::closeWindow},
    };
    for (const auto& r : rows)
        EXPECT_EQ(QVWindowCommandRule::action(r.key, r.menu, r.front, r.modal), r.want)
            << int(r.key) << " menu " << r.menu << " modal " << r.modal << " front " << int(r.front);
}

TEST(WindowCommandRule, KeyReadsCommandAloneAndIgnoresLockAndPadFlags) {
    constexpr uint64_t capsLock = ui::modifier::capsLock, numericPad = 1 << 21, help = 1 << 22,
                       function = ui::modifier::function;
    EXPECT_EQ(QVWindowCommandRule::key("w", kCmd), Key::closeWindow);
    EXPECT_EQ(QVWindowCommandRule::key("W", kCmd | capsLock), Key::closeWindow);
    EXPECT_EQ(QVWindowCommandRule::key("q", kCmd | numericPad | help | function), Key::quit);
    EXPECT_EQ(QVWindowCommandRule::key("w", kCmd | ui::modifier::shift), Key::other);
    EXPECT_EQ(QVWindowCommandRule::key("q", kCmd | ui::modifier::option), Key::other);
    EXPECT_EQ(QVWindowCommandRule::key("w", 0), Key::other);
    EXPECT_EQ(QVWindowCommandRule::key("e", kCmd), Key::other);
    EXPECT_EQ(QVWindowCommandRule::key(std::nullopt, kCmd), Key::other);
    EXPECT_EQ(QVWindowCommandRule::key("", kCmd), Key::other);
}

TEST(WindowCommandRule, OnlyAPerformCloseItemBeforeAWindowThatCannotCloseFailsToCount) {
    EXPECT_FALSE(QVWindowCommandRule::itemCounts(true, false));
    EXPECT_TRUE(QVWindowCommandRule::itemCounts(true, true));
    EXPECT_TRUE(QVWindowCommandRule::itemCounts(true, std::nullopt));
    EXPECT_TRUE(QVWindowCommandRule::itemCounts(false, false));
}

// A window class that closes itself in its own way.
class SelfClosingPanel : public ui::Panel {
public:
    using Panel::Panel;
    int closes = 0;
    bool overridesPerformClose() const override { return true; }
    void performClose() override {
        ++closes;
        close();
    }
};

// A popover-like window, told by its class name.
class TestPopoverWindow : public ui::Panel {
public:
    using Panel::Panel;
};

// A view that performs Cancel when asked along the responder chain.
class CancelView : public ui::View {
public:
    int cancels = 0;
    bool acceptsFirstResponder() const override { return true; }
    bool validatesAction(const std::string& a) const override { return a == "cancelOperation:"; }
    bool performAction(const std::string& a) override {
        if (a != "cancelOperation:") return false;
        ++cancels;
        return true;
    }
};

class WindowCommands : public ::testing::Test {
protected:
    orvtest::VirtualTime time_;
    std::vector<std::shared_ptr<ui::Window>> windows;
    int terminations = 0;

    void SetUp() override {
        Application::shared().resetForTests();
        Application::shared().setMainMenu(nullptr);
        Application::shared().shouldTerminate = [this] {
            ++terminations;
            return false; // counted, never ends the test process
        };
        Application::shared().activate(true);
        QVWindowCommands::install();
    }
    void TearDown() override {
        QVWindowCommands::uninstallForTests();
        for (auto& w : windows) w->close();
        windows.clear();
        Application::shared().shouldTerminate = nullptr;
        Application::shared().setMainMenu(nullptr);
        Application::shared().resetForTests();
    }

    template <class W = ui::Window>
    std::shared_ptr<W> show(unsigned style) {
        auto w = std::make_shared<W>(platform::Rect(0, 0, 300, 200), style);
        w->setContentView(std::make_shared<ui::View>(platform::Rect(0, 0, 300, 200)));
        // The kit's borderless panels take key status.
        if constexpr (std::is_base_of_v<ui::Panel, W>) w->canBecomeKeyOverride = true;
        w->makeKeyAndOrderFront();
        windows.push_back(w);
        return w;
    }

    static ui::Event key(const std::string& c, uint64_t flags = kCmd, bool repeat = false) {
        auto e = ui::Event::key(ui::EventType::KeyDown, c == "w" ? 13 : 12, c);
        e.modifierFlags = flags;
        e.isARepeat = repeat;
        return e;
    }
    static void press(const std::string& c, uint64_t flags = kCmd, bool repeat = false) {
        Application::shared().sendEvent(key(c, flags, repeat));
    }

    // "File" with "Close" (performClose:, Command-W) and an app menu with
    // "Quit" on Command-Q.
    std::shared_ptr<ui::Menu> standardMenu(bool withQuit = true) {
        auto bar = std::make_shared<ui::Menu>("Main");
        auto file = std::make_shared<ui::Menu>("File");
        auto close = file->addItem("Close", {}, "w");
        close->actionName = "performClose:";
        if (withQuit) file->addItem("Quit Orvelline", [this](ui::MenuItem&) { ++quitItem; }, "q");
        bar->addItem("File")->setSubmenu(file);
        return bar;
    }
    int quitItem = 0;
};

TEST_F(WindowCommands, MenuHandlesSearchesLazySubmenusAndSkipsDisabledHiddenAndUncloseableCloseItems) {
    auto front = show<ui::Panel>(ui::style::borderless);
    auto bar = std::make_shared<ui::Menu>("Main");
    auto lazy = std::make_shared<ui::Menu>("Lazy");
    int fills = 0;
    lazy->needsUpdate = [&fills](ui::Menu& m) {
        if (!m.items().empty()) return;
        ++fills;
        m.addItem("Quit", [](ui::MenuItem&) {}, "q");
    };
    bar->addItem("Lazy")->setSubmenu(lazy);
    EXPECT_TRUE(QVWindowCommands::menuHandles(Key::quit, bar, front));
    EXPECT_EQ(fills, 1);

    auto closeMenu = std::make_shared<ui::Menu>("File");
    closeMenu->autoenablesItems = false;
    auto hidden = closeMenu->addItem("Hidden close", [](ui::MenuItem&) {}, "w");
    hidden->hidden = true;
    EXPECT_FALSE(QVWindowCommands::menuHandles(Key::closeWindow, closeMenu, front)) << "hidden";
    hidden->allowsKeyEquivalentWhenHidden = true;
    EXPECT_TRUE(QVWindowCommands::menuHandles(Key::closeWindow, closeMenu, front)) << "hidden but allowed";
    hidden->setEnabled(false);
    EXPECT_FALSE(QVWindowCommands::menuHandles(Key::closeWindow, closeMenu, front)) << "disabled";

    auto performClose = std::make_shared<ui::Menu>("File");
    performClose->autoenablesItems = false;
    performClose->addItem("Close", {}, "w")->actionName = "performClose:";
    EXPECT_FALSE(QVWindowCommands::menuHandles(Key::closeWindow, performClose, front))
        << "a borderless panel cannot close through performClose:";
    EXPECT_TRUE(QVWindowCommands::menuHandles(Key::closeWindow, performClose, nullptr));
    EXPECT_TRUE(QVWindowCommands::menuHandles(Key::closeWindow, performClose, show(ui::style::titled | ui::style::closable)));
    EXPECT_FALSE(QVWindowCommands::menuHandles(Key::closeWindow, nullptr, front));
}

TEST_F(WindowCommands, KindTellsWindowsSheetsAndPopovers) {
    EXPECT_EQ(QVWindowCommands::kind(nullptr), Front::none);
    auto parent = show(ui::style::titled | ui::style::closable);
    EXPECT_EQ(QVWindowCommands::kind(parent), Front::window);
    auto sheet = std::make_shared<ui::Window>(platform::Rect(0, 0, 100, 80), ui::style::titled);
    windows.push_back(sheet);
    parent->beginSheet(sheet);
    EXPECT_EQ(QVWindowCommands::kind(sheet), Front::sheet);
    EXPECT_EQ(QVWindowCommands::kind(show<TestPopoverWindow>(ui::style::borderless)), Front::popover);
    EXPECT_EQ(QVWindowCommands::kind(show<SelfClosingPanel>(ui::style::borderless)), Front::window);
}

TEST_F(WindowCommands, ClosableWindowGoesToTheMenuAndBorderlessPanelIsClosedByTheMonitor) {
    Application::shared().setMainMenu(standardMenu());
    auto titled = show(ui::style::titled | ui::style::closable);
    press("w");
    EXPECT_TRUE(titled->isClosed()) << "the menu's Close item closed it";

    auto panel = show<ui::Panel>(ui::style::borderless);
    int asked = 0;
    panel->shouldClose = [&asked](ui::Window&) { return ++asked > 1; };
    press("w");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(panel->isVisible()) << "its delegate refused";
    press("w");
    EXPECT_TRUE(panel->isClosed());
    EXPECT_FALSE(panel->isReleasedWhenClosed());

    auto own = show<SelfClosingPanel>(ui::style::borderless);
    press("w");
    EXPECT_EQ(own->closes, 1) << "a window that closes itself is asked to";
}

TEST_F(WindowCommands, ShiftedOrOptionedKeysPassThrough) {
    auto panel = show<ui::Panel>(ui::style::borderless);
    press("w", kCmd | ui::modifier::shift);
    press("q", kCmd | ui::modifier::option);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(terminations, 0);
}

TEST_F(WindowCommands, QuitPassesToAQuitItemElseTerminates) {
    Application::shared().setMainMenu(standardMenu());
    show(ui::style::titled | ui::style::closable);
    press("q");
    EXPECT_EQ(quitItem, 1);
    EXPECT_EQ(terminations, 0);
    Application::shared().setMainMenu(standardMenu(false));
    press("q");
    EXPECT_EQ(terminations, 1);
}

TEST_F(WindowCommands, RepeatsAreSwallowedUnlessAMenuItemAnswers) {
    auto behind = show<ui::Panel>(ui::style::borderless);
    auto front = show<ui::Panel>(ui::style::borderless);
    press("w");
    EXPECT_TRUE(front->isClosed());
    behind->makeKeyAndOrderFront();
    press("w", kCmd, true);
    EXPECT_TRUE(behind->isVisible()) << "the held key's repeat closes no second window";

    Application::shared().setMainMenu(standardMenu());
    auto a = show(ui::style::titled | ui::style::closable);
    auto b = show(ui::style::titled | ui::style::closable);
    press("w");
    EXPECT_TRUE(b->isClosed());
    a->makeKey(); // the window behind becomes key, as it does on a Mac
    press("w", kCmd, true);
    EXPECT_TRUE(a->isClosed()) << "the menu acts on repeats as it does on a Mac";
}

TEST_F(WindowCommands, PopoverOffersCancelFirstAndSheetEndsAsCancelled) {
    auto pop = show<TestPopoverWindow>(ui::style::borderless);
    auto cancel = std::make_shared<CancelView>();
    pop->contentView()->addSubview(cancel);
    pop->makeFirstResponder(cancel.get());
    press("w");
    EXPECT_EQ(cancel->cancels, 1);
    EXPECT_TRUE(pop->isVisible()) << "a responder handled Cancel";

    auto lone = show<TestPopoverWindow>(ui::style::borderless);
    press("w");
    EXPECT_FALSE(lone->isVisible()) << "nobody handled Cancel, so it is ordered out";

    auto parent = show(ui::style::titled);
    auto sheet = std::make_shared<ui::Window>(platform::Rect(0, 0, 100, 80), ui::style::titled);
    sheet->setContentView(std::make_shared<ui::View>(platform::Rect(0, 0, 100, 80)));
    windows.push_back(sheet);
    std::optional<int> code;
    parent->beginSheet(sheet, [&code](int c) { code = c; });
    press("w");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(parent->attachedSheet());
}

TEST_F(WindowCommands, EscapablePanelTakesCancelAlongTheChain) {
    auto panel = EscapablePanel::make({0, 0, 200, 100}, ui::style::borderless);
    panel->setContentView(std::make_shared<ui::View>(platform::Rect(0, 0, 200, 100)));
    int cancels = 0;
    panel->onCancel = [&cancels] { ++cancels; };
    panel->makeKeyAndOrderFront();
    windows.push_back(panel);
    QVWindowCommands::dismiss(panel, false);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(WindowCommands, ModalDialogFollowsTheTable) {
    auto dialog = show(ui::style::titled);
    auto escape = std::make_shared<ui::Button>(platform::Rect(10, 10, 80, 24));
    escape->keyEquivalent = "\x1b";
    int clicks = 0;
    escape->action = [&clicks](ui::Control&) { ++clicks; };
    dialog->contentView()->addSubview(escape);
    EXPECT_EQ(QVWindowCommands::escapeButton(dialog->contentView().get()), escape.get());

    std::vector<std::string> seen;
    Application::shared().setMainMenu(standardMenu(false));
    platform::MainLoop::post([&] {
        press("w");
        seen.push_back("w clicks " + std::to_string(clicks));
        press("q");
        seen.push_back("q terminations " + std::to_string(terminations));
        escape->setEnabled(false);
        press("w");
        seen.push_back("disabled clicks " + std::to_string(clicks));
        Application::shared().setMainMenu(standardMenu(true));
        press("q");
        seen.push_back("quit item " + std::to_string(quitItem));
        Application::shared().stopModal();
    });
    Application::shared().runModal(dialog);
    EXPECT_EQ(seen, (std::vector<std::string>{"w clicks 1", "q terminations 0", "disabled clicks 1", "quit item 1"}));
}

} // namespace
