#pragma once
// The kit's one popup at a time: a borderless, non-activating child panel
// placed beside a control's on-screen rectangle, drawn on the kit's panel
// surface. Each popup gets a token and reports exactly once why it closed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QVMenuKit/Theme.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

enum class QVPopupClose { dismissed, outside, ownField, replaced, parentClosed };

namespace QVPopupCloses {
// Whether the kit's date field keeps the day it staged.
bool commitsStagedDay(QVPopupClose c, bool escaped);
// Whether the control takes keyboard focus back.
inline bool returnsFocus(QVPopupClose c) { return c == QVPopupClose::dismissed; }
} // namespace QVPopupCloses

struct QVPopupLedger {
    uint64_t current = 0;
    uint64_t open() { return ++current; }
    bool owns(std::optional<uint64_t> token) const { return !token || *token == current; }
};

// The view hosting a kit control, whose rectangle a popup is placed from.
class QVAnchor {
public:
    QVAnchor() = default;
    std::weak_ptr<platform::ui::View> view;
    // The view's bounds in screen coordinates; absent when the view is gone
    // or in no window.
    std::optional<platform::Rect> screenRect() const;
};

// A plain view placed behind a control, covering it, that keeps the
// anchor pointed at itself.
class QVAnchorReader : public platform::ui::View {
public:
    explicit QVAnchorReader(std::shared_ptr<QVAnchor> anchor);
    std::shared_ptr<QVAnchor> anchor;
    void viewDidMoveToWindow() override;
    void layout() override;
};

class QVPopupPanel : public platform::ui::Panel {
public:
    QVPopupPanel(platform::Rect contentRect, unsigned styleMask);
    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return false; }
};

// Placement of a popup from its content's fitting size (margins included),
// the anchor rectangle and the visible area, all in screen coordinates.
namespace QVPopupGeometry {
constexpr double margin = 18;  // transparent, holds the shadow
constexpr double padding = 6;  // between the surface and the content
constexpr double gap = 6;      // between the anchor and the surface
double width(double fittingWidth, double minWidth, const platform::Rect& anchor, const platform::Rect& visible);
double height(double fittingHeight, const platform::Rect& anchor, const platform::Rect& visible);
bool opensBelow(double height, const platform::Rect& anchor, const platform::Rect& visible);
platform::Rect frame(platform::Size fitting, double minWidth, const platform::Rect& anchor,
                     const platform::Rect& visible);
} // namespace QVPopupGeometry

class QVPopupPresenter {
public:
    static QVPopupPresenter& shared();
    using OnClose = std::function<void(QVPopupClose)>;
    using Content = std::function<std::shared_ptr<platform::ui::View>()>;

    uint64_t present(const QVAnchor& anchor, const QVMenuStyle& style, ColorScheme scheme, double minWidth,
                     OnClose onClose, const Content& content);
    uint64_t present(const platform::Rect& rect, const std::shared_ptr<platform::ui::Window>& parent,
                     const QVMenuStyle& style, ColorScheme scheme, double minWidth, OnClose onClose,
                     const Content& content);
    void dismiss(uint64_t token);
    // Runs `work` once, on a later turn, after the popup open now closes
    // (whatever the reason); at once on a later turn when none is open.
    void afterClose(std::function<void()> work);
    void close(QVPopupClose reason, std::optional<uint64_t> ifToken = std::nullopt);
    void refit();

    const std::shared_ptr<QVPopupPanel>& panel() const { return panel_; }
    std::shared_ptr<platform::ui::Window> parent() const { return parent_.lock(); }
    const std::optional<platform::Rect>& anchorRect() const { return anchorRect_; }
    const QVPopupLedger& ledger() const { return ledger_; }
    size_t observerCount() const { return observers_.size(); }
    // The content view of the open popup (inside surface and margins).
    platform::ui::View* contentView() const { return content_.get(); }

    // Closes anything open without a callback and forgets the ledger (test set-up).
    void resetForTests();

private:
    QVPopupPresenter() = default;
    std::shared_ptr<QVPopupPanel> panel_;
    std::weak_ptr<platform::ui::Window> parent_;
    std::optional<platform::Rect> anchorRect_;
    OnClose onClose_;
    std::vector<std::function<void()>> afterClose_;
    std::vector<platform::ObserverToken> observers_;
    QVPopupLedger ledger_;
    std::shared_ptr<platform::ui::View> content_;
};

} // namespace orv
