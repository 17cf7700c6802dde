#include "platform/ui/ProgressIndicator.hpp"

#include <cmath>
#include <numbers>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
namespace {

constexpr int kSpokes = 12;
constexpr double kTick = 1.0 / kSpokes; // one turn a second

} // namespace

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}

ProgressIndicator::~ProgressIndicator() {
    if (timer_) MainLoop::cancel(*timer_);
}

void ProgressIndicator::startAnimation() {
    if (animating_) return;
    animating_ = true;
    // The view owns the timer and cancels it when it goes, on the main thread.
    timer_ = MainLoop::repeating(kTick, [this] { tick(); }, TimerModes::Common, kTick / 4);
    setNeedsDisplay();
}

void ProgressIndicator::stopAnimation() {
    if (!animating_) return;
    animating_ = false;
    if (timer_) MainLoop::cancel(*timer_);
    timer_.reset();
    setNeedsDisplay();
}

void ProgressIndicator::tick() {
    phase_ = (phase_ + 1) % kSpokes;
    setNeedsDisplay();
}

void ProgressIndicator::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const double r = std::min(b.size.width, b.size.height) / 2;
    if (!(r > 0)) return;
    const Point c{b.minX() + b.size.width / 2, b.minY() + b.size.height / 2};
    Context::Saved saved(ctx);
    ctx.setLineWidth(std::max(1.0, r * 0.22));
    ctx.setLineCap(LineCap::Round);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is darkest; those behind it fade.
        const int behind = (phase_ - i + kSpokes) % kSpokes;
        ctx.setStrokeColor(Color::secondaryLabel().withAlpha(animating_ ? 1.0 - behind * 0.07 : 0.45));
        const double a = std::numbers::pi / 2 - i * 2 * std::numbers::pi / kSpokes;
        Path spoke;
        spoke.moveTo({c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45});
        spoke.lineTo({c.x + std::cos(a) * r * 0.9, c.y + std::sin(a) * r * 0.9});
        ctx.stroke(spoke);
    }
}

} // namespace platform::ui
