#pragma once
// A window a person moves by dragging its background (AppKit's
// movableByWindowBackground): a left press that no view under it takes
// carries the window with the pointer until the release. Kept beside the
// window, so that the many files that include Window.hpp need not know of it.
namespace platform::ui {

class Window;

bool isMovableByWindowBackground(const Window& window);
void setMovableByWindowBackground(Window& window, bool on);

} // namespace platform::ui
