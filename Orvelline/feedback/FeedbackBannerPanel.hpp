#pragma once
// The offer banner's panel and the rule that picks the app's front window,
// which the composer's picture and the banner's placement share. The panel
// is one borderless, non-activating panel made on the first show and kept:
// it rides as a child window of the app's front window (just under its title
// bar), or, serving an owner process, floats over the owner's front window,
// or else sits at the main screen's top right. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

// The banner's own panel class: the front-window rule never picks one.
class FeedbackBannerNSPanel : public platform::ui::Panel {
public:
    using Panel::Panel;
    bool canBecomeKey() const override { return false; }
    bool canBecomeMain() const override { return false; }
    // A utility window's animation (4): it appears without the zoom.
    int animationBehavior = 0;
};

namespace FeedbackBannerPanel {

// Windows below this level qualify (normal and floating ones).
inline constexpr int kMaxAnchorLevel = 4;
inline constexpr double kMinAnchorWidth = 280;
inline constexpr double kMinAnchorHeight = 120;

// The app's front window: of its key window, its main window and then its
// windows front to back, the first that is visible, no banner panel, not
// the composer's window, at least 280 x 120 pt and below level 4.
std::shared_ptr<platform::ui::Window> anchorWindow();

// The capsule and the transparent margins that leave room for its shadow.
inline constexpr double capsuleHeight = 54;
inline constexpr double shadowTop = 12;
inline constexpr double shadowBottom = 42;
inline constexpr double shadowSide = 34;
inline constexpr double panelHeight = shadowTop + capsuleHeight + shadowBottom; // 108
inline constexpr double maxPanelWidth = 528;

// The panel's width for a reference width: the capsule W - 24, held between
// 280 and 460, plus the side margins.
double panelWidth(double referenceWidth);

// Places the panel (made on first use) and orders it front.
void show();
// Detaches it from its anchor and orders it out; the panel stays.
void hide();
// The panel (null before the first show; titled with the product name and
// " Feedback") and the window it rides on.
std::shared_ptr<platform::ui::Panel> panel();
std::shared_ptr<platform::ui::Window> anchor();

// Where the owner's windows are read from: the window server's list with
// options 17 and the first screen's height, unless a test scripts them
// (none: the list cannot be read).
struct WindowListReading {
    std::vector<platform::Value> windows;
    double primaryScreenHeight = 0;
};
using WindowListSource = std::function<std::optional<WindowListReading>()>;
void setWindowListSource(WindowListSource source);

} // namespace FeedbackBannerPanel
} // namespace orv
