#include "Orvelline/bluetooth/BTPillButton.hpp"

#include <cmath>

#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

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

} // namespace orv
