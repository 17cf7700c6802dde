#include "platform/graphics/Font.hpp"

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/graphics/internal/PangoBridge.hpp"

#ifndef ORV_SOURCE_DIR
#define ORV_SOURCE_DIR "."
#endif

namespace platform {
namespace {

constexpr const char* kSystemFamily = "Inter";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr const char* kSerifFamily = "DejaVu Serif";
// DejaVu for the symbols Inter lacks, then colour emoji (flags among them).
constexpr const char* kFallbackFamily = "DejaVu Sans,Noto Color Emoji";

bool sizeInRange(double size) { return std::isfinite(size) && size > 0 && size <= Font::maxPointSize; }

double validSize(double size) {
    return sizeInRange(size) ? size : Font::systemFontSize;
}

std::once_flag gConfigOnce;
FcConfig* gConfig = nullptr;
bool gConfigured = false;

struct ThreadPango {
    PangoFontMap* map = nullptr;
    PangoContext* ctx = nullptr;
    ThreadPango() {
        fonts::ensureConfigured();
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!map) map = pango_cairo_font_map_new();
        if (gConfig && PANGO_IS_FC_FONT_MAP(map))
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), gConfig);
        ctx = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_subpixel_order(opts, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        pango_cairo_context_set_font_options(ctx, opts);
        cairo_font_options_destroy(opts);
        pango_cairo_context_set_resolution(ctx, 72);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        pango_context_set_language(ctx, pango_language_from_string("en-us"));
    }
    ~ThreadPango() {
        if (ctx) g_object_unref(ctx);
        if (map) g_object_unref(map);
    }
};

struct Metrics {
    double ascender, descender, capHeight, xHeight, lineGap, boxHeight;
};

// The face's bounding box height (yMax - yMin of its head table), per em.
double boxHeightOf(hb_face_t* face, double upem, double fallback) {
    hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(head, &length);
    double out = fallback;
    if (bytes && length >= 44) {
        auto int16At = [&](unsigned at) { return int16_t(uint16_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1])); };
        const int yMin = int16At(38), yMax = int16At(42);
        if (yMax > yMin) out = (yMax - yMin) / upem;
    }
    hb_blob_destroy(head);
    return out;
}

// Metrics of the face Pango picked, from its OpenType tables, per em.
Metrics emMetrics(const Font& font) {
    Metrics m{0.9, -0.25, 0.7, 0.5, 0, 1.15};
    PangoFont* pf = pango_bridge::load(font);
    if (!pf) return m;
    hb_font_t* shared = pango_font_get_hb_font(pf);
    if (shared) {
        hb_face_t* face = hb_font_get_face(shared);
        hb_font_t* hf = hb_font_create(face); // scale = units per em
        double upem = hb_face_get_upem(face);
        auto get = [&](hb_ot_metrics_tag_t tag, double fallback) {
            hb_position_t v;
            return hb_ot_metrics_get_position(hf, tag, &v) ? v / upem : fallback;
        };
        m.ascender = get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, m.ascender);
        m.descender = get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, m.descender);
        m.lineGap = get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, 0);
        m.capHeight = get(HB_OT_METRICS_TAG_CAP_HEIGHT, m.capHeight);
        m.xHeight = get(HB_OT_METRICS_TAG_X_HEIGHT, m.xHeight);
        m.boxHeight = boxHeightOf(face, upem, m.ascender - m.descender);
        hb_font_destroy(hf);
    }
    g_object_unref(pf);
    return m;
}

bool familyInstalled(const std::string& family) {
    fonts::ensureConfigured();
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_context_get_font_map(pango_bridge::context()), &families, &n);
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
    g_free(families);
    return found;
}

} // namespace

double fontWeightValue(FontWeight w) {
    switch (w) {
    case FontWeight::UltraLight: return -0.8;
    case FontWeight::Thin: return -0.6;
    case FontWeight::Light: return -0.4;
    case FontWeight::Regular: return 0;
    case FontWeight::Medium: return 0.23;
    case FontWeight::Semibold: return 0.3;
    case FontWeight::Bold: return 0.4;
    case FontWeight::Heavy: return 0.56;
    case FontWeight::Black: return 0.62;
    }
    return 0;
}

int fontWeightCss(FontWeight w) { return 100 * (int(w) + 1); }

double textStyleSize(TextStyle s) {
    switch (s) {
    case TextStyle::Body: return 13;
    case TextStyle::Callout: return 12;
    case TextStyle::Subheadline: return 11;
    case TextStyle::Footnote: return 10;
    case TextStyle::Caption: return 10;
    case TextStyle::Title3: return 15;
    case TextStyle::Title2: return 17;
    case TextStyle::Title: return 22;
    }
    return 13;
}

Font Font::system(double size, FontWeight weight) {
    return Font(kSystemFamily, validSize(size), weight, FontDesign::Default, false);
}

Font Font::monospacedDigit(double size, FontWeight weight) {
    return Font(kSystemFamily, validSize(size), weight, FontDesign::Default, true);
}

