#include "Orvelline/settings/panes/PersonaTierStrip.hpp"

#include <algorithm>
#include <utility>

#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

using platform::Rect;
using Kind = PlannedIcon::Why::Kind;

namespace {

const platform::Font& nameFont() {
    static const platform::Font font = Theme::ui(10, platform::FontWeight::Medium);
    return font;
}

platform::AttributedString styled(const std::string& text, const platform::Font& font, const platform::Color& color) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    return platform::AttributedString(text, a);
}

// One line in `rect` (flipped), cut short with an ellipsis when too long.
void drawLine(platform::Context& ctx, const platform::AttributedString& text, const Rect& rect) {
    platform::ParagraphStyle style;
    style.lineBreak = platform::LineBreakMode::TruncateTail;
    style.maximumLines = 1;
    const platform::TextLayout layout(text, std::max(0.0, rect.width()), style);
    platform::Context::Saved saved(ctx);
    ctx.clipToRect(rect);
    layout.draw(ctx, {rect.minX(), rect.minY()});
}

} // namespace

PersonaTierStrip::PersonaTierStrip(const PersonaPlan& plan, std::map<std::string, platform::Image> images)
    : tiers_(tiers(plan)), images_(std::move(images)) {
    setFlipped(true);
    setAccessibilityRole("AXImage");
    setAccessibilityLabel(describe(tiers_));
}

std::string PersonaTierStrip::rowTwoNote(bool concealing) {
    return concealing ? "hidden until you open Row 2" : "behind the second divider, never on a reveal";
}

std::vector<PersonaTierStrip::Tier> PersonaTierStrip::tiers(const PersonaPlan& plan) {
    const bool concealing = concealingProbe ? concealingProbe() : Concealer27::inUse();
    std::vector<Tier> out = {{"Main Stage", "on the bar", {}},
                             {"Row 1", "behind the curtain, back when you reveal", {}},
                             {"Row 2", rowTwoNote(concealing), {}}};
    for (const PlannedIcon& icon : plan.icons) {
        const size_t tier = icon.shown() ? 0 : icon.why.kind == Kind::keptHidden ? 2 : 1;
        out[tier].icons.push_back(icon);
    }
    return out;
}

std::string PersonaTierStrip::describe(const std::vector<Tier>& tiers) {
    std::string text;
    for (const Tier& tier : tiers) {
        if (!text.empty()) text += "; ";
        text += tier.title + ": ";
        if (tier.icons.empty()) text += "none";
        for (size_t i = 0; i < tier.icons.size(); ++i) text += (i ? ", " : "") + tier.icons[i].entry.name;
    }
    return text;
}

double PersonaTierStrip::chipWidth(const PlannedIcon& icon) const {
    auto it = images_.find(icon.entry.key);
    if (it != images_.end() && it->second.size().height > 0) {
        const platform::Size s = it->second.size();
        const double scale = std::min(pictureHeight / s.height, 1.0);
        return std::clamp(s.width * scale, chipMin, chipMax);
    }
    return std::min(platform::text::width(icon.entry.name, nameFont()) + 12, nameChipMax);
}

PersonaTierStrip::Layout PersonaTierStrip::layout(double width) const {
    Layout out;
    double y = 0;
    for (size_t t = 0; t < tiers_.size(); ++t) {
        out.titles.push_back(y);
        double rowY = y + 18;
        double x = 0;
        for (const PlannedIcon& icon : tiers_[t].icons) {
            const double w = chipWidth(icon);
            if (x > 0 && x + w > width) {
                x = 0;
                rowY += 26;
            }
            out.cells.push_back({t, icon, Rect{x, rowY, w, chipHeight}});
            x += w + 6;
        }
        y = rowY + chipHeight + 10;
    }
    out.height = y;
    return out;
}

