#include "QVMenuKit/Theme.hpp"

namespace orv {

using platform::Appearance;
using platform::ui::View;

namespace QVColor {

Color hex(uint32_t rgb) {
    return Color::srgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1);
}

Color rgba(double r, double g, double b, double a) { return Color::srgb(r / 255, g / 255, b / 255, a); }

bool same(const Color& a, const Color& b) {
    for (const auto& look : {Appearance::aqua(), Appearance::darkAqua()})
        if (a.resolve(look) != b.resolve(look)) return false;
    return true;
}

} // namespace QVColor

namespace QVMenuMaterials {

std::string_view rawValue(QVMenuMaterial m) { return m == QVMenuMaterial::glass ? "glass" : "solid"; }

std::optional<QVMenuMaterial> fromRaw(std::string_view raw) {
    for (auto m : allCases)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

} // namespace QVMenuMaterials

QVMenuTheme::QVMenuTheme(Color panel, Color ink, Color muted, Color line, Color hover, Color accent,
                         Color accentInk, Color accentSoft, Color onAccent, Color danger, Color onDanger,
                         std::optional<Color> dangerInk, Color bg, double radius)
    : panel(std::move(panel)), ink(std::move(ink)), muted(std::move(muted)), line(std::move(line)),
      hover(std::move(hover)), accent(std::move(accent)), accentInk(std::move(accentInk)),
      accentSoft(std::move(accentSoft)), onAccent(std::move(onAccent)), danger(danger),
      onDanger(std::move(onDanger)), dangerInk(dangerInk ? *dangerInk : danger), bg(std::move(bg)),
      radius(radius) {}

const QVMenuTheme& QVMenuTheme::quelmarLight() {
    using namespace QVColor;
    static const QVMenuTheme t(hex(0xFFFFFF), hex(0x1F1E1C), hex(0x5F5B55), hex(0xD9D4CC), rgba(31, 30, 28, 0.06),
                               hex(0x2F5D6E), hex(0x2F5D6E), rgba(47, 93, 110, 0.12), hex(0xFFFFFF),
                               hex(0xB3261E), hex(0xFFFFFF), hex(0xB3261E), hex(0xF7F6F3), 10);
    return t;
}

const QVMenuTheme& QVMenuTheme::quelmarDark() {
    using namespace QVColor;
    static const QVMenuTheme t(hex(0x1D1B18), hex(0xEEEAE4), hex(0xA9A39A), hex(0x3A3631), rgba(238, 234, 228, 0.08),
                               hex(0x8FC3D4), hex(0xA7D3E1), rgba(143, 195, 212, 0.16), hex(0x10262E),
                               hex(0xC93A32), hex(0xFFFFFF), hex(0xE9776F), hex(0x141311), 10);
    return t;
}

bool operator==(const QVMenuTheme& a, const QVMenuTheme& b) {
    using QVColor::same;
    return same(a.panel, b.panel) && same(a.ink, b.ink) && same(a.muted, b.muted) && same(a.line, b.line) &&
           same(a.hover, b.hover) && same(a.accent, b.accent) && same(a.accentInk, b.accentInk) &&
           same(a.accentSoft, b.accentSoft) && same(a.onAccent, b.onAccent) && same(a.danger, b.danger) &&
           same(a.onDanger, b.onDanger) && same(a.dangerInk, b.dangerInk) && same(a.bg, b.bg) &&
           a.radius == b.radius;
}

QVResolved QVEnvironmentValues::resolved() const {
    return {qvMenuStyle.theme(colorScheme), qvMenuStyle.material,
            colorSchemeContrast == ColorSchemeContrast::Increased};
}

QVEnvironmentValues qvEnvironment(const View& view) {
    QVEnvironment found;
    for (const View* v = &view; v; v = v->superview()) {
        auto host = dynamic_cast<const QVEnvironmentHost*>(v);
        if (!host) continue;
        const QVEnvironment& e = host->environment;
        if (!found.qvMenuStyle && e.qvMenuStyle) found.qvMenuStyle = e.qvMenuStyle;
        if (!found.qvTouchMetrics) found.qvTouchMetrics = e.qvTouchMetrics;
        if (!found.qvStaticRender) found.qvStaticRender = e.qvStaticRender;
        if (!found.colorScheme) found.colorScheme = e.colorScheme;
        if (!found.colorSchemeContrast) found.colorSchemeContrast = e.colorSchemeContrast;
    }
    QVEnvironmentValues out;
    out.qvMenuStyle = found.qvMenuStyle ? *found.qvMenuStyle : QVMenuStyle::quelmar();
    out.qvTouchMetrics = found.qvTouchMetrics.value_or(false);
    out.qvStaticRender = found.qvStaticRender.value_or(false);
    out.colorScheme = found.colorScheme ? *found.colorScheme : platform::ui::colorSchemeOf(view.effectiveAppearance());
    out.colorSchemeContrast = found.colorSchemeContrast ? *found.colorSchemeContrast
                                                        : platform::ui::DisplayOptions::contrast();
    return out;
}

std::shared_ptr<QVEnvironmentHost> qvMenuStyle(std::shared_ptr<View> content, QVMenuStyle style) {
    QVEnvironment env;
    env.qvMenuStyle = std::move(style);
    auto host = std::make_shared<QVEnvironmentHost>(std::move(env), content ? content->frame() : platform::Rect{});
    if (content) {
        content->setFrameOrigin({0, 0});
        content->setAutoresizingMask(platform::ui::autoresize::fill);
        host->addSubview(std::move(content));
    }
    return host;
}

} // namespace orv
