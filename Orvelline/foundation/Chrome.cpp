#include "Orvelline/foundation/Chrome.hpp"

#include <algorithm>

#include "platform/ui/Box.hpp"

namespace orv::Chrome {

using platform::Color;

Color Token::color() const {
    return Color::dynamic(Color::srgb(light.r, light.g, light.b), Color::srgb(dark.r, dark.g, dark.b));
}

Color surface() { return surfaceT.color(); }
Color bg() { return bgT.color(); }
Color card() { return cardT.color(); }
Color card2() { return card2T.color(); }
Color ink() { return inkT.color(); }
Color muted() { return mutedT.color(); }
Color gold() { return goldT.color(); }
Color goldBright() { return goldBrightT.color(); }
Color goldFooter() { return goldFooterT.color(); }
Color slab() { return slabT.color(); }

Color line() { return Color::dynamic(Color::srgb(0.906, 0.871, 0.788), Color::srgb(1, 1, 1, 0.09)); }

std::shared_ptr<platform::ui::Box> cardBox(const platform::Rect& frame, double radius) {
    auto box = std::make_shared<platform::ui::Box>(frame, platform::ui::BoxType::Custom);
    box->setTitle("");
    box->cornerRadius = radius;
    box->fillColor = card();
    box->borderColor = line();
    box->borderWidth = 1;
    return box;
}

std::shared_ptr<platform::ui::Box> separator(double width, double x) {
    auto box = std::make_shared<platform::ui::Box>(platform::Rect{x, 0, width - 2 * x, 1},
                                                   platform::ui::BoxType::Custom);
    box->setTitle("");
    box->fillColor = line();
    box->borderWidth = 0;
    return box;
}

double clampCaret(double x, double width) {
    constexpr double clear = cornerRadius + caretHalfWidth + 2; // 31
    if (width > 2 * clear) return std::min(std::max(x, clear), width - clear);
    return width / 2;
}

} // namespace orv::Chrome
