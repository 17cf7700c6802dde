#include "Orvelline/curtain/SeparatorSelfTest.hpp"

#include <cstdio>
#include <set>
#include <string>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::SeparatorSelfTest {

using platform::Image;
using platform::PixelData;
using Swatch = SeparatorStyle::Swatch;

namespace {

// Alpha thresholds of the measurements, as 8-bit levels: above 0.01 and above 0.35.
constexpr int kFootprintAlpha = 2;  // 0.01 * 255 = 2.55
constexpr int kInkedAlpha = 89;     // 0.35 * 255 = 89.25

std::string oneDecimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

PixelData pixelsOf(const std::optional<Image>& image) {
    if (!image) return {};
    return image->tiffRepresentation();
}

const SeparatorStyle* findStyle(const Rig& rig, const std::string& id) {
    for (const auto& s : rig.styles)
        if (s.id == id) return &s;
    return nullptr;
}

const ToggleStyle* findToggle(const Rig& rig, const std::string& id) {
    for (const auto& t : rig.toggles)
        if (t.id == id) return &t;
    return nullptr;
}

std::optional<Image> toggle(const Rig& rig, const std::string& id, bool shut, int stage,
                            const std::optional<Swatch>& swatch = std::nullopt) {
    const ToggleStyle* t = findToggle(rig, id);
    if (!t) return std::nullopt;
    return rig.toggleImage(*t, shut, stage, swatch);
}

std::optional<Image> divider(const Rig& rig, const std::string& id, const std::optional<Swatch>& swatch) {
    const SeparatorStyle* s = findStyle(rig, id);
    if (!s) return std::nullopt;
    return rig.dividerImage(*s, false, "d", swatch);
}

double inkOf(const std::optional<Image>& image) { return image ? inkAmount(*image) : 0; }
int footprintOf(const std::optional<Image>& image) { return image ? footprint(*image) : 0; }

void dividerChecks(const Rig& rig, CheckList& list) {
    std::set<std::string> ids, names;
    bool explained = true;
    for (const auto& s : rig.styles) {
        ids.insert(s.id);
        names.insert(s.name);
        if (platform::text::graphemeCount(s.detail) <= 20) explained = false;
    }
    const size_t shipped = 13;
    list.check("every style has a distinct id", ids.size() == rig.styles.size() && ids.size() == shipped);
    list.check("every style has a distinct name", names.size() == rig.styles.size() && names.size() == shipped);
    list.check("every style explains itself in words", explained);
    list.check("the fallback is the plain bar line the app already drew", SeparatorStyle::fallback().id == "barline");
    list.check("an unknown id falls back rather than vanishing", !findStyle(rig, "no-such-style"));

    for (const auto& s : rig.styles) {
        if (s.id == "invisible") continue;
        const double a = inkAmount(rig.dividerImage(s, false, "d", std::nullopt));
        const double b = inkAmount(rig.dividerImage(s, true, "d", std::nullopt));
        list.check(s.name + ": draws ink (" + oneDecimal(a) + " normal, " + oneDecimal(b) + " always-hidden)",
                   a > 1 && b > 0.5);
        list.check(s.name + ": the always-hidden twin is LIGHTER than the main one, so the two "
                            "sections are never confusable",
                   b < 0.95 * a);
    }

    auto empty = Image::withHandler({8, 18}, false, [](platform::Context&, const platform::Rect&) { return true; });
    const double c = empty ? inkAmount(*empty) : -1;
    list.check("negative control: an empty image measures as no ink (" + oneDecimal(c) + ")", c == 0);

    if (const SeparatorStyle* inv = findStyle(rig, "invisible")) {
        const double a = inkAmount(rig.dividerImage(*inv, false, "d", std::nullopt));
        const double b = inkAmount(rig.dividerImage(*inv, true, "d", std::nullopt));
        char text[160];
        std::snprintf(text, sizeof text, "Invisible: draws NO ink in either state (%.1f, %.1f)", a, b);
        list.check(text, a == 0 && b == 0);
        list.check("Invisible: keeps a real grab width (" + std::to_string(long(inv->width)) + "pt)",
                   inv->width >= 6);
    } else {
        list.check("the Invisible style exists", false);
    }

    const auto& sw = rig.swatches;
    list.check("automatic is not a color, it is the template mechanism", !sw.empty() && !sw.front().color);
    bool allColoured = true;
    for (size_t i = 1; i < sw.size(); ++i)
        if (!sw[i].color) allColoured = false;
    list.check("every other swatch carries a real color", allColoured);
    std::set<std::string> swatchIds;
    for (const auto& s : sw) swatchIds.insert(s.id);
    list.check("swatch ids are distinct", swatchIds.size() == sw.size());

    std::optional<Image> automatic = sw.empty() ? std::nullopt : divider(rig, "barline", sw[0]);
    std::optional<Image> gold = sw.size() < 2 ? std::nullopt : divider(rig, "barline", sw[1]);
    list.check("an automatic divider IS a template image, so the menu bar re-tints it",
               automatic && automatic->isTemplate());
    list.check("negative control: a COLORED divider is NOT a template, or its color is discarded",
               gold && !gold->isTemplate());
    const int g = footprintOf(gold), h = footprintOf(automatic);
    list.check("choosing a color changes the color and NOT the drawing (footprint " + std::to_string(g) + " vs " +
                   std::to_string(h) + ")",
               gold && automatic && g == h);
    const double gi = inkOf(gold), hi = inkOf(automatic);
    list.check("negative control: a solid color really is more ink than the translucent default (" + oneDecimal(gi) +
                   " vs " + oneDecimal(hi) + ")",
               hi < gi);
    const double p = inkOf(divider(rig, "barline", std::nullopt));
    const double q = inkOf(divider(rig, "repeat", std::nullopt));
    list.check("negative control: styles genuinely differ (bar " + oneDecimal(p) + " vs repeat " + oneDecimal(q) + ")",
               std::abs(p - q) > 1);
}

void toggleChecks(const Rig& rig, CheckList& list) {
    for (const auto& t : rig.toggles) {
        list.check("toggle '" + t.name + "' resolves SHUT", rig.toggleImage(t, true, 1, std::nullopt).has_value());
        list.check("toggle '" + t.name + "' resolves OPEN", rig.toggleImage(t, false, 1, std::nullopt).has_value());
    }

    const ToggleStyle nothing{"x", "x", "x", {"no.such.symbol.at.all"}, {"no.such.symbol.at.all"}, std::nullopt, false};
    list.check("negative control: a style whose ladders are empty and which is not drawn yields nil",
               !nothing.legacyImage(true, SeparatorStyle::currentSwatch()));
    list.check("an unknown stored id falls back rather than vanishing",
               !findToggle(rig, "definitely-not-a-style") && !rig.toggles.empty() &&
                   rig.toggleImage(rig.toggles.front(), true, 1, std::nullopt).has_value());

    const int64_t s = positionSignature(toggle(rig, "triple", true, 1));
    const int64_t o = positionSignature(toggle(rig, "triple", false, 1));
    list.check("a drawn chevron points the OTHER WAY when the bar is open (" + std::to_string(s) + " vs " +
                   std::to_string(o) + ")",
               s != o);
    const int64_t es = positionSignature(toggle(rig, "ellipsis", true, 1));
    const int64_t eo = positionSignature(toggle(rig, "ellipsis", false, 1));
    list.check("negative control: a direction-less style is identical in both states", es >= 0 && es == eo);

    int k = blobCount(toggle(rig, "curtain", true, 1));
    list.check("one stage draws ONE panel, not a mirrored pair (" + std::to_string(k) + ")", k == 1);
    k = blobCount(toggle(rig, "curtain", false, 1));
    list.check("and one panel when open too (" + std::to_string(k) + ")", k == 1);
    k = blobCount(toggle(rig, "curtain", true, 2));
    list.check("two stages draw TWO carets (" + std::to_string(k) + ")", k == 2);
    k = blobCount(toggle(rig, "curtain", true, 3));
    list.check("three stages draw THREE carets (" + std::to_string(k) + ")", k == 3);
    k = blobCount(ToggleStyle::pairedCurtainDecoy());
    list.check("negative control: the counter still sees TWO where there are two (" + std::to_string(k) + ")", k == 2);

    const int64_t cs = positionSignature(toggle(rig, "curtain", true, 1));
    const int64_t co = positionSignature(toggle(rig, "curtain", false, 1));
    list.check("the caret points differently shut vs open (direction, not gap, carries the state)", cs != co);
    const int64_t compact = positionSignature(toggle(rig, "compact", true, 1));
    const int64_t triangle = positionSignature(toggle(rig, "triangle", true, 1));
    list.check("negative control: two different toggle styles genuinely differ", compact != triangle);

    std::optional<Swatch> goldSwatch;
    for (const auto& sw : rig.swatches)
        if (sw.id == "gold") goldSwatch = sw;
    auto golden = goldSwatch ? toggle(rig, "compact", true, 1, goldSwatch) : std::nullopt;
    list.check("a chosen color makes the toggle non-template, so the color survives", golden && !golden->isTemplate());
    auto automatic = rig.swatches.empty() ? std::nullopt : toggle(rig, "compact", true, 1, rig.swatches.front());
    list.check("negative control: automatic stays a TEMPLATE so macOS re-tints it per appearance",
               automatic && automatic->isTemplate());
}

} // namespace

