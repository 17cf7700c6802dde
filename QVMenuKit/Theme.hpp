#pragma once
// The kit's look: themes of thirteen colours and a radius, styles pairing a
// light and a dark theme with a panel material, the resolved theme a kit
// view draws with, and the environment values kit views read from the
// nearest host above them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/View.hpp"

namespace orv {

using platform::Color;
using platform::ui::ColorScheme;
using platform::ui::ColorSchemeContrast;

// The kit's two colour constructors.
namespace QVColor {
// 0xRRGGBB in sRGB at opacity 1; bits above 23 are ignored.
Color hex(uint32_t rgb);
// Channels on a 0-255 scale, opacity 0-1.
Color rgba(double r, double g, double b, double a);
// Same sRGB components (and alpha) in both appearances.
bool same(const Color& a, const Color& b);
} // namespace QVColor

enum class QVMenuMaterial { solid, glass };
namespace QVMenuMaterials {
inline const std::vector<QVMenuMaterial> allCases{QVMenuMaterial::solid, QVMenuMaterial::glass};
std::string_view rawValue(QVMenuMaterial m);
std::optional<QVMenuMaterial> fromRaw(std::string_view raw);
} // namespace QVMenuMaterials

struct QVMenuTheme {
    Color panel, ink, muted, line, hover, accent, accentInk, accentSoft, onAccent, danger, onDanger,
        dangerInk, bg;
    double radius = 10;

    // Without `dangerInk` the theme's danger colour is used.
    QVMenuTheme(Color panel, Color ink, Color muted, Color line, Color hover, Color accent,
                Color accentInk, Color accentSoft, Color onAccent, Color danger, Color onDanger,
                std::optional<Color> dangerInk, Color bg, double radius = 10);

    static const QVMenuTheme& quelmarLight();
    static const QVMenuTheme& quelmarDark();

    friend bool operator==(const QVMenuTheme& a, const QVMenuTheme& b);
};

struct QVMenuStyle {
    QVMenuTheme light = QVMenuTheme::quelmarLight();
    QVMenuTheme dark = QVMenuTheme::quelmarDark();
    QVMenuMaterial material = QVMenuMaterial::solid;
    std::optional<std::string> brand;
    std::optional<platform::Image> mark;

    const QVMenuTheme& theme(ColorScheme scheme) const { return scheme == ColorScheme::Dark ? dark : light; }
    // Built afresh on every read from the two built-in themes.
    static QVMenuStyle quelmar() { return {}; }
};

struct QVResolved {
    QVMenuTheme t;
    QVMenuMaterial material = QVMenuMaterial::solid;
    bool increasedContrast = false;

    Color line() const { return increasedContrast ? t.ink.withAlpha(0.45) : t.line; }
    double lineWidth() const { return increasedContrast ? 1.5 : 1.0; }
};

namespace QVPlatform {
constexpr bool touch = false;
}

// Environment values a host sets for its subtree; unset ones come from
// further up, then from the defaults.
struct QVEnvironment {
    std::optional<QVMenuStyle> qvMenuStyle;
    std::optional<bool> qvTouchMetrics;
    std::optional<bool> qvStaticRender;
    std::optional<ColorScheme> colorScheme;
    std::optional<ColorSchemeContrast> colorSchemeContrast;
};

// What a kit view sees: every value filled in.
struct QVEnvironmentValues {
    QVMenuStyle qvMenuStyle;
    bool qvTouchMetrics = false;
    bool qvStaticRender = false;
    ColorScheme colorScheme = ColorScheme::Light;
    ColorSchemeContrast colorSchemeContrast = ColorSchemeContrast::Standard;

    // The theme for the scheme, the style's material, increased contrast.
    QVResolved resolved() const;
};

// A plain container that writes environment values for the views under it.
class QVEnvironmentHost : public platform::ui::View {
public:
    explicit QVEnvironmentHost(QVEnvironment env = {}, platform::Rect frame = {})
        : View(frame), environment(std::move(env)) {}
    QVEnvironment environment;
};

// The values in effect at `view`: the nearest host's for each value, else
// the style quelmar, no touch metrics, no still render, the scheme of the
// view's effective appearance and the system's Increase Contrast setting.
QVEnvironmentValues qvEnvironment(const platform::ui::View& view);

// Wraps `content` in a host that sets the style for it.
std::shared_ptr<QVEnvironmentHost> qvMenuStyle(std::shared_ptr<platform::ui::View> content, QVMenuStyle style);

} // namespace orv
