#include "Orvelline/curtain/CurtainLooks.hpp"

#include "Orvelline/curtain/SeparatorStyle.hpp"
#include "Orvelline/curtain/ToggleStyle.hpp"

namespace orv::CurtainLooks {

using platform::Color;
using platform::Image;

Image dividerImage(bool alwaysHidden, const std::string& description) {
    return SeparatorStyle::current().image(alwaysHidden, description);
}

std::optional<Image> toggleImage(bool shut, int stage) { return ToggleStyle::current().image(shut, stage); }

Image drawChevrons(int count, bool pointingLeft, const Color& ink, bool isTemplate, const std::string& description) {
    return ToggleStyle::drawChevrons(count, pointingLeft, ink, isTemplate, description);
}

Image alwaysHiddenCaret(const std::string& description) {
    const auto swatch = SeparatorStyle::currentSwatch();
    if (swatch.color) return drawChevrons(2, true, *swatch.color, false, description);
    return drawChevrons(2, true, Color::tertiaryLabel(), true, description);
}

} // namespace orv::CurtainLooks