void PersonaTierStrip::draw(platform::Context& ctx, const Rect&) {
    const platform::Appearance look = effectiveAppearance();
    const platform::Appearance::Scope scope(look);
    platform::Context::Saved saved(ctx);
    ctx.setAppearance(look);
    const Layout lay = layout(bounds().width());
    const platform::Color tint = PersonaImages::tintColor();
    const platform::Color ink = Chrome::ink();
    const platform::Font small = Theme::ui(10.5);

    for (size_t t = 0; t < tiers_.size(); ++t) {
        const Tier& tier = tiers_[t];
        auto title = styled(tier.title, Theme::ui(11.5, platform::FontWeight::Semibold), ink);
        title.append("  " + tier.note + " · " + std::to_string(tier.icons.size()),
                     platform::TextAttributes{small, Theme::caption()});
        platform::TextLayout(title).draw(ctx, {0, lay.titles[t]});
        if (tier.icons.empty())
            platform::TextLayout(styled("Nothing here", small, Theme::caption())).draw(ctx, {0, lay.titles[t] + 21});
    }
    for (const Cell& cell : lay.cells) {
        ctx.setFillColor(ink.withAlpha(0.06));
        ctx.fill(platform::Path::roundedRect(cell.rect, 5));
        auto it = images_.find(cell.icon.entry.key);
        if (it != images_.end() && it->second.size().height > 0) {
            const platform::Size s = it->second.size();
            const double scale = std::min({pictureHeight / s.height, (cell.rect.width() - 4) / std::max(s.width, 1.0), 1.0});
            const platform::Image picture = it->second.isTemplate() ? PersonaImages::tinted(it->second, tint) : it->second;
            const double w = s.width * scale, h = s.height * scale;
            ctx.drawImage(picture, {cell.rect.midX() - w / 2, cell.rect.midY() - h / 2, w, h});
        } else {
            drawLine(ctx, styled(cell.icon.entry.name, nameFont(), ink),
                     {cell.rect.minX() + 6, cell.rect.midY() - 7, cell.rect.width() - 12, 14});
        }
    }
}

GoldRadio::GoldRadio(std::function<void(platform::ui::Control&)> action) : Button(Rect{0, 0, side, side}) {
    setButtonType(platform::ui::ButtonType::Radio);
    setBordered(false);
    setTitle("");
    setImage(std::nullopt);
    setImagePosition(platform::ui::ImagePosition::NoImage);
    this->action = std::move(action);
}

platform::Color GoldRadio::dotColor(const platform::Appearance& look) {
    const auto match = look.bestMatch({platform::Appearance::darkAquaName, platform::Appearance::aquaName});
    if (match && *match == platform::Appearance::darkAquaName) return platform::Color::srgb(0.086, 0.078, 0.059);
    return platform::Color::whiteColor();
}

void GoldRadio::draw(platform::Context& ctx, const Rect&) {
    const platform::Appearance look = effectiveAppearance();
    const platform::Appearance::Scope scope(look);
    platform::Context::Saved saved(ctx);
    ctx.setAppearance(look);
    const Rect b = bounds();
    const Rect circle{b.midX() - 8, b.midY() - 8, 16, 16};
    if (state() == platform::ui::ControlState::On) {
        ctx.setFillColor(Chrome::gold());
        ctx.fill(platform::Path::ellipse(circle));
        ctx.setFillColor(dotColor(look));
        ctx.fill(platform::Path::ellipse(circle.insetBy(5, 5)));
    } else {
        ctx.setStrokeColor(Chrome::ink().withAlpha(0.55));
        ctx.setLineWidth(1.5);
        ctx.stroke(platform::Path::ellipse(circle.insetBy(0.75, 0.75)));
    }
}

Rect GoldRadio::focusRingMaskBounds() const { return bounds().insetBy(3, 3); }

void GoldRadio::drawFocusRingMask(platform::Context& ctx) const {
    ctx.fill(platform::Path::ellipse(focusRingMaskBounds()));
}

} // namespace orv
