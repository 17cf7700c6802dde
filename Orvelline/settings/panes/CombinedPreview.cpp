#include "Orvelline/settings/panes/CombinedPreview.hpp"

#include <algorithm>

#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/readouts/CombinedStyle.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

using platform::Rect;

namespace CombinedChipLayout {

std::vector<Placement> lay(const std::vector<double>& widths, double leftInset, double rightEdge, double top,
                           double rowHeight, double rowGap, double gap, double sepWidth) {
    std::vector<Placement> out;
    double x = leftInset, y = top;
    for (size_t i = 0; i < widths.size(); ++i) {
        const double w = widths[i];
        const bool last = i + 1 == widths.size();
        const double extra = last ? 0 : gap + sepWidth;
        if (x > leftInset && x + w + extra > rightEdge) {
            y -= rowHeight + rowGap;
            x = leftInset;
        }
        Placement p{{x, y, w, rowHeight}, std::nullopt};
        if (!last) {
            p.separator = Rect{x + w + gap, y + 3, sepWidth, 16};
            x += w + gap + sepWidth + gap;
        }
        out.push_back(p);
    }
    return out;
}

} // namespace CombinedChipLayout

CombinedBarPreview::CombinedBarPreview(Rect frame) : View(frame) {
    refresh();
    std::weak_ptr<bool> alive = alive_;
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        changed, platform::Delivery::MainQueue, [this, alive](const platform::Notification&) {
            if (alive.lock()) refresh();
        });
}

CombinedBarPreview::~CombinedBarPreview() {
    *alive_ = false;
    if (timer) platform::MainLoop::cancel(*timer);
    if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void CombinedBarPreview::refresh() {
    const CombinedSections sections = CombinedSections::load();
    const CombinedStyle style = CombinedStyle::load();
    const auto& reading = WeatherMirror::last();
    text = CombinedItem::barText(reading, platform::intl::Calendar::current(), style, sections);
    if (sections.weather && !reading) caption = noReadingCaption;
    else caption.reset();
    setNeedsDisplay();
}

void CombinedBarPreview::viewDidMoveToWindow() {
    if (timer) platform::MainLoop::cancel(*timer);
    timer.reset();
    if (!window()) return;
    std::weak_ptr<bool> alive = alive_;
    timer = platform::MainLoop::repeating(
        refreshInterval,
        [this, alive] {
            if (alive.lock()) refresh();
        },
        platform::TimerModes::Common);
}

void CombinedBarPreview::draw(platform::Context& ctx, const Rect&) {
    const double w = bounds().width(), h = bounds().height();
    const Rect strip{0, h - barHeight, w, barHeight};
    const auto plate = platform::Path::roundedRect(strip.insetBy(0.5, 0.5), 5);
    ctx.setFillColor(platform::Color::controlBackground());
    ctx.fill(plate);
    ctx.setStrokeColor(Chrome::gold().withAlpha(0.45));
    ctx.setLineWidth(1);
    ctx.stroke(plate);

    platform::TextLayout line(text);
    const platform::Size size = line.size();
    const double x = std::max(w - textInset - size.width, textInset);
    line.draw(ctx, {x, strip.midY() + size.height / 2});

    if (caption) {
        platform::TextAttributes look;
        look.font = platform::Font::system(11);
        look.color = platform::Color::secondaryLabel();
        platform::TextLayout under(platform::AttributedString(*caption, look));
        under.draw(ctx, {0, strip.minY() - 20 + under.size().height});
    }
}

} // namespace orv