Font Font::monospaced(double size, FontWeight weight) {
    return Font(kMonoFamily, validSize(size), weight, FontDesign::Monospaced, false);
}

Font Font::preferred(TextStyle style, FontWeight weight) { return system(textStyleSize(style), weight); }

std::optional<Font> Font::withDesign(FontDesign design) const {
    switch (design) {
    case FontDesign::Default: return Font(kSystemFamily, size_, weight_, design, tnum_);
    case FontDesign::Monospaced: return Font(kMonoFamily, size_, weight_, design, false);
    case FontDesign::Serif:
        if (!familyInstalled(kSerifFamily)) return std::nullopt;
        return Font(kSerifFamily, size_, weight_, design, false);
    case FontDesign::Rounded: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Font> Font::named(const std::string& family, double size, FontWeight weight) {
    if (!sizeInRange(size) || family.empty() || !familyInstalled(family))
        return std::nullopt;
    FontDesign d = family == kMonoFamily    ? FontDesign::Monospaced
                   : family == kSerifFamily ? FontDesign::Serif
                                            : FontDesign::Default;
    return Font(family, size, weight, d, false);
}

std::optional<Font> Font::boldCondensed(double) { return std::nullopt; }

Font Font::withSize(double size) const { return Font(family_, validSize(size), weight_, design_, tnum_); }
Font Font::withWeight(FontWeight weight) const { return Font(family_, size_, weight, design_, tnum_); }
Font Font::withMonospacedDigits(bool on) const { return Font(family_, size_, weight_, design_, on); }

double Font::ascender() const { return emMetrics(*this).ascender * size_; }
double Font::descender() const { return emMetrics(*this).descender * size_; }
double Font::capHeight() const { return emMetrics(*this).capHeight * size_; }
double Font::boundingRectHeight() const { return emMetrics(*this).boxHeight * size_; }
double Font::xHeight() const { return emMetrics(*this).xHeight * size_; }
double Font::leading() const { return emMetrics(*this).lineGap * size_; }
double Font::lineHeight() const {
    Metrics m = emMetrics(*this);
    return (m.ascender - m.descender + m.lineGap) * size_;
}

std::string Font::pangoDescription() const {
    PangoFontDescription* d = pango_bridge::describe(*this);
    char* s = pango_font_description_to_string(d);
    std::string out = s;
    g_free(s);
    pango_font_description_free(d);
    return out;
}

namespace fonts {

std::string configPath() {
    if (const char* env = std::getenv("ORV_FONTS_CONF"); env && *env) return env;
    // The bundle carries its own copy, so an installed app needs no source tree.
    if (auto bundle = host::bundlePath()) {
        std::string inBundle = *bundle + "/Contents/Resources/fonts.conf";
        if (fs::isRegularFile(inBundle)) return inBundle;
    }
    return std::string(ORV_SOURCE_DIR) + "/fixtures/fonts/fonts.conf";
}

bool ensureConfigured() {
    std::call_once(gConfigOnce, [] {
        std::string path = configPath();
        FcConfig* config = FcConfigCreate();
        if (config && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) &&
            FcConfigBuildFonts(config)) {
            FcConfigSetCurrent(config); // takes its own reference
            gConfig = config;            // ours lives for the process
            gConfigured = true;
        } else if (config) {
            FcConfigDestroy(config);
        }
    });
    return gConfigured;
}

void forgetUnusedFonts() {
    PangoFontMap* map = pango_context_get_font_map(pango_bridge::context());
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_cache_clear(PANGO_FC_FONT_MAP(map));
}

void releaseHeldOverFonts() {
    // Cairo holds the last 256 scaled fonts let go and drops the oldest as
    // each further one is let go, and keeps the one made last: as many of a
    // bare face, at sizes of their own, and one more push out the rest. They
    // hold no glyphs.
    constexpr int kHeldOver = 256 + 1;
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    for (int i = 1; i <= kHeldOver; ++i) {
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, i, i);
        cairo_scaled_font_destroy(cairo_scaled_font_create(face, &size, &ctm, options));
    }
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
}

} // namespace fonts

namespace pango_bridge {

PangoContext* context() {
    thread_local ThreadPango t;
    return t.ctx;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    std::string families = font.family();
    if (font.design() != FontDesign::Monospaced) families += std::string(",") + kFallbackFamily;
    pango_font_description_set_family(d, families.c_str());
    pango_font_description_set_weight(d, PangoWeight(fontWeightCss(font.weight())));
    pango_font_description_set_style(d, PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(d, PANGO_STRETCH_NORMAL);
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    return d;
}

PangoFont* load(const Font& font) {
    PangoContext* ctx = context();
    PangoFontDescription* d = describe(font);
    PangoFont* f = pango_font_map_load_font(pango_context_get_font_map(ctx), ctx, d);
    pango_font_description_free(d);
    return f;
}

} // namespace pango_bridge
} // namespace platform
