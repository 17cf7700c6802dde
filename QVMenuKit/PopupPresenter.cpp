#include "QVMenuKit/PopupPresenter.hpp"

#include <algorithm>
#include <utility>

#include "QVMenuKit/MenuList.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/Screen.hpp"

namespace orv {

using platform::Rect;
using platform::Size;
using platform::ui::View;
using platform::ui::Window;

namespace QVPopupCloses {
bool commitsStagedDay(QVPopupClose c, bool escaped) {
    switch (c) {
    case QVPopupClose::outside:
    case QVPopupClose::ownField:
    case QVPopupClose::replaced: return true;
    case QVPopupClose::dismissed: return !escaped;
    case QVPopupClose::parentClosed: return false;
    }
    return false;
}
} // namespace QVPopupCloses

std::optional<Rect> QVAnchor::screenRect() const {
    auto v = view.lock();
    if (!v || !v->window()) return std::nullopt;
    return v->convertRectToScreen(v->bounds());
}

QVAnchorReader::QVAnchorReader(std::shared_ptr<QVAnchor> a) : View(Rect{}), anchor(std::move(a)) {
    setIgnoresHits(true);
    setAutoresizingMask(platform::ui::autoresize::fill);
}

void QVAnchorReader::viewDidMoveToWindow() {
    if (anchor) anchor->view = weak_from_this();
}

void QVAnchorReader::layout() {
    if (anchor) anchor->view = weak_from_this();
    View::layout();
}

QVPopupPanel::QVPopupPanel(Rect contentRect, unsigned styleMask) : Panel(contentRect, styleMask) {}

namespace QVPopupGeometry {

double width(double fittingWidth, double minWidth, const Rect& anchor, const Rect& visible) {
    const double floor = std::max(minWidth, anchor.width());
    double w = floor < 420 ? std::max(fittingWidth, floor + 2 * margin) : std::max(fittingWidth, 420 + 2 * margin);
    return std::min(w, visible.width() + 2 * 12);
}

double height(double fittingHeight, const Rect& anchor, const Rect& visible) {
    const double below = anchor.minY() - visible.minY();
    const double above = visible.maxY() - anchor.maxY();
    const double room = std::max(below, above) - 12;
    return std::min(fittingHeight, std::clamp(room, 160.0, 420.0) + 2 * margin);
}

bool opensBelow(double height, const Rect& anchor, const Rect& visible) {
    const double below = anchor.minY() - visible.minY();
    const double above = visible.maxY() - anchor.maxY();
    return above <= below || height - 2 * margin <= below;
}

Rect frame(Size fitting, double minWidth, const Rect& anchor, const Rect& visible) {
    const double w = width(fitting.width, minWidth, anchor, visible);
    const double h = height(fitting.height, anchor, visible);
    const double y = opensBelow(h, anchor, visible) ? anchor.minY() - gap - h + margin : anchor.maxY() + gap - margin;
    double x = anchor.minX() - margin;
    x = std::max(x, visible.minX() - 12);
    x = std::min(visible.maxX() + 12 - w, x);
    return {x, y, w, h};
}

} // namespace QVPopupGeometry

namespace {

// The popup's root: the content, padded, on the surface, inside the
// transparent margin; style and scheme written for the subtree.
class PopupRoot : public QVEnvironmentHost {
public:
    PopupRoot(QVEnvironment env, QVResolved r, std::shared_ptr<View> content)
        : QVEnvironmentHost(std::move(env)), content_(content) {
        setFlipped(true);
        surface_ = std::make_shared<QVPanelSurface>(std::move(r), false);
        surface_->setContent(std::move(content), QVPopupGeometry::padding);
        addSubview(surface_);
    }
    Size intrinsicContentSize() const override {
        Size c = content_ ? content_->fittingSize() : Size{};
        const double extra = 2 * (QVPopupGeometry::padding + QVPopupGeometry::margin);
        return {c.width + extra, c.height + extra};
    }
    void layout() override {
        surface_->setFrame(bounds().insetBy(QVPopupGeometry::margin, QVPopupGeometry::margin));
        surface_->layout();
        QVEnvironmentHost::layout();
    }

private:
    std::shared_ptr<View> content_;
    std::shared_ptr<QVPanelSurface> surface_;
};

Rect visibleArea(const std::shared_ptr<Window>& parent) {
    std::optional<platform::ui::Screen> s;
    if (parent) s = parent->screen();
    if (!s) s = platform::ui::Screen::main();
    return s ? s->visibleFrame() : Rect{};
}

} // namespace

QVPopupPresenter& QVPopupPresenter::shared() {
    static QVPopupPresenter* p = new QVPopupPresenter(); // lives for the process
    return *p;
}

uint64_t QVPopupPresenter::present(const QVAnchor& anchor, const QVMenuStyle& style, ColorScheme scheme,
                                   double minWidth, OnClose onClose, const Content& content) {
    auto v = anchor.view.lock();
    if (v && v->window()) {
        auto parent = v->windowPtr();
        return present(*anchor.screenRect(), parent, style, scheme, minWidth, std::move(onClose), content);
    }
    close(QVPopupClose::replaced);
    const uint64_t token = ledger_.open();
    if (onClose) onClose(QVPopupClose::dismissed);
    return token;
}

uint64_t QVPopupPresenter::present(const Rect& rect, const std::shared_ptr<Window>& parent, const QVMenuStyle& style,
                                   ColorScheme scheme, double minWidth, OnClose onClose, const Content& content) {
    platform::assertMain("QVPopupPresenter::present");
    close(QVPopupClose::replaced);
    const uint64_t token = ledger_.open();

    const bool contrast = platform::ui::DisplayOptions::shouldIncreaseContrast();
    const QVResolved r{style.theme(scheme), style.material, contrast};
    QVEnvironment env;
    env.qvMenuStyle = style;
    env.colorScheme = scheme;
    auto body = content ? content() : std::make_shared<View>();
    auto root = std::make_shared<PopupRoot>(std::move(env), r, body);
    const Size fitting = root->fittingSize();

    const Rect visible = visibleArea(parent);
    const Rect frame = QVPopupGeometry::frame(fitting, minWidth, rect, visible);

    auto panel = std::make_shared<QVPopupPanel>(
        frame, platform::ui::style::borderless | platform::ui::style::nonactivatingPanel);
    panel->setOpaque(false);
    panel->setBackgroundColor(platform::Color::clear());
    panel->setHasShadow(false);
    panel->setLevel(platform::ui::level::popUpMenu);
    panel->setReleasedWhenClosed(false);
    panel->setContentView(root);
    root->layoutSubtreeIfNeeded();
    panel->setAppearance(platform::ui::appearanceFor(scheme));
    if (parent) parent->addChildWindow(panel, platform::ui::WindowOrdering::Above);
    if (!platform::ui::DisplayOptions::shouldReduceMotion()) {
        panel->setAlphaValue(0);
        platform::ui::Animation::fadeWindow(panel, 1, 0.12);
    }
    panel->makeKeyAndOrderFront();
    panel_ = panel;
    parent_ = parent;
    anchorRect_ = rect;
    onClose_ = std::move(onClose);
    content_ = body;

    auto& nc = platform::NotificationCenter::defaultCenter();
    observers_.push_back(nc.addObserver(
        platform::ui::note::windowDidResignKey, static_cast<const void*>(panel.get()),
        platform::Delivery::MainQueue, [this, token](const platform::Notification&) {
            if (!ledger_.owns(token)) return;
            const auto mouse = platform::ui::Application::shared().mouseLocation();
            const bool inside = anchorRect_ && anchorRect_->contains(mouse);
            close(inside ? QVPopupClose::ownField : QVPopupClose::outside, token);
        }));
    if (parent)
        observers_.push_back(nc.addObserver(platform::ui::note::windowWillClose,
                                            static_cast<const void*>(parent.get()), platform::Delivery::MainQueue,
                                            [this, token](const platform::Notification&) {
                                                if (ledger_.owns(token)) close(QVPopupClose::parentClosed, token);
                                            }));
    return token;
}

void QVPopupPresenter::dismiss(uint64_t token) { close(QVPopupClose::dismissed, token); }

void QVPopupPresenter::close(QVPopupClose reason, std::optional<uint64_t> ifToken) {
    if (!ledger_.owns(ifToken)) return;
    if (!panel_) return;
    auto& nc = platform::NotificationCenter::defaultCenter();
    for (auto t : observers_) nc.removeObserver(t);
    observers_.clear();
    auto panel = std::move(panel_);
    panel_.reset();
    auto parent = parent_.lock();
    if (parent) parent->removeChildWindow(panel);
    panel->orderOut();
    anchorRect_.reset();
    content_.reset();
    if (reason == QVPopupClose::dismissed && parent) parent->makeKey();
    parent_.reset();
    auto callback = std::move(onClose_);
    onClose_ = nullptr;
    if (callback) callback(reason);
    for (auto& work : std::exchange(afterClose_, {})) platform::MainLoop::post(std::move(work));
}

void QVPopupPresenter::afterClose(std::function<void()> work) {
    if (panel_) afterClose_.push_back(std::move(work));
    else platform::MainLoop::post(std::move(work));
}

void QVPopupPresenter::refit() {
    if (!panel_ || !panel_->contentView()) return;
    auto root = panel_->contentView();
    root->setNeedsLayout();
    root->layoutSubtreeIfNeeded();
    const Size fit = root->fittingSize();
    std::optional<platform::ui::Screen> s = panel_->screen();
    if (!s) s = platform::ui::Screen::main();
    const Rect visible = s ? s->visibleFrame() : Rect{};
    const Rect cur = panel_->frame();
    const double w = std::max(cur.width(), std::min(fit.width, visible.width() + 24));
    const double h = std::min(fit.height, cur.maxY() - visible.minY() + QVPopupGeometry::margin);
    const double x = std::min(cur.minX(), visible.maxX() + 12 - w);
    panel_->setFrame(Rect(x, cur.maxY() - h, w, h), true);
}

void QVPopupPresenter::resetForTests() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    for (auto t : observers_) nc.removeObserver(t);
    observers_.clear();
    if (panel_) panel_->orderOut();
    panel_.reset();
    parent_.reset();
    anchorRect_.reset();
    onClose_ = nullptr;
    afterClose_.clear();
    content_.reset();
    ledger_ = {};
}

} // namespace orv
