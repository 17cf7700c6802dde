#include "Orvelline/boards/HideZoneGlow.hpp"

#include <algorithm>

#include "Orvelline/foundation/Stats.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

void HideZoneGlow::GlowStripeView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (drawsGround) {
        ctx.setFillColor(Color::windowBackground());
        ctx.fillRect(b);
    }
    const auto rgba = Color::controlAccent().srgbComponents();
    const Color accent = rgba ? Color::srgb(rgba->r, rgba->g, rgba->b) : Color::systemBlue();
    ctx.fillLinearGradient(platform::Path::rect(b), {b.minX(), b.midY()}, {b.maxX(), b.midY()},
                           {{accent.withAlpha(0), 0}, {accent.withAlpha(0.28), 1}});
    ctx.setFillColor(accent.withAlpha(0.9));
    ctx.fillRect(Rect(b.maxX() - 2, b.minY(), 2, b.height()));
}

HideZoneGlow& HideZoneGlow::shared() {
    static auto* glow = new HideZoneGlow();
    return *glow;
}

std::optional<double> HideZoneGlow::boundary(std::optional<double> dividerX, const std::vector<double>& visibleXs) {
    if (dividerX && *dividerX > visibleFloor) return dividerX;
    std::optional<double> edge;
    for (double x : visibleXs)
        if (x > visibleFloor && (!edge || x < *edge)) edge = x;
    return edge;
}

std::optional<Rect> HideZoneGlow::stripeFrame(const Rect& screenFrame, const Rect& visibleFrame, double boundary) {
    const double barHeight = screenFrame.maxY() - visibleFrame.maxY();
    if (barHeight <= 4) return std::nullopt;
    const double left = std::max(screenFrame.minX(), boundary - runway);
    return Rect(left, visibleFrame.maxY(), boundary - left + 2, barHeight);
}

void HideZoneGlow::show(const ui::Screen& screen, double boundary) {
    const auto frame = stripeFrame(screen.frame(), screen.visibleFrame(), boundary);
    if (!frame) return;
    if (!panel_) {
        panel_ = ui::Panel::make(*frame, ui::style::borderless | ui::style::nonactivatingPanel);
        panel_->setFloatingPanel(true);
        panel_->setLevel(panelLevel); // after floating, which sets its own level
        panel_->setIgnoresMouseEvents(true);
        panel_->setHidesOnDeactivate(false);
        panel_->setReleasedWhenClosed(false);
        panel_->setHasShadow(false);
        panel_->setBackgroundColor(Color::clear());
        panel_->setOpaque(false);
        panel_->setTitle("Hide zone");
    }
    panel_->setContentView(std::make_shared<GlowStripeView>(Rect(0, 0, frame->width(), frame->height())));
    panel_->setFrame(*frame, true);
    panel_->orderFrontRegardless();
    Stats::record("drag.glow");
}

void HideZoneGlow::hide() {
    if (panel_) panel_->orderOut();
}

} // namespace orv
