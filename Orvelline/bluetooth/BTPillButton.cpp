#include "Orvelline/bluetooth/BTPillButton.hpp"

#include <cmath>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/ProgressIndicator.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

BTPillButton::BTPillButton(const std::string& title, bool isLive, std::function<void()> onFire)
    : handler(std::move(onFire)), live(isLive) {
    setBordered(false);
    setRefusesFirstResponder(true);
    showsFocusRing = false;
    platform::TextAttributes a;
    a.font = Theme::ui(11, platform::FontWeight::Semibold);
    a.color = live ? Theme::gold() : Theme::caption();
    setTitle(title);
    setAttributedTitle(platform::AttributedString(title, a));
    setFrame({0, 0, std::ceil(platform::text::width(title, a.font)) + 20, 20});
    setAccessibilityLabel(title);
    action = [this](platform::ui::Control&) { fire(); };
}

void BTPillButton::fire() {
    if (live && handler) handler();
}

void BTPillButton::draw(platform::Context& ctx, const platform::Rect& dirty) {
    {
        platform::Context::Saved saved(ctx);
        const platform::Rect r = bounds();
        ctx.setStrokeColor(Theme::gold().withAlpha(0.8));
        ctx.setLineWidth(1);
        ctx.stroke(platform::Path::roundedRect({r.minX() + 0.5, r.minY() + 0.5, r.size.width - 1, r.size.height - 1}, 10, 10));
    }
    Button::draw(ctx, dirty);
}

std::shared_ptr<platform::ui::View> BTPillButton::statePill(const std::string& title, bool spinning) {
    auto v = std::make_shared<platform::ui::View>(platform::Rect{0, 0, 0, 20});
    double x = 0;
    if (spinning) {
        auto spinner = std::make_shared<platform::ui::ProgressIndicator>(platform::Rect{0, 3, 14, 14});
        spinner->startAnimation();
        v->addSubview(spinner);
        x = 20;
    }
    auto l = Panel::label(title, Theme::ui(11, platform::FontWeight::Medium), Theme::caption());
    const double h = l->frame().size.height;
    l->setFrameOrigin({x, std::round((20 - h) * 0.5)});
    v->addSubview(l);
    v->setFrameSize({x + l->frame().size.width, 20});
    v->setIgnoresHits(true);
    return v;
}

} // namespace orv
