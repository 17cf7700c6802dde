#pragma once
// Synthetic input for self tests and tests: presses, hovering, scrolling
// and typing aimed at views and windows, delivered through the
// application's dispatch as real input would be (monitors, transient
// popovers, hit testing, the responder chain).
#include <cstdint>
#include <string>

#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Event.hpp"

namespace platform::ui {
class TableView;
class TextField;
class View;
class Window;
}

namespace platform::ui::interact {

// Presses and releases at the centre of the view (0 left, 1 right, 2
// other). False when the view is in no visible window or something else
// would receive the press there (covered, hidden).
bool click(View& view, int button = 0, uint64_t modifiers = 0);
// The same at a point of the window (window coordinates), no check.
void clickAt(Window& window, Point p, int button = 0, uint64_t modifiers = 0);
// A press in another application: global monitors see it.
void clickElsewhere(Point screenPoint, int button = 0);
// Moves the pointer over the view's centre (hover), or to a window point.
bool hover(View& view);
void moveTo(Window& window, Point p);
// Moves the pointer off every window of the app.
void moveAway();
bool scroll(View& view, double dx, double dy);
// A left-button press, drags and release at points of a window (window
// coordinates); the drags and the release carry that window, as the
// platform sends them to the window that was pressed.
void press(Window& window, Point p, int clickCount = 1);
void dragTo(Window& window, Point p);
void release(Window& window, Point p, int clickCount = 1);
// Press at `from`, `steps` even drags to `to`, release there.
void drag(Window& window, Point from, Point to, int steps = 8);
// A key press (down then up) sent to the key window, else `window`.
void key(int keyCode, const std::string& characters, uint64_t modifiers = 0, Window* window = nullptr);
// Types each character as a key press.
void type(const std::string& text, Window* window = nullptr);

// A click in the middle of a table's row, as a person clicks it (the
// row's own controls may take it). False when the row is not shown.
bool clickRow(TableView& table, int row);
// Presses the row, drags it and releases it on the gap before row `gap`
// (the number of rows: after the last). False when the row is not shown.
bool dragRow(TableView& table, int row, int gap);
// Clicks into the field (it becomes first responder) and types the text.
// False when the field cannot be clicked.
bool typeInto(TextField& field, const std::string& text);

} // namespace platform::ui::interact
