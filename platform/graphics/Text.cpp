#include "platform/graphics/Text.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/internal/ContextImpl.hpp"
#include "platform/graphics/internal/PangoBridge.hpp"
#include "platform/intl/Unicode.hpp"

namespace platform {
namespace {

constexpr const char* kObjectReplacement = "\xEF\xBF\xBC";

int pu(double points) { return int(std::lround(points * PANGO_SCALE)); }
double pt(int units) { return double(units) / PANGO_SCALE; }

guint16 channel(double c) { return guint16(std::lround(std::clamp(c, 0.0, 1.0) * 65535)); }

void insert(PangoAttrList* list, PangoAttribute* a, size_t start, size_t end) {
    a->start_index = guint(start);
    a->end_index = guint(end);
    pango_attr_list_insert(list, a);
}

void insertColor(PangoAttrList* list, const RGBA& c, bool background, size_t start, size_t end) {
    if (background) {
        insert(list, pango_attr_background_new(channel(c.r), channel(c.g), channel(c.b)), start, end);
        insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel(c.a))), start, end);
    } else {
        insert(list, pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b)), start, end);
        // Pango reads alpha 0 as "unset"; the smallest step is invisible anyway.
        insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.a))), start, end);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// AttributedString

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    if (!text.empty()) runs_.push_back({std::move(text), std::move(attributes)});
}

AttributedString AttributedString::withAttachment(const TextAttachment& attachment,
                                                  TextAttributes attributes) {
    attributes.attachment = attachment;
    return AttributedString(kObjectReplacement, std::move(attributes));
}

AttributedString& AttributedString::append(std::string text, TextAttributes attributes) {
    if (!text.empty()) runs_.push_back({std::move(text), std::move(attributes)});
    return *this;
}

AttributedString& AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
    return *this;
}

AttributedString& AttributedString::modifyAll(const std::function<void(TextAttributes&)>& change) {
    for (auto& r : runs_) change(r.attributes);
    return *this;
}

std::string AttributedString::string() const {
    std::string s;
    for (const auto& r : runs_) s += r.text;
    return s;
}

size_t AttributedString::length() const {
    size_t n = 0;
    for (const auto& r : runs_) n += r.text.size();
    return n;
}

void AttributedString::enumerateRuns(
    const std::function<void(size_t, size_t, const TextAttributes&)>& visit) const {
    size_t at = 0;
    for (const auto& r : runs_) {
        visit(at, r.text.size(), r.attributes);
        at += r.text.size();
    }
}

// ---------------------------------------------------------------------------
// TextLayout

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    AttributedString source;
    std::deque<TextAttachment> attachments; // stable addresses for Pango
    std::string text;
    int visibleLines = 0;
    double visibleHeight = 0;
    bool droppedLines = false;

    ~Impl() {
        if (layout) g_object_unref(layout);
    }

    // Attributes that shape the text (everything but colours).
    PangoAttrList* shapeAttributes() {
        PangoAttrList* list = pango_attr_list_new();
        size_t at = 0;
        attachments.clear();
        for (const auto& run : source.runs()) {
            size_t end = at + run.text.size();
            const auto& a = run.attributes;
            insert(list, pango_attr_font_desc_new(pango_bridge::describe(a.font)), at, end);
            if (a.font.hasMonospacedDigits()) insert(list, pango_attr_font_features_new("tnum 1"), at, end);
            if (a.kern != 0 && std::isfinite(a.kern))
                insert(list, pango_attr_letter_spacing_new(pu(a.kern)), at, end);
            if (a.baselineOffset != 0 && std::isfinite(a.baselineOffset))
                insert(list, pango_attr_rise_new(pu(a.baselineOffset)), at, end);
            if (a.underline) insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), at, end);
            if (a.strikethrough) insert(list, pango_attr_strikethrough_new(TRUE), at, end);
            if (a.attachment) {
                attachments.push_back(*a.attachment);
                const Rect& b = attachments.back().bounds;
                PangoRectangle r{0, pu(-(b.minY() + b.height())), pu(b.width()), pu(b.height())};
                insert(list, pango_attr_shape_new_with_data(&r, &r, &attachments.back(), nullptr, nullptr),
                       at, end);
            }
            at = end;
        }
        return list;
    }

    void setColors(const Appearance& appearance, double alpha) {
        PangoAttrList* list = shapeAttributes();
        size_t at = 0;
        for (const auto& run : source.runs()) {
            size_t end = at + run.text.size();
            const auto& a = run.attributes;
            // A colour without an sRGB form draws nothing.
            RGBA fg = a.color.resolve(appearance).value_or(RGBA{0, 0, 0, 0});
            fg.a *= alpha;
            insertColor(list, fg, false, at, end);
            if (a.backgroundColor) {
                if (auto bg = a.backgroundColor->resolve(appearance)) {
                    RGBA c = *bg;
                    c.a *= alpha;
                    insertColor(list, c, true, at, end);
                }
            }
            at = end;
        }
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }
};

namespace {

void drawAttachment(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer data) {
    if (doPath || !attr->data) return;
    auto* ctx = static_cast<Context*>(data);
    auto* att = static_cast<const TextAttachment*>(attr->data);
    double x, y;
    cairo_get_current_point(cr, &x, &y);
    ctx->drawImage(att->image, Rect{x + pt(attr->logical_rect.x), y + pt(attr->logical_rect.y),
                                    pt(attr->logical_rect.width), pt(attr->logical_rect.height)});
}

} // namespace

