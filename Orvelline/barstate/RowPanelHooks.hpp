#pragma once
// The Row 1 panel under the bar, for the libraries that open it (the reveal
// gestures, the logo). The app fills these at start with the panel's
// controller; unwired, there is no panel and the calls do nothing.
// Filled in `app/Wiring.cpp`.
#include <functional>

namespace platform::ui {
class Screen;
}

namespace orv::RowPanelHooks {

// Opens the panel on that screen when closed, closes it when open;
// `includeRow2` also shows the second row.
inline std::function<void(const platform::ui::Screen& screen, bool includeRow2)> toggle;
inline std::function<void(const platform::ui::Screen& screen, bool includeRow2)> show;
inline std::function<void()> hide;
// Whether the panel is open now.
inline std::function<bool()> isOpen;

inline void toggleOn(const platform::ui::Screen& screen, bool includeRow2) {
    if (toggle) toggle(screen, includeRow2);
}
inline void showOn(const platform::ui::Screen& screen, bool includeRow2) {
    if (show) show(screen, includeRow2);
}
inline void hidePanel() {
    if (hide) hide();
}

} // namespace orv::RowPanelHooks
