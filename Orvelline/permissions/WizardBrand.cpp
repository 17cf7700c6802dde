#include "Orvelline/permissions/WizardBrand.hpp"

#include <cmath>
#include <numbers>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Workspace.hpp"

namespace orv {

platform::Color wizardOpacity(const platform::Color& color, double opacity) {
    if (color.isDynamic()) {
        return platform::Color::dynamic([color, opacity](const platform::Appearance& a) {
            const auto c = color.resolve(a).value_or(platform::RGBA{0, 0, 0, 0});
            return platform::Color::srgb(c.r, c.g, c.b, c.a * opacity);
        });
    }
    const auto c = color.resolve(platform::Appearance::aqua()).value_or(platform::RGBA{0, 0, 0, 0});
    return platform::Color::srgb(c.r, c.g, c.b, c.a * opacity);
}

QVWizardBrand::QVWizardBrand(ColorMaker accent_, ColorMaker ink_, ColorMaker inkMuted_, ColorMaker ground_,
                             ColorMaker onAccent_, ColorMaker accentText_, ViewMaker mark_, ColorMaker panel_,
                             ColorMaker panelRaised_, ColorMaker inkFaint_, ColorMaker line_, ColorMaker groundTop_)
    : accent(std::move(accent_)), ink(std::move(ink_)), inkMuted(std::move(inkMuted_)), ground(std::move(ground_)),
      onAccent(std::move(onAccent_)), accentText(std::move(accentText_)), mark(std::move(mark_)),
      panel(std::move(panel_)), panelRaised(std::move(panelRaised_)), inkFaint(std::move(inkFaint_)),
      line(std::move(line_)), groundTop(std::move(groundTop_)) {
    if (!accentText) accentText = accent;
}

QVWizardBrand::ViewMaker QVWizardBrand::appIconMark(double size) {
    return [size](bool) -> std::shared_ptr<platform::ui::View> {
        std::optional<platform::Image> icon;
        if (auto bundle = platform::host::bundlePath())
            icon = platform::Image::readPNG(*bundle + "/Contents/Resources/AppIcon.png", 2);
        if (!icon) icon = platform::ui::Workspace::genericApplicationIcon(size);
        auto view = std::make_shared<platform::ui::ImageView>(platform::Rect(0, 0, size, size));
        view->setImageScaling(platform::ui::ImageScaling::AxesIndependently);
        if (icon) view->setImage(icon->withSize({size, size}));
        return view;
    };
}

QVResolvedBrand::QVResolvedBrand(const QVWizardBrand& brand, bool dark)
    : accent(brand.accent(dark)),
      ink(brand.ink(dark)),
      inkMuted(brand.inkMuted(dark)),
      ground(brand.ground ? std::optional(brand.ground(dark)) : std::nullopt),
      onAccent(brand.onAccent(dark)),
      accentText(brand.accentText ? brand.accentText(dark) : accent),
      mark(brand.mark ? brand.mark(dark) : nullptr),
      card(brand.panel ? brand.panel(dark) : wizardOpacity(inkMuted, 0.06)),
      cardLine(brand.line ? std::optional(brand.line(dark)) : std::nullopt),
      tag(brand.panelRaised ? brand.panelRaised(dark) : wizardOpacity(inkMuted, 0.14)),
      tagInk(brand.inkFaint ? brand.inkFaint(dark) : inkMuted),
      quiet(brand.inkFaint ? brand.inkFaint(dark) : wizardOpacity(inkMuted, 0.5)),
      groundTop(brand.groundTop ? std::optional(brand.groundTop(dark)) : std::nullopt) {}

// ---- The waiting arc

namespace {
constexpr double kArcFrame = 1.0 / 30;
}

WaitingArc::WaitingArc(platform::Color color)
    : platform::ui::View(platform::Rect(0, 0, side, side)), color_(std::move(color)) {
    setFlipped(true);
    setAccessibilityHidden(true);
}

WaitingArc::~WaitingArc() {
    if (timer_) platform::MainLoop::cancel(*timer_);
}

void WaitingArc::viewDidMoveToWindow() {
    if (window() && !timer_) {
        // The view owns the timer and cancels it when it goes, on the main thread.
        timer_ = platform::MainLoop::repeating(kArcFrame, [this] { tick(); }, platform::TimerModes::Common,
                                               kArcFrame / 4);
    } else if (!window() && timer_) {
        platform::MainLoop::cancel(*timer_);
        timer_.reset();
    }
}

void WaitingArc::tick() {
    // Reduce Motion holds the arc where it is; it turns on when the setting goes.
    if (platform::ui::DisplayOptions::shouldReduceMotion()) return;
    angle_ = std::fmod(angle_ + 2 * std::numbers::pi * kArcFrame / turnSeconds, 2 * std::numbers::pi);
    setNeedsDisplay();
}

void WaitingArc::draw(platform::Context& ctx, const platform::Rect&) {
    const platform::Rect b = bounds();
    const double r = std::min(b.width(), b.height()) / 2 - 1;
    if (!(r > 0)) return;
    const platform::Point c{b.midX(), b.midY()};
    platform::Context::Saved saved(ctx);
    ctx.setStrokeColor(color_);
    ctx.setLineWidth(2);
    ctx.setLineCap(platform::LineCap::Round);
    ctx.setLineJoin(platform::LineJoin::Miter);
    ctx.setMiterLimit(10);
    // The circle trimmed to 0.12 ... 0.82 of its length, turned by the angle.
    const double start = angle_ + 0.12 * 2 * std::numbers::pi, end = angle_ + 0.82 * 2 * std::numbers::pi;
    platform::Path arc;
    arc.moveTo({c.x + r * std::cos(start), c.y + r * std::sin(start)});
    arc.arc(c, r, start, end);
    ctx.stroke(arc);
}

} // namespace orv
