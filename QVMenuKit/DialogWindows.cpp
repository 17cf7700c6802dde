// The windows a dialog is shown in: the dimmed parent, the card's framed
// view, the panel's placement, and the blocking modal run.
#include "QVMenuKit/DialogWindows.hpp"

#include <algorithm>

#include "QVMenuKit/DialogCard.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::ui::View;
using platform::ui::Window;

Color QVDialogBackdrop::color() { return Color::srgb(12.0 / 255, 17.0 / 255, 23.0 / 255, 0.52); }

void QVDialogBackdrop::draw(Context& ctx, const Rect&) {
    ctx.setFillColor(color());
    ctx.fillRect(bounds());
}

void QVDimWindow::becomeKey() {
    Window::becomeKey();
    if (keyTarget.expired()) return;
    std::weak_ptr<Window> target = keyTarget;
    platform::MainLoop::post([target] {
        if (auto w = target.lock(); w && w->isVisible()) w->makeKey();
    });
}

// ---- Hosting

namespace {

// The card in its clear margin, at 544 pt.
class QVDialogFrame : public QVEnvironmentHost {
public:
    QVDialogFrame(QVEnvironment env, std::shared_ptr<QVDialogCard> card)
        : QVEnvironmentHost(std::move(env)), card_(std::move(card)) {
        setFlipped(true);
        addSubview(card_);
    }
    Size intrinsicContentSize() const override {
        const double m = QVDialogCard::shadowRoom;
        return {544, card_->heightFor(544 - 2 * m) + 2 * m};
    }
    void layout() override {
        const double m = QVDialogCard::shadowRoom;
        card_->setFrame(bounds().insetBy(m, m));
        card_->layout();
        QVEnvironmentHost::layout();
    }

private:
    std::shared_ptr<QVDialogCard> card_;
};

} // namespace

std::shared_ptr<View> qvDialogView(const QVDialogContent& content, const QVMenuStyle& style, ColorScheme scheme,
                                   std::function<void(QVDialogResult)> onResult) {
    QVEnvironment env;
    env.qvMenuStyle = style;
    env.colorScheme = scheme;
    auto card = std::make_shared<QVDialogCard>(content, std::move(onResult));
    return std::make_shared<QVDialogFrame>(std::move(env), std::move(card));
}

namespace QVDialogWindows {

Rect usableArea(const std::shared_ptr<Window>& parent) {
    std::optional<platform::ui::Screen> s;
    if (parent) s = parent->screen();
    if (!s) {
        const Point mouse = platform::ui::Application::shared().mouseLocation();
        for (auto& sc : platform::ui::Screen::screens())
            if (sc.frame().contains(mouse)) {
                s = sc;
                break;
            }
    }
    if (!s) s = platform::ui::Screen::main();
    return s ? s->visibleFrame() : Rect(0, 0, 1200, 800);
}

Point placement(Size panel, const Rect& ref, const Rect& area) {
    double x = ref.midX() - panel.width / 2;
    x = std::max(x, area.minX());
    x = std::min(x, area.maxX() - panel.width);
    double y = ref.midY() - panel.height / 2 + 0.08 * ref.height();
    y = std::max(y, area.minY() + 20);
    y = std::min(y, area.maxY() - 20 - panel.height);
    return {x, y};
}

Mounted mount(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& parent, bool childOfParent, int level) {
    const Rect area = usableArea(parent);
    Size size = view->fittingSize();
    size.height = std::min(size.height, area.height() - 40);
    auto panel = std::make_shared<QVPopupPanel>(Rect(0, 0, size.width, size.height), platform::ui::style::borderless);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setHasShadow(false);
    panel->setReleasedWhenClosed(false);
    panel->setContentView(view);
    view->layoutSubtreeIfNeeded();
    panel->setLevel(level);
    const Rect ref = parent ? parent->frame() : area;
    panel->setFrameOrigin(placement(size, ref, area));
    Mounted m{panel, nullptr};
    if (parent) {
        auto dim = std::make_shared<QVDimWindow>(parent->frame(), platform::ui::style::borderless);
        dim->setFrame(parent->frame());
        dim->setOpaque(false);
        dim->setHasShadow(false);
        dim->setReleasedWhenClosed(false);
        dim->setBackgroundColor(QVDialogBackdrop::color());
        dim->keyTarget = panel;
        parent->addChildWindow(dim, platform::ui::WindowOrdering::Above);
        if (childOfParent) {
            parent->addChildWindow(panel, platform::ui::WindowOrdering::Above);
            panel->orderWindow(platform::ui::WindowOrdering::Above, dim->windowNumber());
        }
        m.dim = dim;
    }
    panel->makeKeyAndOrderFront();
    return m;
}

void unmount(const std::shared_ptr<QVPopupPanel>& panel, const std::shared_ptr<QVDimWindow>& dim,
             const std::shared_ptr<Window>& parent) {
    if (dim) {
        if (parent) parent->removeChildWindow(dim);
        dim->orderOut();
    }
    if (panel) {
        if (parent) parent->removeChildWindow(panel);
        panel->orderOut();
    }
    if (parent) parent->makeKey();
}

} // namespace QVDialogWindows

QVDialogResult QVDialog::runModal(const QVDialogContent& content, const QVMenuStyle& style,
                                  const std::shared_ptr<Window>& parent) {
    platform::assertMain("QVDialog::runModal");
    auto& app = platform::ui::Application::shared();
    auto result = std::make_shared<QVDialogResult>(QVDialogResult::canceled());
    const platform::Appearance appearance = parent ? parent->effectiveAppearance() : app.effectiveAppearance();
    const ColorScheme scheme = appearance.isDark() ? ColorScheme::Dark : ColorScheme::Light;
    auto view = qvDialogView(content, style, scheme, [result](QVDialogResult r) {
        *result = std::move(r);
        platform::ui::Application::shared().stopModal();
    });
    app.activate(true);
    auto mounted = QVDialogWindows::mount(view, parent, false, platform::ui::level::modalPanel);
    std::optional<platform::ObserverToken> observer;
    if (parent)
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            platform::ui::note::windowWillClose, parent.get(), platform::Delivery::PostingThread,
            [](const platform::Notification&) { platform::ui::Application::shared().stopModal(); });
    app.runModal(mounted.panel);
    if (observer) platform::NotificationCenter::defaultCenter().removeObserver(*observer);
    QVDialogWindows::unmount(mounted.panel, mounted.dim, parent);
    return *result;
}

} // namespace orv
