#include "Orvelline/readouts/MacNameLook.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Orvelline/items/BarText.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"

namespace orv::MacNameLook {
namespace {

using platform::Color;
using platform::Image;

Color gray(double v) { return Color::srgb(v, v, v); }
Color bytes(int r, int g, int b) { return Color::srgb(r / 255.0, g / 255.0, b / 255.0); }

std::string trimmedSpacesAndTabs(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

platform::Defaults& defaults() { return platform::Defaults::standard(); }

} // namespace

std::string rawValue(Style s) { return s == Style::line ? "line" : "stacked"; }
std::string rawValue(When w) { return w == When::always ? "always" : w == When::off ? "off" : "ombrel"; }
std::string title(Style s) { return s == Style::line ? "One line" : "Two lines"; }
std::string title(When w) { return w == When::always ? "Always" : w == When::off ? "Off" : "Through Ombrel"; }

std::optional<Style> styleFromRaw(const std::string& raw) {
    for (Style s : allStyles)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::optional<When> whenFromRaw(const std::string& raw) {
    for (When w : allWhens)
        if (rawValue(w) == raw) return w;
    return std::nullopt;
}

Style style() { return defaults().getString(styleKey) == "line" ? Style::line : Style::stacked; }

bool colored() {
    const auto v = defaults().get(colorKey);
    return !v || !v->isBool() || v->asBool().value_or(true);
}

When when() {
    const auto raw = defaults().getString(whenKey);
    return raw && (*raw == "always" || *raw == "off") ? *whenFromRaw(*raw) : When::ombrel;
}

const std::vector<Color>& palette() {
    static const std::vector<Color> colours = {bytes(14, 159, 155), bytes(88, 92, 230), bytes(47, 158, 78),
                                               bytes(155, 77, 216), bytes(30, 123, 224), bytes(208, 62, 140)};
    return colours;
}

Color lightGround() { return gray(0.8); }
Color darkGround() { return gray(0.24); }
Color quietLight() { return gray(85 / 255.0); }
Color quietDark() { return gray(174 / 255.0); }
Color quiet() {
    static const Color c = Color::dynamic(quietLight(), quietDark());
    return c;
}

bool shown(When w, int viewers) { return w == When::always || (w == When::ombrel && viewers > 0); }

std::string displayName(const std::string& computer) {
    const std::string custom = trimmedSpacesAndTabs(defaults().getString(textKey).value_or(""));
    return custom.empty() ? computer : custom;
}

void setText(const std::string& text) {
    const std::string t = trimmedSpacesAndTabs(text);
    if (t.empty()) (void)defaults().remove(textKey);
    else (void)defaults().set(textKey, platform::Value(t));
}

std::string hexString(const Color& color) {
    const auto c = color.srgbComponents().value_or(platform::RGBA{});
    auto byte = [](double v) { return int(std::clamp<long>(std::lround(v * 255), 0, 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

void setHex(const std::optional<Color>& color) {
    if (!color) (void)defaults().remove(hexKey);
    else (void)defaults().set(hexKey, platform::Value(hexString(*color)));
}

std::optional<Color> parseHex(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmedSpacesAndTabs(*text);
    if (t.empty()) return std::nullopt;
    if (t.front() == '#') t.erase(0, 1);
    if (t.size() != 6 || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    const unsigned long v = std::stoul(t, nullptr, 16);
    return bytes(int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff));
}

bool sameColor(const Color& a, const Color& b) { return hexString(a) == hexString(b); }

Split split(const std::string& name) {
    std::vector<std::string> words;
    for (size_t at = 0; at <= name.size();) {
        const size_t space = std::min(name.find(' ', at), name.size());
        if (space > at) words.push_back(name.substr(at, space - at));
        at = space + 1;
    }
    if (words.size() < 2) return {std::nullopt, name};
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (endsWith(w, "\u2019s") || endsWith(w, "'s") || endsWith(w, "s\u2019") || endsWith(w, "s'")) {
            if (i + 1 == words.size()) break; // a possessive last word does not split by this rule
            return {joined(words, 0, i + 1), joined(words, i + 1, words.size())};
        }
    }
    if (platform::text::graphemeCount(name) <= 12) return {std::nullopt, name};
    // Each word counted once: the halves' lengths are running sums plus the
    // spaces between, so a long name costs one pass, not one per break.
    std::vector<size_t> before(words.size() + 1, 0);
    for (size_t i = 0; i < words.size(); ++i) before[i + 1] = before[i] + platform::text::graphemeCount(words[i]);
    const size_t n = words.size();
    size_t best = 1, bestCost = SIZE_MAX;
    for (size_t k = 1; k < n; ++k) {
        const size_t top = before[k] + (k - 1), bottom = before[n] - before[k] + (n - k - 1);
        const size_t cost = std::max(top, bottom);
        if (cost < bestCost) best = k, bestCost = cost; // ties keep the earlier point
    }
    return {joined(words, 0, best), joined(words, best, words.size())};
}

uint64_t stableHash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

Color automatic(const std::string& name) { return palette()[stableHash(name) % palette().size()]; }

Color base(const std::string& name) {
    if (auto chosen = parseHex(defaults().getString(hexKey))) return *chosen;
    return automatic(name);
}

Color autoTint(const std::string& name) { return solvedPair(automatic(name)); }
Color tint(const std::string& name) { return solvedPair(base(name)); }

Color solved(const Color& color, bool dark) {
    const auto c = color.srgbComponents();
    if (!c) return color;
    const Color ground = dark ? darkGround() : lightGround();
    Color candidate = color;
    for (int i = 0; i <= 40; ++i) {
        const double t = 0.025 * i;
        auto mix = [&](double v) { return dark ? v + t * (1 - v) : (1 - t) * v; };
        candidate = Color::srgb(mix(c->r), mix(c->g), mix(c->b));
        if (contrast(candidate, ground) >= target) return candidate;
    }
    return candidate;
}

Color solvedPair(const Color& color) { return Color::dynamic(solved(color, false), solved(color, true)); }

Fonts fonts(double bar) {
    using W = platform::FontWeight;
    return {platform::Font::system(bar * 0.68, W::Medium), platform::Font::system(bar * 0.76, W::Semibold),
            platform::Font::system(bar, W::Medium)};
}

Run run(const std::string& text, const platform::Font& font, const Color& color) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    auto line = std::make_shared<platform::TextLayout>(platform::AttributedString(text, a));
    const platform::Rect ink = line->inkBounds(); // from the top, y down
    const double baseline = line->firstBaseline();
    const platform::Rect fromBaseline{ink.origin.x, baseline - (ink.origin.y + ink.size.height), ink.size.width,
                                      ink.size.height};
    return {line, fromBaseline, line->size().width, color};
}

Image image(const std::string& name, std::optional<Style> chosenStyle, std::optional<bool> chosenColored, double leading,
            bool overrides) {
    // A name from outside (or typed) is cut to what a line can show before it is measured.
    const std::string text = Panel::displayBound(overrides ? displayName(name) : name);
    const bool isColored = chosenColored.value_or(colored());
    const Style s = chosenStyle.value_or(style());
    const Color tinted = isColored ? (overrides ? tint(name) : autoTint(name)) : Color::label();
    const Fonts f = fonts(BarText::font().pointSize());
    const Split parts = split(text);

    std::vector<Run> runs;
    if (s == Style::line && parts.top) {
        runs = {run(*parts.top + " ", f.single, Color::label()), run(parts.bottom, f.single, tinted)};
    } else if (s == Style::line) {
        runs = {run(text, f.single, tinted)};
    } else if (parts.top) {
        runs = {run(*parts.top, f.top, quiet()), run(parts.bottom, f.bottom, tinted)};
    } else {
        runs = {run(text, f.bottom.withSize(std::round(BarText::font().pointSize() * 0.85)), tinted)};
    }

    struct Placed {
        Run run;
        platform::Point baseline;
    };
    std::vector<Placed> placed;
    platform::Size size;
    if (runs.size() == 2 && s == Style::line) {
        const Run &a = runs[0], &b = runs[1];
        platform::Rect second = b.ink;
        second.origin.x += a.width;
        const double minY = std::min(a.ink.origin.y, second.origin.y);
        const double maxY = std::max(a.ink.origin.y + a.ink.size.height, second.origin.y + second.size.height);
        const double unionHeight = maxY - minY;
        size = {std::ceil(leading + a.width + b.width), std::ceil(unionHeight) + 2};
        const double y = (size.height - unionHeight) / 2 - minY;
        placed = {{a, {leading, y}}, {b, {leading + a.width, y}}};
    } else {
        double widest = 0, stackHeight = inkGap * double(runs.size() - 1);
        for (const Run& r : runs) {
            widest = std::max(widest, r.width);
            stackHeight += r.ink.size.height;
        }
        size = {leading + std::ceil(widest), std::ceil(stackHeight) + 2};
        double y = (size.height + stackHeight) / 2;
        for (const Run& r : runs) {
            const double top = r.ink.origin.y + r.ink.size.height;
            placed.push_back({r, {leading + (std::ceil(widest) - r.width) / 2, y - top}});
            y -= r.ink.size.height + inkGap;
        }
    }
    size.width = std::max(size.width, 1.0);
    auto drawn = Image::withHandler(size, false, [placed](platform::Context& ctx, const platform::Rect& rect) {
        for (const Placed& p : placed)
            p.run.line->draw(ctx, {rect.origin.x + p.baseline.x, rect.origin.y + p.baseline.y + p.run.line->firstBaseline()});
        return true;
    });
    Image out = *drawn;
    out.setAccessibilityDescription(text);
    return out;
}

Image beside(const std::optional<Image>& item, const Image& name, double gap) {
    if (!item) return name;
    // A template keeps the bar's text colour inside the composite.
    const Image left = item->isTemplate() ? item->tinted(Color::label()) : *item;
    const platform::Size size{gap + left.size().width + name.size().width,
                              std::max(left.size().height, name.size().height)};
    Image out = *Image::withHandler(size, false, [left, name, gap, size](platform::Context& ctx, const platform::Rect& r) {
        ctx.drawImage(left, {r.origin.x, r.origin.y + (size.height - left.size().height) / 2, left.size().width,
                             left.size().height});
        ctx.drawImage(name, {r.origin.x + gap + left.size().width, r.origin.y + (size.height - name.size().height) / 2,
                             name.size().width, name.size().height});
        return true;
    });
    out.setAccessibilityDescription(name.accessibilityDescription());
    return out;
}

void selfTest(const Check& check) {
    check(split("Kelvaro\u2019s Mac Studio") == Split{"Kelvaro\u2019s", "Mac Studio"},
          "mac name: \"Kelvaro\u2019s Mac Studio\" stacks the owner over the model");
    check(split("Kelvaro's MacBook Pro") == Split{"Kelvaro's", "MacBook Pro"},
          "mac name: a straight apostrophe splits the same way");
    const Split den = split("Den Macbook Pro Lab (M1 Max)");
    check(den == Split{"Den Macbook Pro", "Lab (M1 Max)"},
          "mac name: a long name with no owner splits where the lines come out most even (got \"" +
              den.top.value_or("") + "\" over \"" + den.bottom + "\")");
    check(!split("Den Air").top, "negative control: a short name stays on one line");
    check(stableHash("Kelvaro\u2019s Mac Studio") == stableHash("Kelvaro\u2019s Mac Studio") &&
              stableHash("Kelvaro\u2019s Mac Studio") != stableHash("Den Macbook Pro Lab (M1 Max)"),
          "mac name: the color is picked by a stable hash of the name");
    bool clears = true;
    for (const Color& c : palette())
        clears = clears && contrast(solved(c, false), lightGround()) >= target &&
                 contrast(solved(c, true), darkGround()) >= target;
    check(clears, "mac name: every palette color clears 4.5:1 on the darkest light bar and the lightest dark bar");
    check(contrast(quietLight(), lightGround()) >= target && contrast(quietDark(), darkGround()) >= target,
          "mac name: the owner line's gray clears 4.5:1 on both bars");
    check(contrast(gray(0.4), lightGround()) < target,
          "negative control: half-alpha black on the light bar (#666) fails, which is why secondaryLabelColor is not used");
    check(contrast(palette()[0], lightGround()) < target,
          "negative control: the raw teal fails on a light bar, so the solver is doing the work");
    check(shown(When::ombrel, 1) && !shown(When::ombrel, 0), "mac name: Through Ombrel shows only while a viewer is connected");
    const auto third = parseHex(hexString(palette()[2]));
    check(hexString(bytes(14, 159, 155)) == "#0E9F9B" && third && hexString(*third) == hexString(palette()[2]),
          "mac name: a chosen color round-trips through its stored hex");
    const std::string studio = "Kelvaro\u2019s Mac Studio";
    const Image stacked = image(studio, Style::stacked, true, 0, false);
    const Image line = image(studio, Style::line, true, 0, false);
    char heights[32];
    std::snprintf(heights, sizeof heights, "%g", stacked.size().height);
    check(stacked.size().width > 20 && stacked.size().width < 0.65 * line.size().width,
          "mac name: two lines take at most 65% of the one-line width (" + std::to_string(int(stacked.size().width)) +
              "pt vs " + std::to_string(int(line.size().width)) + "pt)");
    check(stacked.size().height <= 19, std::string("mac name: the two lines stand at most 19pt tall (") + heights + "pt)");
    check(parseHex("#0E9F9B") && !parseHex("teal"), "mac name: a hex override parses; a word does not");
}

} // namespace orv::MacNameLook
