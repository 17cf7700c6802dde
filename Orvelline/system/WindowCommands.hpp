#pragma once
// Command-W and Command-Q in every kind of window the app shows: the main
// menu acts whenever one of its items really would; otherwise one key-down
// monitor closes, dismisses or quits by rule.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Event.hpp"

namespace platform::ui {
class Menu;
class View;
class Window;
class Button;
} // namespace platform::ui

namespace orv {

namespace QVWindowCommandRule {

enum class Key { closeWindow, quit, other };
enum class Front { none, popover, sheet, window };
enum class Action { passThrough, dismissPopover, dismissSheet, closeWindow, dismissModal, swallow, quit };

// Command alone with "w" or "q" (any case); Caps Lock, numeric pad, Help and
// Function do not count as modifiers.
Key key(const std::optional<std::string>& characters, uint64_t modifiers);
// A menu item counts unless it is a performClose: item before a front
// window known not to close.
bool itemCounts(bool isPerformClose, std::optional<bool> frontCloses);
Action action(Key key, bool menuHandles, Front front, bool modal);

} // namespace QVWindowCommandRule

namespace QVWindowCommands {

// Main thread. Adds the key-down monitor once.
void install();
bool isInstalled();
// The event to deliver, or none when the monitor acted (or swallowed it).
std::optional<platform::ui::Event> handle(const platform::ui::Event& event);
bool menuHandles(QVWindowCommandRule::Key key, const std::shared_ptr<platform::ui::Menu>& menu,
                 const std::shared_ptr<platform::ui::Window>& front);
QVWindowCommandRule::Front kind(const std::shared_ptr<platform::ui::Window>& window);
bool overridesPerformClose(const platform::ui::Window& window);
void close(const std::shared_ptr<platform::ui::Window>& window);
void dismissModal(const std::shared_ptr<platform::ui::Window>& window);
void dismiss(const std::shared_ptr<platform::ui::Window>& window, bool sheet);
platform::ui::Button* escapeButton(platform::ui::View* view);

// Tests: removes the monitor.
void uninstallForTests();

} // namespace QVWindowCommands

} // namespace orv
