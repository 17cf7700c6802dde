#include "Orvelline/system/WindowCommands.hpp"

#include "platform/intl/Unicode.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;

namespace {

constexpr uint64_t kChordMask = ui::modifier::shift | ui::modifier::control | ui::modifier::option | ui::modifier::command;

std::optional<ui::MonitorToken>& monitorToken() {
    static std::optional<ui::MonitorToken> token;
    return token;
}

std::string lowered(const std::string& text) { return platform::intl::asciiLower(text); }

bool searchMenu(QVWindowCommandRule::Key key, ui::Menu& menu, std::optional<bool> frontCloses) {
    const std::string wanted = key == QVWindowCommandRule::Key::closeWindow ? "w" : "q";
    menu.update();
    // A copy: a lazily filled submenu may change what its parent holds.
    const auto items = menu.items();
    for (const auto& item : items) {
        const bool chordOk = (item->keyEquivalentModifierMask & kChordMask) == ui::modifier::command;
        const bool visible = !item->hidden || item->allowsKeyEquivalentWhenHidden;
        const bool hasAction = item->action != nullptr || !item->actionName.empty();
        if (lowered(item->keyEquivalent) == wanted && chordOk && item->isEnabled() && visible && hasAction &&
            QVWindowCommandRule::itemCounts(item->actionName == "performClose:", frontCloses))
            return true;
        // The submenu's update runs its delegate first, so a lazily filled
        // one is searched filled.
        if (auto sub = item->submenu(); sub && searchMenu(key, *sub, frontCloses)) return true;
    }
    return false;
}

} // namespace

namespace QVWindowCommandRule {

Key key(const std::optional<std::string>& characters, uint64_t modifiers) {
    if (!characters || characters->empty()) return Key::other;
    if ((modifiers & kChordMask) != ui::modifier::command) return Key::other;
    const std::string c = lowered(*characters);
    if (c == "w") return Key::closeWindow;
    if (c == "q") return Key::quit;
    return Key::other;
}

bool itemCounts(bool isPerformClose, std::optional<bool> frontCloses) {
    return !(isPerformClose && frontCloses == false);
}

Action action(Key key, bool menuHandles, Front front, bool modal) {
    if (key == Key::other || menuHandles) return Action::passThrough;
    if (key == Key::quit) return modal ? Action::swallow : Action::quit;
    if (modal) return Action::dismissModal;
    switch (front) {
    case Front::none: return Action::swallow;
    case Front::popover: return Action::dismissPopover;
    case Front::sheet: return Action::dismissSheet;
    case Front::window: return Action::closeWindow;
    }
    return Action::swallow;
}

} // namespace QVWindowCommandRule

namespace QVWindowCommands {

using QVWindowCommandRule::Action;
using QVWindowCommandRule::Front;
using QVWindowCommandRule::Key;

void install() {
    if (monitorToken()) return;
    monitorToken() = ui::EventMonitor::addLocal(ui::mask::keyDown, [](const ui::Event& e) -> std::optional<ui::Event> {
        if (!platform::MainLoop::isMainThread()) return e;
        return handle(e);
    });
}

bool isInstalled() { return monitorToken().has_value(); }

void uninstallForTests() {
    if (auto token = monitorToken()) ui::EventMonitor::remove(*token);
    monitorToken().reset();
}

std::optional<ui::Event> handle(const ui::Event& event) {
    const Key key = QVWindowCommandRule::key(event.charactersIgnoringModifiers, event.modifierFlags);
    if (key == Key::other) return event;
    auto& app = ui::Application::shared();
    const auto modal = app.modalWindow();
    auto front = modal ? modal : app.keyWindow();
    if (!front) front = event.windowPtr();
    if (menuHandles(key, app.mainMenu(), front)) return event;
    const Action act = QVWindowCommandRule::action(key, false, kind(front), modal != nullptr);
    if (act == Action::passThrough) return event;
    // A held key's repeats never close one window after another.
    if (event.isARepeat) return std::nullopt;
    switch (act) {
    case Action::quit: (void)app.terminate(); break;
    case Action::swallow:
    case Action::passThrough: break;
    case Action::dismissModal:
        if (front) dismissModal(front);
        break;
    case Action::closeWindow:
        if (front) close(front);
        break;
    case Action::dismissPopover:
    case Action::dismissSheet:
        if (front) dismiss(front, act == Action::dismissSheet);
        break;
    }
    return std::nullopt;
}

bool menuHandles(Key key, const std::shared_ptr<ui::Menu>& menu, const std::shared_ptr<ui::Window>& front) {
    if (!menu || key == Key::other) return false;
    std::optional<bool> frontCloses;
    if (front) frontCloses = (front->styleMask() & ui::style::closable) != 0 || overridesPerformClose(*front);
    return searchMenu(key, *menu, frontCloses);
}

Front kind(const std::shared_ptr<ui::Window>& window) {
    if (!window) return Front::none;
    if (overridesPerformClose(*window)) return Front::window;
    if (window->sheetParent()) return Front::sheet;
    if (window->className().find("Popover") != std::string::npos) return Front::popover;
    return Front::window;
}

bool overridesPerformClose(const ui::Window& window) { return window.overridesPerformClose(); }

void close(const std::shared_ptr<ui::Window>& window) {
    if (!window) return;
    if ((window->styleMask() & ui::style::closable) != 0 || overridesPerformClose(*window)) {
        window->performClose();
        return;
    }
    if (window->shouldClose && !window->shouldClose(*window)) return;
    if (!window->makeFirstResponder(nullptr)) return;
    window->setReleasedWhenClosed(false);
    window->close();
}

void dismissModal(const std::shared_ptr<ui::Window>& window) {
    if (!window) return;
    if ((window->styleMask() & ui::style::closable) != 0 || overridesPerformClose(*window)) {
        window->performClose();
        return;
    }
    if (auto* button = escapeButton(window->contentView().get())) button->performClick();
}

void dismiss(const std::shared_ptr<ui::Window>& window, bool sheet) {
    if (!window) return;
    if (ui::Application::shared().sendAction("cancelOperation:")) return;
    if (!window->isVisible()) return;
    if (auto parent = window->sheetParent(); sheet && parent) parent->endSheet(window, 0);
    else window->orderOut();
}

ui::Button* escapeButton(ui::View* view) {
    if (!view) return nullptr;
    if (auto* button = dynamic_cast<ui::Button*>(view); button && button->isEnabled() && button->keyEquivalent == "\x1b")
        return button;
    for (const auto& sub : view->subviews())
        if (auto* found = escapeButton(sub.get())) return found;
    return nullptr;
}

} // namespace QVWindowCommands

} // namespace orv
