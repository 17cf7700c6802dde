#pragma once
// The one composer window and the "Send Feedback…" menu item that opens it.
// Every place that shows the composer in a window goes through `present`:
// while a composer is open a further request only brings it forward (its
// arguments are dropped); once closed, the next one starts fresh. Main
// thread only.
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/feedback/FeedbackIntent.hpp"

namespace platform::ui {
class Window;
class MenuItem;
} // namespace platform::ui

namespace orv {

class FeedbackView;

class FeedbackComposerWindow {
public:
    static constexpr double contentWidth = 460, contentHeight = 580;
    static constexpr const char* windowTitle = "Send Feedback";

    static void present(FeedbackIntent intent, std::optional<std::string> screenshot);
    static bool isOpen();
    static bool owns(const platform::ui::Window& window);
    // The open composer's window and view (null when none).
    static std::shared_ptr<platform::ui::Window> openWindow();
    static std::shared_ptr<FeedbackView> openView();

    // The window is closing: the controller goes, and an owner process
    // served by this one gets the focus back.
    void windowWillClose();

private:
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<FeedbackView> view_;
};

namespace FeedbackMenu {

inline constexpr const char* defaultTitle = "Send Feedback…";
inline constexpr const char* actionName = "sendFeedback:";

// A new item with the title, no key equivalent and the shared target.
std::shared_ptr<platform::ui::MenuItem> item(const std::string& title = defaultTitle);
// The item's action: a picture of the front window, then the composer on
// the idea card.
void open();

} // namespace FeedbackMenu
} // namespace orv
