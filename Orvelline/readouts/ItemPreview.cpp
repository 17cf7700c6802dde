#include "Orvelline/readouts/ItemPreview.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace {

using platform::Color;
using platform::Rect;

// A system symbol drawn into a fixed box and tinted like text; none when the
// system lacks it.
std::optional<platform::Image> previewSymbol(const std::string& name, const std::string& description,
                                             platform::Size box) {
    auto image = platform::symbols::symbol(name, {}, description);
    if (!image) return std::nullopt;
    image->setTemplate(true);
    return TileView::tinted(image->withSize(box), Color::label());
}

platform::AttributedString previewAttachment(const platform::Image& image, const Rect& bounds) {
    return platform::AttributedString::withAttachment({image, bounds});
}

} // namespace

namespace ItemPreview {

void StripBackdrop::draw(platform::Context& ctx, const platform::Rect&) {
    const auto plate = platform::Path::roundedRect(bounds().insetBy(0.5, 0.5), 7);
    ctx.setFillColor(Color::controlBackground());
    ctx.fill(plate);
    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(1);
    ctx.stroke(plate);
}

MacBattery sample() { return sample(PowerState::draining); }

MacBattery sample(PowerState state) {
    MacBattery mac;
    switch (state) {
    case PowerState::draining:
        mac.percent = 80;
        mac.minutesRemaining = 142;
        break;
    case PowerState::charging:
        mac.percent = 44;
        mac.isCharging = true;
        mac.isPluggedIn = true;
        mac.minutesRemaining = 142;
        break;
    case PowerState::charged:
        mac.percent = 100;
        mac.isPluggedIn = true;
        mac.isFullyCharged = true;
        break;
    case PowerState::paused:
        mac.percent = 80;
        mac.isPluggedIn = true;
        break;
    }
    return mac;
}

platform::AttributedString attributed(const BatteryMenubarConfig::Config& spec, double size) {
    platform::AttributedString out;
    for (const auto& name : spec.symbolCandidates) {
        if (auto glyph = previewSymbol(name, "Battery", {22, 14})) {
            out.append(previewAttachment(*glyph, {0, -2, 22, 14}));
            break;
        }
    }
    if (spec.pauseMarker) {
        if (auto pause = previewSymbol("pause.fill", "", {8, 9})) {
            out.append(" ", {});
            out.append(previewAttachment(*pause, {0, 0, 8, 9}));
        }
    }
    platform::TextAttributes text;
    text.font = platform::Font::monospacedDigit(size);
    out.append(spec.text, text);
    out.modifyAll([](platform::TextAttributes& a) { a.color = Color::label(); });
    return out;
}

std::shared_ptr<StripBackdrop> strip(const ItemComposition& composition, PowerState state, double width,
                                     double height) {
    const auto spec = BatteryMenubarConfig::resolve(sample(state), composition, BatteryLook::HeldStyle{});
    auto plate = std::make_shared<StripBackdrop>(Rect{0, 0, width, height});
    auto label = platform::ui::TextField::label(attributed(spec, 13));
    label->setAlignment(platform::TextAlignment::Right);
    label->sizeToFit();
    const auto fitted = label->frame().size;
    const double w = std::min(width - 24, fitted.width + 4);
    label->setFrame({width - 12 - w, (height - fitted.height) / 2, w, fitted.height});
    label->setAutoresizingMask(platform::ui::autoresize::minXMargin);
    label->setIdentifier("preview.text");
    plate->addSubview(label);
    if (spec.text.empty() && spec.symbolCandidates.empty()) {
        auto nothing = platform::ui::TextField::label(nothingText);
        nothing->setFont(Theme::ui(11));
        nothing->setTextColor(Color::tertiaryLabel());
        nothing->setFrame({12, (height - 14) / 2, 180, 14});
        plate->addSubview(nothing);
    }
    return plate;
}

} // namespace ItemPreview

namespace ReadoutPreview {

std::shared_ptr<ItemPreview::StripBackdrop> strip(const ReadoutModule& module, const ElementIDs& ids, double width,
                                                  double height) {
    platform::AttributedString text;
    if (module.iconSymbol && std::find(ids.begin(), ids.end(), "icon") != ids.end())
        if (auto icon = previewSymbol(*module.iconSymbol, module.name, {18, 14}))
            text.append(previewAttachment(*icon, {0, -2, 18, 14}));
    platform::TextAttributes attributes;
    attributes.font = platform::Font::monospacedDigit(12);
    attributes.color = Color::label();
    text.append(module.sample ? module.sample(ids) : std::string(), attributes);
    auto label = platform::ui::TextField::label(text);
    label->setFont(attributes.font); // what measures the text measures this font
    // A design wider than the strip offered widens it: its sample is what
    // the person compares, so it is never cut short.
    width = std::max(width, std::ceil(label->fittingSize().width) + 20);
    auto plate = std::make_shared<ItemPreview::StripBackdrop>(Rect{0, 0, width, height});
    label->setAlignment(platform::TextAlignment::Right);
    label->setLineBreakMode(platform::LineBreakMode::TruncateHead);
    label->setFrame({10, (height - 17) / 2, width - 20, 17});
    label->setAutoresizingMask(platform::ui::autoresize::widthSizable);
    label->setIdentifier("preview.text");
    plate->addSubview(label);
    return plate;
}

} // namespace ReadoutPreview

} // namespace orv
