#pragma once
// Popovers: a content view shown in its own window next to a rectangle of
// another view, on the preferred edge. Transient popovers close on a press
// outside their window (in this app or another) and when the app resigns
// active. Delegate hooks and notifications: will/did show (did show on the
// next main-queue turn, as the platform delivers it), should close,
// will/did close.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

enum class PopoverBehavior { ApplicationDefined, Transient, Semitransient };
enum class RectEdge { MinX, MinY, MaxX, MaxY };

namespace note {
inline const std::string popoverWillShow = "NSPopoverWillShowNotification";
inline const std::string popoverDidShow = "NSPopoverDidShowNotification";
inline const std::string popoverWillClose = "NSPopoverWillCloseNotification";
inline const std::string popoverDidClose = "NSPopoverDidCloseNotification";
} // namespace note

class Popover : public std::enable_shared_from_this<Popover> {
public:
    static std::shared_ptr<Popover> make();
    ~Popover();
    // The live popover whose address a notification carries.
    static std::shared_ptr<Popover> fromNotification(const Notification& n);

    const std::shared_ptr<View>& contentView() const { return content_; }
    void setContentView(std::shared_ptr<View> v);
    Size contentSize() const { return size_; }
    // Resizes the shown window, keeping its anchored edge.
    void setContentSize(Size s);
    PopoverBehavior behavior = PopoverBehavior::ApplicationDefined;
    bool animates = true;
    std::optional<Appearance> appearance;

    // Shows next to `rect` of `view` (its coordinates) on `edge`. A view in
    // no window shows nothing.
    void show(const Rect& rect, const std::shared_ptr<View>& view, RectEdge edge);
    // Asks `shouldClose`; closes when allowed.
    void performClose();
    void close();
    bool isShown() const { return shown_; }
    const Rect& positioningRect() const { return positioning_; }
    RectEdge preferredEdge() const { return edge_; }
    // The popover's window while shown (null otherwise).
    std::shared_ptr<Window> window() const { return window_; }

    std::function<bool(Popover&)> shouldClose;
    std::function<void(Popover&)> willShow, didShow, willClose, didClose;

    // Transient popovers of this app that a press at `window` (null: another
    // app) would close; the application calls this on every press.
    static void pressOutside(const Window* window);
    static void appResignedActive();

private:
    Popover() = default;
    void post(const std::string& name);
    Rect placement() const;

    std::shared_ptr<View> content_;
    Size size_{};
    bool shown_ = false;
    Rect positioning_;
    std::weak_ptr<View> anchorView_;
    RectEdge edge_ = RectEdge::MinY;
    std::shared_ptr<Window> window_;
    uint64_t generation_ = 0;
};

} // namespace platform::ui
