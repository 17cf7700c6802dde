#pragma once
// The offer banner's panel class and the rule that picks the app's front
// window, which the composer's picture and the banner's placement share.
// Main thread only.
#include <memory>

#include "platform/ui/Window.hpp"

namespace orv {

// The banner's own panel class: the front-window rule never picks one.
class FeedbackBannerNSPanel : public platform::ui::Panel {
public:
    using Panel::Panel;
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

} // namespace FeedbackBannerPanel
} // namespace orv
