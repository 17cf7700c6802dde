#pragma once
// The one presenter of the own items' dropdown panels. An item hands a
// finished panel view and its status-bar button to `present`; the press rule
// decides whether the press opens, closes, keeps or ignores. The panel hangs
// from the button in a transient popover, or, when the click came on a bar
// where the button's own position cannot be trusted, from a clear anchor
// panel placed where the click was; it is lifted above the menu-bar
// overlays, closed by a press outside it, and timed in panel-timing.log.
// At most one panel is open. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/foundation/StallLedger.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

class PanelPresenter {
public:
    static constexpr double slowOpenMs = 120;
    static constexpr double doubleClickWindow = 0.25;
    static constexpr double toggleOffWindow = 0.3;
    // Above the status bar (25) and the system's menu-bar agent (26).
    static constexpr int panelLevel = 101;

    enum class PressResult { open, closeOnly, keepOpen, ignoreToggleOff };

    // One window of the system's window list (top-left origin, y down).
    struct ScreenWindow {
        std::string owner;
        int32_t pid = 0;
        int layer = 0;
        platform::Rect rect;
        double alpha = 1;
        friend bool operator==(const ScreenWindow&, const ScreenWindow&) = default;
    };

    struct ScreenFrames {
        platform::Rect frame;
        platform::Rect visible;
    };

    static PanelPresenter& shared();

    // Makes the button send its action on left mouse down.
    static void opensOnPress(platform::ui::Button* button);

    void present(const std::shared_ptr<platform::ui::View>& view,
                 const std::shared_ptr<platform::ui::StatusBarButton>& button);
    void resizeToFit(const platform::ui::View& view);

    // ---- Pure rules
    static PressResult press(bool shown, bool sameItemAsOpen, std::optional<double> sinceOpen, bool sameItemAsClosed,
                             double sinceClose);
    // Where the anchor panel goes; nothing when the popover should hang from
    // the button itself. The first screen is the primary display.
    static std::optional<platform::Rect> clickedBarRect(const platform::Rect& button, platform::Point click,
                                                        const std::vector<ScreenFrames>& screens);
    // The windows that would receive presses aimed at the panel's centre.
    static std::vector<std::string> coveredBy(const platform::Rect& panel, int panelLayer, int32_t ownPID,
                                              const std::vector<ScreenWindow>& windows);
    static std::vector<std::string> coveringNow(const platform::ui::Window& window);
    static std::string name(const platform::ui::View& view);
    static void timing(const std::string& kind, const std::string& name, double ms);
    static std::string timingLogPath();

    // ---- State, for the item that asks and for tests
    const std::shared_ptr<platform::ui::Popover>& popover() const { return popover_; }
    bool isShown() const { return popover_ && popover_->isShown(); }
    std::optional<double> lastOpenMs() const { return lastOpenMs_; }
    const std::shared_ptr<platform::ui::Window>& anchorWindow() const { return anchorWindow_; }
    size_t monitorCount() const { return outsideClickMonitors_.size(); }
    // Closes any open panel and forgets every time (test set-up).
    void resetForTests();

private:
    PanelPresenter() = default;
    bool shouldClose(platform::ui::Popover& p);
    void didShow(platform::ui::Popover& p);
    void didClose(platform::ui::Popover& p);
    void finishClose(const std::shared_ptr<platform::ui::Popover>& popover);
    void raise(platform::ui::Popover& p);
    void removeMonitors();
    void installMonitors();
    // Closes the open panel when its item leaves the bar (rebuilt, switched
    // off, torn down): a dropdown never outlives the item it belongs to.
    void watchItemLeaving();
    static std::optional<double> currentEventTime();

    std::shared_ptr<platform::ui::Popover> popover_;
    double closedAt_ = 0;
    std::vector<platform::ui::MonitorToken> outsideClickMonitors_;
    std::optional<double> lastOpenMs_;
    std::optional<double> openingClickAt_;
    std::optional<StallSpan> stallOpenSpan_;
    std::string openName_ = "panel";
    std::optional<double> openedAt_;
    int redraws_ = 0;
    int resizes_ = 0;
    std::optional<double> lastChangeAt_;
    std::shared_ptr<platform::ui::Window> anchorWindow_;
    std::weak_ptr<platform::ui::StatusBarButton> openButton_;
    std::weak_ptr<platform::ui::StatusBarButton> closedButton_;
    std::optional<double> closingClickAt_;
    std::optional<platform::ObserverToken> leaveToken_;
};

} // namespace orv
