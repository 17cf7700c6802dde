#pragma once
// How a titled window's title bar looks (AppKit's titlebarAppearsTransparent
// and titleVisibility): a transparent bar draws no band or rule of its own,
// so what lies under it shows; a hidden title is not drawn, though the window
// keeps it for window lists and Accessibility. Kept beside the window, so
// that the many files that include Window.hpp need not know of it.
namespace platform::ui {

class Window;

enum class TitleVisibility { visible, hidden };

bool titlebarAppearsTransparent(const Window& window);
void setTitlebarAppearsTransparent(Window& window, bool on);
TitleVisibility titleVisibility(const Window& window);
void setTitleVisibility(Window& window, TitleVisibility visibility);

} // namespace platform::ui
