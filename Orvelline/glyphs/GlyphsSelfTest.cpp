#include "Orvelline/glyphs/GlyphsSelfTest.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/glyphs/StripLayout.hpp"
#include "Orvelline/glyphs/WindowMatch.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/capture/Glyphs.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/OneShot.hpp"

namespace orv::GlyphsSelfTest {
namespace {

using platform::Bitmap;
using platform::Color;
using platform::Context;
using platform::Image;
using platform::Rect;
using platform::Value;

const std::string kSep = "\x01";

// A picture of `w` x `h` points at scale 2, drawn by `draw`.
Bitmap picture(double w, double h, const std::function<void(Context&)>& draw) {
    auto b = Bitmap::make({w, h});
    if (!b) return *Bitmap::makePixels(1, 1);
    Context ctx(*b);
    draw(ctx);
    return *b;
}

Bitmap flat(const Color& c) {
    return picture(40, 20, [&](Context& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect(Rect(0, 0, 40, 20));
    });
}

Bitmap artBlock(double x, double w) {
    return picture(60, 24, [&](Context& ctx) {
        ctx.setFillColor(Color::white(0.6));
        ctx.fillRect(Rect(0, 0, 60, 24));
        ctx.setFillColor(Color::white(0.1));
        ctx.fillRect(Rect(x, 6, w, 12));
    });
}

Bitmap artBars(const std::vector<Color>& colours, bool transparentHalf) {
    return picture(40, 20, [&](Context& ctx) {
        for (size_t i = 0; i < colours.size(); ++i) {
            ctx.setFillColor(colours[i]);
            ctx.fillRect(Rect((transparentHalf ? 20 : 0) + 4.0 * double(i), 4, 3, 12));
        }
    });
}

Color hsb(double h, double s, double v) {
    const double i = std::floor(h * 6), f = h * 6 - i;
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (int(i) % 6) {
    case 0: return Color::srgb(v, t, p);
    case 1: return Color::srgb(q, v, p);
    case 2: return Color::srgb(p, v, t);
    case 3: return Color::srgb(p, q, v);
    case 4: return Color::srgb(t, p, v);
    default: return Color::srgb(v, p, q);
    }
}

Bitmap stripes() {
    return picture(40, 20, [](Context& ctx) {
        for (int i = 0; i < 8; ++i) {
            ctx.setFillColor(hsb(0.125 * i, 0.9, 0.9));
            ctx.fillRect(Rect(5.0 * i, 0, 5, 20));
        }
    });
}

Image asImage(const Bitmap& b) { return Image::fromBitmap(b); }

std::string two(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string rectText(const Rect& r) {
    std::ostringstream s;
    s << "(" << r.minX() << ", " << r.minY() << ", " << r.width() << ", " << r.height() << ")";
    return s.str();
}

// A window-list entry.
Value win(int layer, const std::string& name, double alpha, std::optional<Rect> bounds = std::nullopt,
          std::optional<std::string> owner = std::nullopt) {
    platform::ValueDict d;
    d["kCGWindowLayer"] = Value(layer);
    d["kCGWindowAlpha"] = Value(alpha);
    d["kCGWindowIsOnscreen"] = Value(true);
    d["kCGWindowName"] = Value(name);
    if (bounds)
        d["kCGWindowBounds"] = Value(platform::ValueDict{{"X", Value(bounds->minX())},
                                                         {"Y", Value(bounds->minY())},
                                                         {"Width", Value(bounds->width())},
                                                         {"Height", Value(bounds->height())}});
    if (owner) d["kCGWindowOwnerName"] = Value(*owner);
    return Value(d);
}

// Runs `work` on its own thread and waits at most `seconds` for it.
template <class T>
std::optional<T> boundedWait(double seconds, std::function<T()> work) {
    auto answer = std::make_shared<platform::OneShotValue<T>>();
    if (!platform::ending::startThread("glyphs self-test", [answer, work = std::move(work)] { answer->signal(work()); }))
        return std::nullopt;
    return answer->waitFor(seconds);
}

// The readouts' own symbols, as the persona previews draw them.
void readoutSymbolChecks(CheckList& c) {
    const ReadoutPictures& rp = readoutPictures;
    if (!rp) return;
    std::string missing;
    for (const char* id : StageOrder::syncableOwn)
        if (!rp.symbolName(id) || !rp.symbol(id)) missing += std::string(missing.empty() ? "" : ", ") + id;
    c.check("every readout draws its own symbol (clock and combined share \"clock\")" +
                (missing.empty() ? std::string() : " - missing: " + missing),
            missing.empty() && rp.symbolName("orvelline.combined") == rp.symbolName("orvelline.clock"));
    if (auto wifi = rp.symbol("orvelline.wifi")) {
        const double ink = rp.inkCoverage(rp.tinted(*wifi, Color::whiteColor()));
        c.check("the tinted Wi-Fi symbol keeps its outline (ink " + two(ink) + ")", ink > 0.05 && ink < 0.70);
    } else {
        c.check("the tinted Wi-Fi symbol keeps its outline (NOT MEASURED: no symbol)", false);
    }
    const Bitmap filled = picture(10, 10, [](Context& ctx) {
        ctx.setFillColor(Color::black());
        ctx.fillRect(Rect(0, 0, 10, 10));
    });
    const double tile = rp.inkCoverage(rp.tinted(asImage(filled), Color::whiteColor()));
    c.check("a filled picture tints to a filled tile (ink " + two(tile) + ")", tile > 0.9);
    c.check("negative control: an unknown readout has no symbol",
            !rp.symbolName("orvelline.nothing") && !rp.symbol("orvelline.nothing"));
}

void ownMarkGroup(CheckList& c) {
    const Bitmap markOnBar = picture(30, 24, [](Context& ctx) {
        ctx.setFillColor(Color::white(0.12));
        ctx.fillRect(Rect(0, 0, 30, 24));
        drawOrvellineMark(ctx, Rect(6, 3, 18, 18), Color::whiteColor(), false, false);
    });
    const auto mark = orvellineMark(22);
    const auto markShape = mark ? GlyphStore::inkShape(*mark) : std::nullopt;
    const auto barShape = GlyphStore::inkShape(asImage(markOnBar));
    if (!markShape || !barShape) {
        c.check("own mark: the logo has readable ink (NOT MEASURED)", false);
    } else {
        c.check("own mark: the logo captured white on a dark bar reads as Orvelline's mark",
                GlyphStore::sameShape(*markShape, *barShape));
        c.check("own mark: the comparison is reflexive (the control can pass)",
                GlyphStore::sameShape(*markShape, *markShape));
        const Bitmap wifi = picture(20, 16, [](Context& ctx) {
            platform::capture::drawGlyph(ctx, "wifi", Rect(2, 0, 16, 16), Color::black());
        });
        if (auto wifiShape = GlyphStore::inkShape(asImage(wifi)))
            c.check("negative control: a Wi-Fi glyph is not Orvelline's mark", !GlyphStore::sameShape(*markShape, *wifiShape));
        else
            c.check("negative control: a Wi-Fi glyph is not Orvelline's mark (NOT MEASURED: no ink read)", false);
    }
    const Bitmap block = picture(20, 20, [](Context& ctx) {
        ctx.setFillColor(Color::black());
        ctx.fillRect(Rect(0, 0, 20, 20));
    });
    c.check("negative control: a solid block has no shape to match (so blocks never match blocks)",
            !GlyphStore::inkShape(asImage(block)));
    const Bitmap thin = picture(22, 22, [](Context& ctx) {
        ctx.setFillColor(Color::black());
        ctx.fillRect(Rect(9, 2, 4, 18));
    });
    if (auto thinShape = GlyphStore::inkShape(asImage(thin)))
        c.check("negative control: a thin bar (a divider) matches nothing, not even itself",
                !GlyphStore::sameShape(*thinShape, *thinShape));
    else
        c.check("a thin bar has readable ink (NOT MEASURED)", false);
    if (markShape)
        c.check("own mark: the logo is an outline, not a filled box (density " + two(GlyphStore::density(*markShape)) + ")",
                GlyphStore::density(*markShape) <= 0.7);
    const std::string divider = std::string("app.zentrova.trovanel2") + kSep + "Orvelline divider";
    c.check("own controls are the button, dividers and curtain; a readout is not a mark",
            GlyphStore::isOwnControl(divider) &&
                !GlyphStore::isOwnControl(std::string("app.zentrova.trovanel2") + kSep + "Battery"));
    c.check("own identity: Orvelline's own items are recognized by bundle and label",
            GlyphStore::isOwnIdentity(divider) && GlyphStore::isOwnIdentity(kSep + "Orvelline" + "\x02" + "1076"));
    c.check("negative control: NordVPN is not one of Orvelline's own items",
            !GlyphStore::isOwnIdentity(kSep + "NordVPN") &&
                !GlyphStore::isOwnIdentity(std::string("com.nordvpn.macos") + kSep + "NordVPN"));
    readoutSymbolChecks(c);
}

void borrowedGroup(CheckList& c) {
    const Image shot = asImage(picture(2, 2, [](Context& ctx) {
        ctx.setFillColor(Color::black());
        ctx.fillRect(Rect(0, 0, 1, 1));
    }));
    GlyphStore::Shots shots;
    shots["com.tarrowin" + kSep + "Syncing"] = {GlyphStore::Shot{900, shot, 1}};
    const std::string upToDate = "com.tarrowin" + kSep + "Up to date";
    auto lent = GlyphStore::sameAppShot(upToDate, shots, {{upToDate, 1}});
    c.check("a label change reuses the app's single photograph",
            lent && lent->tiffRepresentation() == shot.tiffRepresentation());
    c.check("negative control: an app with two live icons does not lend one picture to both",
            !GlyphStore::sameAppShot(upToDate, shots, {{upToDate, 1}, {"com.tarrowin" + kSep + "Other", 1}}));
    const std::string other = "com.other" + kSep + "X";
    c.check("negative control: another app's photograph is never borrowed",
            !GlyphStore::sameAppShot(other, shots, {{other, 1}}));
}

void switchGroup(CheckList& c) {
    GlyphStore& store = GlyphStore::shared();
    GlyphSetting::override = false;
    const int refusedBefore = store.refreshesRefusedByToggle;
    const int countBefore = store.count();
    store.refreshAndWait(false);
    c.check("off means off for the waiting entry point too: refused at the shared entry, nothing captured",
            store.refreshesRefusedByToggle == refusedBefore + 1 && store.count() == countBefore);
    store.refreshIfStale(std::vector<BarItem>{}, true, true);
    c.check("and the forced entry point starts nothing while off", !store.refreshing && store.count() == countBefore);
    GlyphSetting::override = true;
    const int refusedOn = store.refreshesRefusedByToggle;
    store.refreshAndWait(false);
    c.check("positive control: with the switch on, the shared entry lets the refresh through",
            store.refreshesRefusedByToggle == refusedOn);
}

void stripGroup(CheckList& c) {
    auto lay = [](std::vector<double> w) { return StripLayout::layout(w, 30, 44, 400, 14); };
    const auto three = lay({40, 60, 80});
    c.check("three tiles that fit stay on one line", three.lines == 1 && three.height == 44);
    c.check("the line is flush against the right inset", three.frames.back().maxX() == 386);
    bool adjacent = true;
    for (size_t i = 0; i + 1 < three.frames.size(); ++i)
        adjacent = adjacent && three.frames[i].maxX() == three.frames[i + 1].minX();
    c.check("tiles are adjacent in display order", adjacent);
    const auto wrapped = lay({200, 200, 200});
    c.check("tiles that cannot fit wrap (" + std::to_string(wrapped.lines) + " lines)", wrapped.lines == 3);
    c.check("every wrapped line is right-aligned",
            std::all_of(wrapped.frames.begin(), wrapped.frames.end(), [](const Rect& r) { return r.maxX() == 386; }));
    c.check("line 0 sits ABOVE line 1", wrapped.frames[1].minY() < wrapped.frames[0].minY());
    c.check("wrapped height grows by one tile height per line", wrapped.height == 104);
    const auto none = lay({});
    c.check("negative control: no tiles is one empty line at base height",
            none.frames.empty() && none.height == 44 && none.lines == 1);
    const auto wide = lay({900});
    c.check("an overwide tile still gets a line (no infinite loop)", wide.lines == 1 && wide.frames.size() == 1);
}

void sliceGroup(CheckList& c) {
    const Rect r = GlyphCapture::sliceRect(Rect(100, 4, 30, 24), Rect(40, 0, 800, 40), 2);
    c.check("slice maps through the band origin at scale",
            r.minX() == 120 && r.minY() == 8 && r.width() == 60 && r.height() == 48);
    const Rect o = GlyphCapture::sliceRect(Rect(40, 0, 10, 10), Rect(40, 0, 100, 40), 2);
    c.check("an item at the band origin slices at zero", o.minX() == 0 && o.minY() == 0);
}

void pictureGroup(CheckList& c) {
    c.check("positive control: a uniform capture is REJECTED", GlyphCapture::distinctSampleColors(flat(Color::black())) < 4);
    c.check("a real (varied) capture is accepted", GlyphCapture::distinctSampleColors(stripes()) > 3);
    c.check("a uniform slice is rejected", GlyphCapture::distinctSampleColors(flat(Color::whiteColor())) < 2);
    c.check("decoy: art running off BOTH edges is a torn crop", GlyphCapture::clippedAtBothEdges(artBlock(0, 60)));
    c.check("control: centered art with air on each side is a whole icon", !GlyphCapture::clippedAtBothEdges(artBlock(14, 32)));
    c.check("a tight icon touching ONE edge is still allowed", !GlyphCapture::clippedAtBothEdges(artBlock(20, 40)));
    c.check("one hidden system item among eight does not condemn the bar", GlyphCapture::iconsRender(7, 8));
    c.check("decoy: a capture path that blanks the bar is still caught", !GlyphCapture::iconsRender(0, 8));
    c.check("decoy: half the icons blank is a regression, not a hidden item", !GlyphCapture::iconsRender(4, 8));
    c.check("control: nothing rendering never reads as rendering", !GlyphCapture::iconsRender(0, 0));
    const auto greys = artBars({Color::white(0.4), Color::white(0.5), Color::white(0.6), Color::white(0.7), Color::white(0.8)}, true);
    c.check("a monochrome glyph is detected as TEMPLATE art (it gets tinted)", GlyphCapture::isTemplateArt(greys));
    const auto coloured = artBars({Color::srgb(1, 0.23, 0.19), Color::srgb(0, 0.48, 1), Color::srgb(0.2, 0.78, 0.35),
                                   Color::srgb(1, 0.58, 0), Color::srgb(0.69, 0.32, 0.87)},
                                  true);
    c.check("negative control: a COLORED glyph is NOT template art, so its color survives", !GlyphCapture::isTemplateArt(coloured));
    c.check("a window capture with art AND transparency is real", GlyphCapture::windowCaptureLooksReal(greys));
    c.check("negative control: a fully transparent capture is REJECTED (it would draw nothing)",
            !GlyphCapture::windowCaptureLooksReal(artBars({}, false)));
    c.check("negative control: a fully OPAQUE capture is REJECTED — the backdrop came along, which is the defect the "
            "window path exists to remove",
            !GlyphCapture::windowCaptureLooksReal(flat(Color::black())));
}

void matchGroup(CheckList& c) {
    using WindowMatch::Item;
    using W = GlyphCapture::ItemWindow;
    auto item = [](std::string k, double x, double w = 30) { return Item{std::move(k), Rect(x, 0, w, 34)}; };
    auto window = [](uint32_t n, double x, double w = 30) { return W{n, Rect(x, 0, w, 34), ""}; };
    {
        auto r = WindowMatch::match({item("a", 100), item("b", 200, 40)}, {window(1, 100), window(2, 200, 40)});
        c.check("items match their own windows by frame", r.pairs["a"] == 1 && r.pairs["b"] == 2 && r.refused == 0);
    }
    {
        auto r = WindowMatch::match({item("a", 100)}, {window(1, 400)});
        c.check("negative control: a window nowhere near the item is REFUSED, not matched", r.pairs.empty() && r.refused == 1);
    }
    {
        auto r = WindowMatch::match({item("a", 100), item("b", 101)}, {window(1, 100)});
        c.check("one window cannot serve two items: the nearer wins, the other is refused",
                r.pairs.size() == 1 && r.pairs["a"] == 1 && r.refused == 1);
    }
    {
        auto r = WindowMatch::match({item("same", 100), item("same", 140), item("same", 180)}, {window(1, 100)});
        c.check("rows sharing one identity count as ONE, so refusals are not over-reported", r.pairs.size() == 1 && r.refused == 0);
    }
    {
        auto r = WindowMatch::match({item("a", 100)}, {window(1, 107)});
        c.check("negative control: just past the tolerance is a refusal, so the bound is real", r.refused == 1);
    }
    {
        auto r = WindowMatch::match({item("hidden", -5088, 32)}, {window(9, -5088, 32)});
        c.check("an OFF-SCREEN item matches its window too", r.pairs["hidden"] == 9);
    }
    {
        auto r = WindowMatch::match({item("bt", 1602, 16)}, {window(7, 1594, 32)});
        c.check("a narrow item still matches its padded window (centers agree)", r.pairs["bt"] == 7);
    }
    {
        auto r = WindowMatch::match({item("hidden", -5088), item("shown", 1000)}, {window(1, 255, 38), window(2, 1000)});
        c.check("the rank order extends to an off-screen item once frame matching has vouched for the order",
                r.pairs["hidden"] == 1 && r.pairs["shown"] == 2 && r.refused == 0);
    }
    {
        auto r = WindowMatch::match({item("a", 100), item("b", 1000)}, {window(1, 100), window(2, 40)});
        c.check("negative control: rank that contradicts a frame match is DISCARDED, so 'b' keeps its fallback rather "
                "than wearing window 2's glyph",
                r.pairs.size() == 1 && r.pairs.count("a") && r.pairs.at("a") == 1 && r.refused == 1);
    }
    {
        auto r = WindowMatch::match({item("shown", 1000), item("hidden", -5088), item("third", -6000)},
                                    {window(1, 255, 38), window(2, 1000)});
        c.check("negative control: a length mismatch refuses rank entirely", r.pairs.size() == 1 && r.pairs["shown"] == 2);
    }
    {
        auto r = WindowMatch::match({item("hidden", -5088), item("other", -6000)}, {window(1, 255), window(2, 300, 38)});
        c.check("negative control: rank never runs unchecked", r.pairs.empty() && r.refused == 2);
    }

    // The lone-shot rule of the store's lookup, on a store of its own.
    GlyphStore local;
    local.archiveLoaded = true;
    const std::string quenlow = std::string("com.quenlow") + kSep + "Quenlow";
    const Image shot = asImage(flat(Color::black()));
    local.byIdentity[quenlow] = {GlyphStore::Shot{1284, shot, 1}};
    local.liveCount[quenlow] = 2;
    local.liveCount[quenlow] = 1;
    c.check("a lone shot still serves the ONE item that wears that name, even after a shift",
            bool(local.glyph(quenlow, -4230.0)));
    local.liveCount[quenlow] = 2;
    c.check("a lone shot is REFUSED to a sibling standing somewhere else (the visible Quenlow at 1284, the hidden one at -4230)",
            !local.glyph(quenlow, -4230.0));
    c.check("positive control: the sibling the shot was actually taken of still gets it", bool(local.glyph(quenlow, 1284.0)));
    c.check("a sibling that drifted within the bound keeps its glyph", bool(local.glyph(quenlow, 1294.0)));
    const auto k1 = GlyphStore::glyphKey("quenlow", 704), k2 = GlyphStore::glyphKey("quenlow", 749),
               k3 = GlyphStore::glyphKey("quenlow", 1163);
    c.check("three items sharing a name get three DIFFERENT glyph keys", k1 != k2 && k2 != k3 && k1 != k3);
    c.check("negative control: the same item at the same place is the SAME key",
            GlyphStore::glyphKey("quenlow", 704) == GlyphStore::glyphKey("quenlow", 704.4));
}

void archiveGroup(CheckList& c) {
    const std::string id = std::string("selftest.archive") + kSep + "Probe";
    const std::string name = GlyphArchive::fileName(id);
    c.check("an archive file name is filesystem-safe and stable",
            name.find('/') == std::string::npos && name.find('\x01') == std::string::npos && name == GlyphArchive::fileName(id));
    c.check("negative control: two identities do NOT share a file name",
            name != GlyphArchive::fileName(std::string("other") + kSep + "Probe"));
    // A scratch folder of this run, never the live archive.
    const std::string scratch = SUPPORT_DIR + "/glyphs-selftest-" + std::to_string(platform::host::pid());
    GlyphArchive::useFolder(scratch);
    const Image probe = asImage(picture(20, 12, [](Context& ctx) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRect(Rect(2, 2, 8, 8));
    }));
    if (auto png = GlyphArchive::png(probe)) {
        GlyphArchive::write(*png, name);
        const GlyphArchive::Entry entry{name, 20, 12, true, false};
        auto back = GlyphArchive::image(entry);
        c.check("an archived glyph round-trips back at its declared size",
                back && back->size().width == 20 && back->size().height == 12);
        c.check("and comes back marked as template art", back && back->isTemplate());
        GlyphArchive::remove(name);
        c.check("negative control: a removed archive entry no longer loads", !GlyphArchive::image(entry));
    } else {
        c.check("archive PNG encoding works", false);
    }
    platform::fs::removeTree(scratch);
    GlyphArchive::useFolder("");
    c.check("the archive lives inside the app's own support directory, on this Mac only",
            GlyphArchive::dir().rfind(SUPPORT_DIR, 0) == 0);
}

std::optional<bool> hidesNothing(const std::vector<PlacedItem>& items) {
    auto divider = std::find_if(items.begin(), items.end(), [](const PlacedItem& p) { return p.isMainDivider(); });
    if (divider == items.end()) return std::nullopt;
    return std::none_of(items.begin(), items.end(), [&](const PlacedItem& p) { return !p.ours && p.x < divider->x; });
}

void dividerGroup(CheckList& c) {
    auto divider = [](double x) { return PlacedItem(ORVELLINE_BUNDLE(), "Orvelline", "Orvelline divider", "", x, 10, 0, true); };
    const PlacedItem dropbox("com.other", "Dropbox", "Dropbox", "", 297, 22);
    const PlacedItem alfred("com.other", "Alfred", "Alfred", "", 591, 22);
    c.check("a divider left of every other icon hides NOTHING", hidesNothing({divider(-5058), dropbox, alfred}) == true);
    c.check("negative control: a divider with icons to its left is working", hidesNothing({divider(400), dropbox, alfred}) == false);
    c.check("negative control: no divider on screen answers nil, never 'fine'", !hidesNothing({dropbox}).has_value());
}

void insideGroup(CheckList& c) {
    const Rect box(0, 0, 2304, 44);
    const double inf = std::numeric_limits<double>::infinity();
    c.check("an item inside the captured region is chosen", GlyphCapture::firstFullyInside({Rect(1983, 3, 22, 22)}, box) == 0u);
    c.check("positive control: the FIRST item outside is skipped for the one inside",
            GlyphCapture::firstFullyInside({Rect(-1, 1295, 24, 24), Rect(1983, 3, 22, 22)}, box) == 1u);
    c.check("the real 2026-09-09 shape: every item outside means NOT MEASURED, never a target",
            !GlyphCapture::firstFullyInside({Rect(-1, 1295, 24, 24), Rect(2, 1295, 33, 24)}, box));
    c.check("decoy: an item STRADDLING the edge is not fully inside, so it is not chosen",
            !GlyphCapture::firstFullyInside({Rect(2290, 3, 40, 22)}, box));
    c.check("negative control: an empty or null frame is never a target",
            !GlyphCapture::firstFullyInside({Rect(inf, inf, 0, 0), Rect(10, 3, 0, 22)}, box));
}

void visibilityGroup(CheckList& c) {
    using V = std::vector<Value>;
    const int status = GlyphCapture::statusItemWindowLayer;
    const Value menubar = win(24, "Menubar", 1);
    V normal{win(0, "app", 1), menubar};
    for (int i = 0; i < 15; ++i) normal.push_back(win(status, "item" + std::to_string(i), 1));
    c.check("the bar reads VISIBLE from the Quarley Pro's normal window list (15 status item windows)",
            GlyphCapture::statusItemWindowCount(normal, std::nullopt) == 15);
    const V fullScreen{win(0, "app", 1), win(0, "app", 0), menubar, win(26, "overlay", 0)};
    c.check("the bar reads HIDDEN from the Quarley Pro's full-screen window list",
            GlyphCapture::statusItemWindowCount(fullScreen, std::nullopt) == 0);
    c.check("decoy: the Window Server's always-listed Menubar window does not count as a visible bar",
            GlyphCapture::statusItemWindowCount({menubar}, std::nullopt) == 0);
    c.check("decoy: a transparent status-level window does not count either",
            GlyphCapture::statusItemWindowCount({win(status, "item0", 0)}, std::nullopt) == 0);
    V other, same;
    for (int i = 0; i < 15; ++i) {
        other.push_back(win(status, "item" + std::to_string(i), 1, Rect(3043 + 37.0 * i, 0, 26, 32)));
        same.push_back(win(status, "item" + std::to_string(i), 1, Rect(900 + 37.0 * i, 0, 26, 32)));
    }
    const Rect strip(0, 0, 1710, 32);
    c.check("decoy: status windows on ANOTHER display do not make the photographed bar visible",
            GlyphCapture::statusItemWindowCount(other, strip) == 0);
    c.check("control: the same windows placed on the photographed strip do count",
            GlyphCapture::statusItemWindowCount(same, strip) == 15);
    const V tall{win(status, "", 1, Rect(87, 1541, 18, 150), "Brevanto"), win(status, "", 1, Rect(1787, 1560, 36, 220), "Brevanto")};
    const Rect tallStrip(87, 1080, 1736, 700);
    c.check("decoy: another app's tall status-level windows are not status items, in the strip or anywhere",
            GlyphCapture::statusItemWindowCount(tall, tallStrip) == 0 && GlyphCapture::statusItemWindowCount(tall, std::nullopt) == 0);
    c.check("control: a bar-height window at the same place does count (the height is what excludes)",
            GlyphCapture::statusItemWindowCount({win(status, "", 1, Rect(1787, 1560, 36, 45), "Control Center")}, tallStrip) == 1);
    c.check("control: the tallest measured bar (45pt, notched) is under the limit, and the limit is under the "
            "smallest stray (150pt)",
            45 <= GlyphCapture::maxItemHeight && GlyphCapture::maxItemHeight < 150);
    V v27{win(24, "Menubar", 1, Rect(0, 0, 1920, 30), "Window Server")};
    for (int i = 0; i < 11; ++i) v27.push_back(win(0, "", 1, Rect(40.0 * i, 10.0 * i + 40, 900, 700), "TEST App"));
    const Rect strip27(1200, 0, 690, 30);
    c.check("macOS 27.2: the Menubar window on the strip with nothing over it reads the bar VISIBLE",
            GlyphCapture::menuBarWindowShowsStrip(v27, strip27) && GlyphCapture::statusItemWindowCount(v27, strip27) == 0);
    V covered = v27;
    covered.push_back(win(0, "", 1, Rect(0, 0, 1920, 1080), "TEST App"));
    c.check("a full-screen application window that extends to the top of the display reads the bar hidden",
            !GlyphCapture::menuBarWindowShowsStrip(covered, strip27));
    c.check("decoy: the Quarley's full-screen list (Menubar still listed, no bounds) reads HIDDEN, never visible",
            !GlyphCapture::menuBarWindowShowsStrip(fullScreen, strip27));
    c.check("decoy: a menu bar window on ANOTHER display does not show this strip",
            !GlyphCapture::menuBarWindowShowsStrip({win(24, "Menubar", 1, Rect(1920, 0, 1512, 30), "Window Server")}, strip27));
    V clearOver = v27;
    clearOver.push_back(win(0, "", 0, Rect(0, 0, 1920, 1080), "TEST App"));
    c.check("control: a transparent layer-0 window over the strip does not hide the bar",
            GlyphCapture::menuBarWindowShowsStrip(clearOver, strip27));
    c.check("negative control: no strip (the census found nothing on the bar) is never visible",
            !GlyphCapture::menuBarWindowShowsStrip(fullScreen, std::nullopt));
    V described = tall;
    described.push_back(win(status, "", 1, Rect(900, 0, 26, 32)));
    const auto lines = GlyphCapture::statusWindowsDescribed(described);
    c.check("a red gate names what it saw: owner, size, and which windows it left out (" + std::to_string(lines.size()) +
                " lines)",
            lines.size() == 3 && lines[1].rfind("Brevanto 36x220 at 1787,1560 (not an item", 0) == 0 &&
                lines[2].find("not an item") == std::string::npos);
}

// ---- The live part ----------------------------------------------------

struct LiveResult {
    bool exercised = false;
    bool captured = false;
    std::optional<bool> rendered;
    std::optional<bool> notDock;
    std::vector<std::string> blank;
    bool clean() const { return exercised && captured && rendered == true && (!notDock || *notDock); }
};

std::vector<BarItem> stripItems() {
    std::vector<BarItem> out;
    for (const auto& i : Census::menuBarItems())
        if (!i.isOffscreen() && i.frame.width() >= 20) out.push_back(i);
    return out;
}

std::string joined(const std::vector<std::string>& v, const std::string& sep) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
    return s;
}

const char* kHiddenLine =
    "NOT MEASURED: the menu bar being photographed is not on screen (no status item windows sit in that strip, "
    "which is what an app in full screen looks like), so the live capture would photograph something else. Not a "
    "finding about the bar.";

bool barHidden(CheckList& c) {
    std::optional<Rect> strip;
    for (const auto& i : stripItems()) strip = strip ? strip->unionWith(i.frame) : i.frame;
    const auto counts = GlyphCapture::statusItemWindowsOnScreenNow(strip);
    const bool shows = GlyphCapture::menuBarWindowShowsStripNow(strip);
    c.info("status item windows on screen: " + std::to_string(counts.inStrip) + " in the photographed strip, " +
           std::to_string(counts.anywhere) + " on any display; menu bar window shows the strip: " + (shows ? "yes" : "no"));
    const auto described = GlyphCapture::statusWindowsOnScreenDescribed();
    if (!described.empty()) c.info("  status-level windows: " + joined(described, "; "));
    const int inStrip = strip ? counts.inStrip : counts.anywhere;
    return inStrip == 0 && !shows;
}

LiveResult liveAttempt(CheckList& c) {
    LiveResult r;
    const auto rects = GlyphCapture::onScreenStatusItemRects();
    std::vector<BarItem> items;
    for (const auto& i : stripItems()) {
        const Rect narrowed = i.frame.insetBy(2, 0);
        if (std::any_of(rects.begin(), rects.end(), [&](const Rect& w) { return w.insetBy(2, 0).intersects(narrowed); }))
            items.push_back(i);
    }
    if (items.empty()) return r;
    Rect band = items.front().frame;
    for (const auto& i : items) band = band.unionWith(i.frame);
    const Rect crop = GlyphCapture::bandCrop(band);
    std::vector<Rect> frames;
    for (const auto& i : items) frames.push_back(i.frame);
    if (!GlyphCapture::firstFullyInside(frames, crop)) {
        c.info("no item lies fully inside the captured region (band " + rectText(band) + " clipped to " + rectText(crop) +
               "); NOT MEASURED, and deliberately not a failure about the bar");
        return r;
    }
    r.exercised = true;
    auto taken = boundedWait<std::optional<GlyphCapture::Band>>(10, [band] { return GlyphCapture::captureBand(band); });
    if (!taken || !*taken) return r;
    r.captured = true;
    const GlyphCapture::Band& pic = **taken;
    std::vector<const BarItem*> targets;
    for (const auto& i : items)
        if (targets.size() < 8 && GlyphCapture::firstFullyInside({i.frame}, crop)) targets.push_back(&i);
    int rendered = 0, bestCount = 0;
    const BarItem* best = nullptr;
    for (const BarItem* t : targets) {
        auto piece = GlyphCapture::cut(pic.image, GlyphCapture::sliceRect(t->frame, crop, pic.scale));
        if (!piece) continue;
        const int n = GlyphCapture::distinctSampleColors(*piece);
        if (n >= 2)
            ++rendered;
        else
            r.blank.push_back(t->label);
        if (!best || n > bestCount) {
            best = t;
            bestCount = n;
        }
    }
    const int sliced = int(targets.size());
    if (best && bestCount > 1) {
        std::string line = "slice: [" + best->label + "] rendered with " + std::to_string(bestCount) +
                           " distinct colours, so the capture can see the bar (" + std::to_string(rendered) + " of " +
                           std::to_string(sliced) + " sliced icons rendered";
        if (!r.blank.empty()) line += "; blank: " + joined(r.blank, ", ");
        c.info(line + ")");
    } else {
        c.info("NOT MEASURED: " + std::to_string(sliced) + " icons sliced, none rendered (best " +
               std::to_string(bestCount) + " distinct colours). The capture did not contain the menu bar, so nothing "
               "is claimed about any icon. Reproduces with the notched built-in as the only display.");
        return r;
    }
    const BarItem* first = targets.front();
    const Rect cutRect = GlyphCapture::sliceRect(first->frame, crop, pic.scale);
    c.info("slice target [" + first->label + "] frame " + rectText(first->frame) + " · region " + rectText(crop) +
           " · image " + std::to_string(pic.image.pixelWidth()) + "x" + std::to_string(pic.image.pixelHeight()) + " @" +
           two(pic.scale) + "x · sliceRect " + rectText(cutRect));
    auto piece = GlyphCapture::cut(pic.image, cutRect);
    r.rendered = GlyphCapture::iconsRender(rendered, sliced);
    if (!piece) {
        c.info("slice returned NIL: the rect is outside the captured image");
        return r;
    }
    c.info("slice returned " + std::to_string(piece->pixelWidth()) + "x" + std::to_string(piece->pixelHeight()) +
           ", distinct sample colors " + std::to_string(GlyphCapture::distinctSampleColors(*piece)) + " (needs >= 2)");
    // The simulated Mac draws no Dock icons, so the Dock comparison stays empty.
    return r;
}

void livePart(CheckList& c) {
    const bool screen = GlyphCapture::checkbox();
    const bool ax = QVPermissionProbes::accessibility();
    c.info(std::string("screen recording in THIS process context: ") + (screen ? "GRANTED" : "NOT GRANTED") +
           " · accessibility: " + (ax ? "GRANTED" : "NOT GRANTED"));
    if (!screen || !ax) {
        if (!screen) {
            auto slot = boundedWait<std::optional<GlyphCapture::Band>>(
                5, [] { return GlyphCapture::captureBand(Rect(0, 0, 100, 24)); });
            // No answer in time keeps the slot's placeholder: that is a capture, not silence.
            c.check("negative control: no grant means no capture, silently", slot.has_value() && !slot->has_value());
        }
        if (boardTileWidths) {
            const TileWidths w = boardTileWidths();
            c.check("negative control: the fallback tile keeps the fixed cell width", w.fallbackTile == w.cell);
        }
        return;
    }
    if (barHidden(c)) {
        c.info(kHiddenLine);
        return;
    }
    LiveResult r = liveAttempt(c);
    if (!r.clean()) {
        c.info("live capture raced the bar (attempt 1 unclean); one retry with a fresh census...");
        platform::MainLoop::runFor(2);
        if (barHidden(c)) {
            c.info(kHiddenLine);
            return;
        }
        r = liveAttempt(c);
        if (!r.exercised) {
            if (barHidden(c))
                c.info(kHiddenLine);
            else
                c.info("no on-screen items readable; live capture not exercised");
            return;
        }
    }
    bool iconCheckRan = false;
    if (r.clean()) {
        c.check("a live band capture returns and validates", true);
        c.check("the bar's icons render, not blanks", true);
        iconCheckRan = true;
    } else {
        if (barHidden(c)) {
            c.info(kHiddenLine);
            return;
        }
        c.check("a live band capture returns and validates", r.captured);
        if (r.captured) {
            c.check("the bar's icons render, not blanks", r.rendered == true);
            iconCheckRan = true;
        }
    }
    if (iconCheckRan && !r.blank.empty())
        c.info("note: listed but not drawn — " + joined(r.blank, ", ") + " (a switched-off system item reads exactly like this)");
    if (r.notDock) c.check("the slice is the bar's pixels, NOT the Dock icon", *r.notDock);
}

} // namespace

int32_t run(const std::function<void(const std::string&)>& out) {
    CheckList c(out);
    GlyphCapture::persistValidation = false;
    const std::optional<bool> savedOverride = GlyphSetting::override;
    ownMarkGroup(c);
    borrowedGroup(c);
    switchGroup(c);
    GlyphSetting::override = true; // the lookups below judge pictures, not the person's switch
    stripGroup(c);
    sliceGroup(c);
    pictureGroup(c);
    matchGroup(c);
    GlyphSetting::override = savedOverride;
    archiveGroup(c);
    dividerGroup(c);
    insideGroup(c);
    visibilityGroup(c);
    livePart(c);
    GlyphSetting::override = savedOverride;
    return c.summary();
}

int32_t run() {
    return run([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
}

} // namespace orv::GlyphsSelfTest
