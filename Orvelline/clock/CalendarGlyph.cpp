#include "Orvelline/clock/CalendarGlyph.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/panels/Tools.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {

std::optional<platform::Color> colorFromHex(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
    std::string s = text.substr(from, to - from);
    if (!s.empty() && s.front() == '#') s.erase(0, 1);
    if (s.size() != 6) return std::nullopt;
    const size_t digitsFrom = s.front() == '+' ? 1 : 0; // the unsigned parse takes one plus sign
    if (digitsFrom == s.size()) return std::nullopt;
    for (size_t i = digitsFrom; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    const unsigned long v = std::strtoul(s.c_str() + digitsFrom, nullptr, 16);
    return platform::Color::srgb(double((v >> 16) & 0xFF) / 255, double((v >> 8) & 0xFF) / 255,
                                 double(v & 0xFF) / 255);
}

namespace MacNameLook {
double luminance(const platform::Color& color) { return ColorFormat::luminance(color); }
double contrast(const platform::Color& a, const platform::Color& b) { return ColorFormat::contrast(a, b); }
} // namespace MacNameLook

namespace CalendarGlyph {
namespace {

constexpr int kMaxShrinkSteps = 12;

platform::Font condensedBold(double size) {
    return platform::Font::boldCondensed(size).value_or(platform::Font::system(size, platform::FontWeight::Bold));
}

// One centred line, shrunk in half-point steps until it fits the width - 1
// (when asked to fit).
void drawCentred(const std::string& text, const platform::Rect& rect, platform::Font font, const platform::Color& color,
                 platform::CompositeOp op, bool fit, platform::Context& ctx) {
    auto layout = [&](const platform::Font& f) {
        platform::TextAttributes a;
        a.font = f;
        a.color = color;
        return platform::AttributedString(text, a);
    };
    platform::Size size = platform::text::size(layout(font));
    for (int step = 0; fit && step < kMaxShrinkSteps && size.width > rect.size.width - 1 && font.pointSize() > 3; ++step) {
        font = condensedBold(font.pointSize() - 0.5);
        size = platform::text::size(layout(font));
    }
    platform::Context::Saved saved(ctx);
    ctx.setCompositeOp(op);
    platform::TextLayout(layout(font)).draw(ctx, {rect.midX() - size.width / 2, rect.midY() + size.height / 2});
}

} // namespace

double side(double pointSize) { return std::round(pointSize + 3); }
double bandHeight(double s) { return std::round(bandRatio * s); }

platform::Color accent() {
    if (auto hex = platform::Defaults::standard().getString(accentKey))
        if (auto c = colorFromHex(*hex)) return *c;
    return platform::Color::controlAccent();
}

platform::Color opaquePageColor() {
    const platform::RGBA c = platform::Color::label().srgbComponents().value_or(platform::RGBA{0, 0, 0, 1});
    return platform::Color::srgb(c.r, c.g, c.b, 1);
}

platform::Color bandColor(const platform::Color& color, double target) {
    const auto rgb = color.srgbComponents();
    if (!rgb) return color;
    const platform::Color white = platform::Color::whiteColor();
    double f = 1;
    platform::Color current = platform::Color::srgb(rgb->r, rgb->g, rgb->b, rgb->a);
    while (MacNameLook::contrast(current, white) < target && f > 0.3) {
        f -= 0.05;
        current = platform::Color::srgb(f * rgb->r, f * rgb->g, f * rgb->b, 1);
    }
    return current;
}

platform::Image image(double t, const platform::intl::Calendar& cal, const platform::Color& accent, double pointSize) {
    return image(t, cal, accent, pointSize, std::nullopt, true);
}

platform::Image image(double t, const platform::intl::Calendar& cal, const platform::Color& accent, double pointSize,
                      const std::optional<platform::Color>& pageColor, bool fitText) {
    const std::string day = std::to_string(cal.component(platform::intl::CalendarField::day, t).value_or(1));
    const std::string weekday =
        platform::intl::upper(ClockToken(ClockToken::Kind::weekdayAbbr).text(t, cal).value_or(""));
    const double s = std::max(1.0, side(pointSize)); // a handler image needs a positive size
    auto drawn = platform::Image::withHandler({s, s}, false, [=](platform::Context& ctx, const platform::Rect& r) {
        const platform::Path page = platform::Path::roundedRect(r, cornerRatio * s);
        // Resolved as it draws, so the page follows a light or dark bar.
        ctx.setFillColor(pageColor.value_or(opaquePageColor()));
        ctx.fill(page);
        const double b = bandHeight(s);
        drawCentred(day, {r.minX(), r.minY(), s, s - b}, platform::Font::system(0.5 * s, platform::FontWeight::Semibold),
                    platform::Color::black(), platform::CompositeOp::DestinationOut, fitText, ctx);
        {
            platform::Context::Saved saved(ctx);
            ctx.clip(page);
            ctx.setFillColor(bandColor(accent));
            ctx.fillRect({r.minX(), r.minY() + s - b, s, b});
        }
        drawCentred(weekday, {r.minX(), r.minY() + s - b, s, b},
                    fitText ? condensedBold(0.3 * s) : platform::Font::system(0.3 * s, platform::FontWeight::Bold),
                    platform::Color::whiteColor(), platform::CompositeOp::SourceOver, fitText, ctx);
        return true;
    });
    platform::Image out = *drawn;
    out.setTemplate(false); // a template would lose the accent band in the bar
    return out;
}

} // namespace CalendarGlyph
} // namespace orv
