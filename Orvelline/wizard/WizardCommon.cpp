#include "Orvelline/wizard/WizardCommon.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/ImageView.hpp"

namespace orv::WizardCommon {

using platform::Font;
using platform::FontWeight;

WizardNodePtr mark(const QVResolvedBrand& brand, double height) {
    auto view = brand.mark;
    if (!view) return WizardNode::item({0, height}, {});
    const platform::Size own = view->fittingSize();
    return WizardNode::item(own, [view] { return view; })->frame(own.width, height);
}

WizardNodePtr stateSymbol(const QVResolvedBrand& brand, bool granted) {
    platform::symbols::Configuration c;
    c.pointSize = 15;
    c.paletteColor = granted ? brand.accentText : brand.quiet;
    auto image = platform::symbols::symbol(granted ? "checkmark.circle.fill" : "circle", c);
    const platform::Size size = image ? image->size() : platform::Size{15, 18};
    return WizardNode::item(size,
                            [image]() -> std::shared_ptr<platform::ui::View> {
                                auto v = std::make_shared<platform::ui::ImageView>();
                                if (image) v->setImage(*image);
                                v->setAccessibilityHidden(true);
                                return v;
                            })
        ->padding({1, 0, 0, 0});
}

WizardNodePtr optionalChip(const QVResolvedBrand& brand) {
    return WizardNode::text("Optional", Font::system(10, FontWeight::Medium), brand.tagInk)
        ->padding({2, 6, 2, 6})
        ->background(brand.tag, 100);
}

WizardNodePtr rowTitle(const QVResolvedBrand& brand, const std::string& title, bool isOptional) {
    auto text = WizardNode::text(title, Font::system(14, FontWeight::Medium), brand.ink);
    if (!isOptional) return text;
    return WizardNode::row(6, WizardAlign::center, {text, optionalChip(brand)});
}

WizardNodePtr primaryButton(const QVResolvedBrand& brand, const std::string& title, double horizontalInset,
                            std::function<void()> action) {
    return wizardButtonNode(WizardButton::Look::filled, title, Font::system(13.5, FontWeight::Semibold),
                            brand.onAccent, brand.accent, {9, horizontalInset, 9, horizontalInset}, 8,
                            std::move(action));
}

WizardNodePtr link(const QVResolvedBrand& brand, const std::string& title, std::function<void()> action) {
    return wizardButtonNode(WizardButton::Look::link, title, Font::system(12), brand.inkMuted, std::nullopt,
                            {2, 2, 2, 2}, 0, std::move(action));
}

} // namespace orv::WizardCommon
