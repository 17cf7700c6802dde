#pragma once
// The touch-screen adapter: on a Mac driven by a finger or a pen, a touch on
// an inactive window also clicks, a long press opens the context menu, a
// finger dragged over a scroll view or a web view scrolls it, a tap is a
// click, and every decision goes to "~/Library/Logs/<app>/touch.log".
// Only this app's own events are seen (a local monitor). Main thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Event.hpp"

namespace platform::ui {
class ScrollView;
class View;
class Window;
} // namespace platform::ui

namespace orv::TouchReady {

// Settings.
inline bool installed = false;
inline std::string appName = "App";
inline double longPressSeconds = 0.5;
inline double slop = 8;
inline bool longPressMenus = true;
inline bool dragScroll = true;

// Subtypes of a mouse event.
inline constexpr int kSubtypeTabletPoint = 1;
inline constexpr int kSubtypeTouch = 3;
// A long press's right click is numbered this far above its touch-down.
inline constexpr int64_t kLongPressNumberOffset = 100000;
inline constexpr size_t kLogRestartBytes = 512000;

void install(const std::string& app, bool withLongPressMenus, bool withDragScroll);
std::optional<platform::ui::Event> handle(const platform::ui::Event& event);
bool isTouch(const std::optional<platform::ui::Event>& event);
platform::ui::View* hitView(const platform::ui::Event& event);
platform::ui::View* webView(const platform::ui::Event& event);
platform::ui::ScrollView* scrollTarget(const platform::ui::Event& event);
std::string className(const platform::ui::View* view);
// "none", "key", "nonactivating-panel", "panel" or "inactive".
std::string windowDescription(const platform::ui::Event& event);
void scroll(platform::ui::ScrollView& view, platform::Point point);
void wheel(platform::ui::View& view, platform::Point point, int phase, platform::ui::Window* window);
void replay(const std::vector<platform::ui::Event>& events);
void reset();
void log(const std::string& text);
std::string logPath();
// Letters, digits, "_" and "-", cut to 48 characters.
std::string sanitized(const std::string& text);

// Tests: waits for the log's writes, and puts everything back as a fresh
// process has it (monitor removed).
void flushLogForTests();
void resetForTests();

} // namespace orv::TouchReady