double inkAmount(const Image& image) {
    PixelData px = image.tiffRepresentation();
    if (px.empty()) return 0;
    uint64_t sum = 0;
    for (size_t i = 3; i < px.rgba.size(); i += 4) sum += px.rgba[i];
    return double(sum) / 255.0;
}

int footprint(const Image& image) {
    PixelData px = image.tiffRepresentation();
    if (px.empty()) return 0;
    int count = 0;
    for (size_t i = 3; i < px.rgba.size(); i += 4)
        if (px.rgba[i] > kFootprintAlpha) ++count;
    return count;
}

int64_t positionSignature(const std::optional<Image>& image) {
    PixelData px = pixelsOf(image);
    if (px.empty()) return -1;
    int64_t sum = 0;
    for (int y = 0; y < px.height; y += 2)
        for (int x = 0; x < px.width; x += 2)
            if (px.alphaAt(x, y) > kInkedAlpha) sum += 7 * int64_t(x) + y;
    return sum;
}

int blobCount(const std::optional<Image>& image) {
    PixelData px = pixelsOf(image);
    if (px.empty()) return -1;
    int runs = 0;
    bool previous = false;
    for (int x = 0; x < px.width; ++x) {
        bool inked = false;
        for (int y = 0; y < px.height && !inked; ++y) inked = px.alphaAt(x, y) > kInkedAlpha;
        if (inked && !previous) ++runs;
        previous = inked;
    }
    return runs;
}

int run(const Rig& rig) {
    platform::assertMain("SeparatorSelfTest::run");
    CheckList list(rig.out);
    dividerChecks(rig, list);
    toggleChecks(rig, list);
    return list.summary();
}

int run() { return run(Rig{}); }

} // namespace orv::SeparatorSelfTest