TextLayout::TextLayout(const AttributedString& text, std::optional<double> width,
                       const ParagraphStyle& style)
    : impl_(std::make_unique<Impl>()) {
    auto& m = *impl_;
    m.source = text;
    m.text = text.string();
    m.layout = pango_layout_new(pango_bridge::context());
    pango_layout_set_text(m.layout, m.text.c_str(), int(m.text.size()));
    PangoAttrList* attrs = m.shapeAttributes();
    pango_layout_set_attributes(m.layout, attrs);
    pango_attr_list_unref(attrs);
    if (!text.runs().empty()) {
        PangoFontDescription* d = pango_bridge::describe(text.runs().front().attributes.font);
        pango_layout_set_font_description(m.layout, d);
        pango_font_description_free(d);
    }
    pango_layout_set_auto_dir(m.layout, TRUE);
    pango_layout_set_spacing(m.layout, pu(std::max(0.0, style.lineSpacing)));

    bool hasWidth = width && std::isfinite(*width) && *width > 0;
    bool truncating = style.lineBreak == LineBreakMode::TruncateHead ||
                      style.lineBreak == LineBreakMode::TruncateMiddle ||
                      style.lineBreak == LineBreakMode::TruncateTail;
    if (hasWidth && style.lineBreak != LineBreakMode::Clip) {
        pango_layout_set_width(m.layout, pu(*width));
        pango_layout_set_wrap(m.layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                                  : PANGO_WRAP_WORD_CHAR);
    } else if (hasWidth && style.alignment != TextAlignment::Natural &&
               style.alignment != TextAlignment::Left) {
        // Clipped text still aligns in its box; one line, never wrapped.
        pango_layout_set_width(m.layout, pu(*width));
        pango_layout_set_height(m.layout, -1);
    }
    if (hasWidth && truncating) {
        pango_layout_set_ellipsize(m.layout, style.lineBreak == LineBreakMode::TruncateHead ? PANGO_ELLIPSIZE_START
                                             : style.lineBreak == LineBreakMode::TruncateMiddle
                                                 ? PANGO_ELLIPSIZE_MIDDLE
                                                 : PANGO_ELLIPSIZE_END);
        pango_layout_set_height(m.layout, -std::max(1, style.maximumLines));
    }
    switch (style.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(m.layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(m.layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::Justified: pango_layout_set_justify(m.layout, TRUE); break;
    default: break;
    }

    int lines = pango_layout_get_line_count(m.layout);
    m.visibleLines = lines;
    if (style.maximumLines > 0 && lines > style.maximumLines) {
        m.visibleLines = style.maximumLines;
        m.droppedLines = true;
    }
    PangoRectangle logical;
    pango_layout_get_extents(m.layout, nullptr, &logical);
    m.visibleHeight = pt(logical.height);
    if (m.droppedLines) {
        PangoLayoutIter* it = pango_layout_get_iter(m.layout);
        for (int i = 1; i < m.visibleLines; ++i) pango_layout_iter_next_line(it);
        PangoRectangle line;
        pango_layout_iter_get_line_extents(it, nullptr, &line);
        m.visibleHeight = pt(line.y + line.height);
        pango_layout_iter_free(it);
    }
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const {
    if (impl_->text.empty()) return {0, 0};
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    double width = pt(logical.width);
    if (impl_->droppedLines) {
        width = 0;
        PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
        for (int i = 0; i < impl_->visibleLines; ++i) {
            PangoRectangle line;
            pango_layout_iter_get_line_extents(it, nullptr, &line);
            width = std::max(width, pt(line.width));
            if (!pango_layout_iter_next_line(it)) break;
        }
        pango_layout_iter_free(it);
    }
    return {width, impl_->visibleHeight};
}

Rect TextLayout::inkBounds() const {
    if (impl_->text.empty()) return {};
    PangoRectangle ink;
    pango_layout_get_extents(impl_->layout, &ink, nullptr);
    Rect r{pt(ink.x), pt(ink.y), pt(ink.width), pt(ink.height)};
    if (impl_->droppedLines) r = r.intersection(Rect{r.minX(), 0, r.width(), impl_->visibleHeight});
    return r;
}

double TextLayout::firstBaseline() const { return pt(pango_layout_get_baseline(impl_->layout)); }

int TextLayout::lineCount() const { return impl_->text.empty() ? 0 : impl_->visibleLines; }

bool TextLayout::isTruncated() const {
    return impl_->droppedLines || pango_layout_is_ellipsized(impl_->layout);
}

void TextLayout::draw(Context& ctx, Point topLeft) const {
    if (impl_->text.empty()) return;
    auto& m = ctx.impl();
    cairo_t* cr = m.cr;
    m.withEffects([&] {
        Context::Saved saved(ctx);
        bool flipped = ctx.isFlipped();
        ctx.translate(topLeft.x, topLeft.y);
        if (!flipped) ctx.scale(1, -1);
        if (impl_->droppedLines) ctx.clipToRect(Rect{-1e6, 0, 2e6, impl_->visibleHeight});
        impl_->setColors(m.st().appearance, m.st().alpha);
        PangoContext* pc = pango_layout_get_context(impl_->layout);
        pango_cairo_context_set_shape_renderer(pc, drawAttachment, &ctx, nullptr);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, impl_->layout);
        pango_cairo_context_set_shape_renderer(pc, nullptr, nullptr, nullptr);
    });
}

namespace text {

double width(std::string_view s, const Font& font, double kern) {
    TextAttributes a;
    a.font = font;
    a.kern = kern;
    return TextLayout(AttributedString(std::string(s), a)).size().width;
}

Size size(const AttributedString& s, std::optional<double> width, const ParagraphStyle& style) {
    return TextLayout(s, width, style).size();
}

size_t graphemeCount(std::string_view s) {
    if (s.empty()) return 0;
    if (auto b = intl::graphemeBoundaries(s)) return b->size() - 1;
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace text
} // namespace platform
