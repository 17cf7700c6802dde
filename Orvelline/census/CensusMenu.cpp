#include "Orvelline/census/CensusMenu.hpp"

#include <map>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;

std::shared_ptr<CensusMenu> CensusMenu::make() {
    std::shared_ptr<CensusMenu> menu(new CensusMenu());
    std::weak_ptr<CensusMenu> weak = menu;
    menu->submenu->needsUpdate = [weak](ui::Menu& m) {
        if (auto self = weak.lock()) self->menuNeedsUpdate(m);
    };
    return menu;
}

// The last reading of the bar, and the walks that refresh it (a later one
// makes an earlier one stale).
struct CensusMenu::Readings {
    std::optional<Census::Walk> last;
    Census::WalkGeneration walks;
};

CensusMenu::CensusMenu() : submenu(ui::Menu::make("Menu Bar Items")), readings_(std::make_unique<Readings>()) {}

CensusMenu::~CensusMenu() {
    if (verifyTimer) platform::MainLoop::cancel(verifyTimer);
    if (submenu) submenu->needsUpdate = nullptr;
}

std::string CensusMenu::header(size_t items, size_t groups, bool truncated, int skipped) {
    std::string text = std::to_string(items) + " items across " + std::to_string(groups);
    if (truncated) return text + " apps (" + std::to_string(skipped) + " apps did not answer in time)";
    return text + " apps";
}

void CensusMenu::menuNeedsUpdate(ui::Menu& menu) {
    platform::assertMain("CensusMenu::menuNeedsUpdate");
    menu.removeAllItems();
    std::weak_ptr<CensusMenu> weak = weak_from_this();
    if (!QVPermissionProbes::accessibility()) {
        menu.addItem("Turn on the icon overlay", [weak](ui::MenuItem&) {
            if (auto self = weak.lock()) self->openPermissionWindow();
        });
        menu.addItem("Orvelline can list and open every hidden icon once enabled"); // no action: disabled
        return;
    }
    Stats::record("menu.open");
    fill(menu);
    refresh();
}

void CensusMenu::refresh() {
    platform::assertMain("CensusMenu::refresh");
    if (!QVPermissionProbes::accessibility()) return; // the submenu offers the grant instead
    std::weak_ptr<CensusMenu> weak = weak_from_this();
    readings_->walks.walkOffMain([weak](std::optional<Census::Walk> walk) {
        auto self = weak.lock();
        if (!self) return;
        // A refused walk reads as an empty bar.
        self->readings_->last = walk ? std::move(*walk) : Census::Walk{};
        self->fill(*self->submenu);
    });
}

void CensusMenu::fill(ui::Menu& menu) {
    menu.removeAllItems();
    const auto& reading = readings_->last;
    if (!reading) {
        menu.addItem(readingRow)->setEnabled(false); // a reading that lands fills in without validation
        return;
    }
    std::weak_ptr<CensusMenu> weak = weak_from_this();
    std::map<std::string, std::vector<BarItem>> groups; // by app name, plain string order
    for (const auto& item : reading->items) groups[item.app].push_back(item);
    menu.addItem(header(reading->items.size(), groups.size(), reading->truncated, reading->skipped))
        ->setEnabled(false);
    menu.addSeparator();

    auto pressRow = [weak](const std::string& title, const BarItem& item) {
        auto row = ui::MenuItem::make(title, [weak](ui::MenuItem& sender) {
            if (auto self = weak.lock()) self->pressBarItem(sender);
        });
        row->representedObject = item;
        return row;
    };
    for (const auto& [app, members] : groups) {
        if (members.size() == 1) {
            menu.addItem(pressRow(app + ": " + members.front().label, members.front()));
            continue;
        }
        auto parent = ui::MenuItem::make(app);
        auto sub = ui::Menu::make(app);
        for (const auto& item : members) sub->addItem(pressRow(item.label, item));
        parent->setSubmenu(sub);
        menu.addItem(parent);
    }
}

void CensusMenu::pressBarItem(ui::MenuItem& sender) {
    const auto* item = std::any_cast<BarItem>(&sender.representedObject);
    if (!item) return;
    Stats::record("census.press");
    item->press();
}

void CensusMenu::openPermissionWindow() {
    auto& app = ui::Application::shared();
    if (permWindow) {
        permWindow->makeKeyAndOrderFront();
        app.activate(true);
        return;
    }
    auto window = ui::Window::make(platform::Rect(0, 0, 460, 268), ui::style::titled | ui::style::closable);
    window->setTitle("Orvelline");
    window->setReleasedWhenClosed(false);
    window->center();
    auto content = window->contentView();

    auto heading = ui::TextField::label("Turn on the icon overlay");
    heading->setFont(platform::Font::system(19, platform::FontWeight::Bold));
    heading->setFrame(platform::Rect(28, 206, 404, 26));
    content->addSubview(heading);

    auto body = ui::TextField::wrappingLabel(
        "Orvelline already hides and reveals your icons with no permissions at all.\n\n"
        "To also LIST every hidden icon by name, show each app's own icon, and open one with a click, macOS needs to "
        "grant Orvelline accessibility access. That access is used only to read the menu bar and to press the item "
        "you choose. Nothing about your screen is ever captured.");
    body->setFont(platform::Font::system(13));
    body->setTextColor(platform::Color::secondaryLabel());
    body->setFrame(platform::Rect(28, 96, 404, 104));
    content->addSubview(body);

    auto status = ui::TextField::label("Status: not yet granted");
    status->setFont(platform::Font::system(12, platform::FontWeight::Medium));
    status->setTextColor(platform::Color::secondaryLabel());
    status->setFrame(platform::Rect(28, 26, 250, 18));
    content->addSubview(status);
    permStatus = status;

    std::weak_ptr<CensusMenu> weak = weak_from_this();
    auto button = ui::Button::push("Open Settings and Grant", [weak](ui::Control&) {
        if (auto self = weak.lock()) self->grant();
    });
    button->keyEquivalent = "\r";
    button->setFrame(platform::Rect(268, 20, 168, 32));
    content->addSubview(button);

    permWindow = window;
    window->makeKeyAndOrderFront();
    app.activate(true);
    refreshPermStatus();
}

void CensusMenu::refreshPermStatus() {
    auto status = permStatus.lock();
    if (!status) return;
    if (QVPermissionProbes::accessibility()) {
        status->setText("Status: granted. The overlay is live.");
        status->setTextColor(platform::Color::systemGreen());
    } else {
        status->setText("Status: not yet granted");
        status->setTextColor(platform::Color::secondaryLabel());
    }
}

void CensusMenu::grant() {
    Census::requestAccess();
    if (verifyTimer) platform::MainLoop::cancel(verifyTimer);
    std::weak_ptr<CensusMenu> weak = weak_from_this();
    auto id = std::make_shared<platform::TimerId>(0);
    verifyTimer = platform::MainLoop::repeating(2.0, [weak, id] {
        auto self = weak.lock();
        if (!self) {
            platform::MainLoop::cancel(*id);
            return;
        }
        if (self->permWindow && self->permWindow->isVisible()) {
            self->refreshPermStatus();
            if (QVPermissionProbes::accessibility()) {
                platform::MainLoop::cancel(*id);
                self->verifyTimer = 0;
                Stats::record("icons.show");
            }
            return;
        }
        platform::MainLoop::cancel(*id);
        self->verifyTimer = 0;
    });
    *id = verifyTimer;
}

} // namespace orv
