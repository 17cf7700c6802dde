#include "platform/graphics/Text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/TextCaret.hpp"
#include "platform/graphics/TextMemory.hpp"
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

// A colour as the attribute holds it: 16 bits a channel, alpha never 0
// (Pango reads alpha 0 as "unset"; the smallest step is invisible anyway).
using Channels = std::array<guint16, 4>;

Channels channels(const RGBA& c) {
    return {channel(c.r), channel(c.g), channel(c.b), std::max<guint16>(1, channel(c.a))};
}

void insertColor(PangoAttrList* list, const Channels& c, bool background, size_t start, size_t end) {
    if (background) {
        insert(list, pango_attr_background_new(c[0], c[1], c[2]), start, end);
        insert(list, pango_attr_background_alpha_new(c[3]), start, end);
    } else {
        insert(list, pango_attr_foreground_new(c[0], c[1], c[2]), start, end);
        insert(list, pango_attr_foreground_alpha_new(c[3]), start, end);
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

namespace {

// The colours of a run for an appearance and an opacity, as its attributes
// hold them.
struct RunColors {
    Channels fg;
    std::optional<Channels> bg;
    friend bool operator==(const RunColors&, const RunColors&) = default;
};

std::vector<RunColors> colorsFor(const AttributedString& source, const Appearance& appearance, double alpha) {
    std::vector<RunColors> out;
    for (const auto& run : source.runs()) {
        const auto& a = run.attributes;
        // A colour without an sRGB form draws nothing.
        RGBA fg = a.color.resolve(appearance).value_or(RGBA{0, 0, 0, 0});
        fg.a *= alpha;
        RunColors c{channels(fg), std::nullopt};
        if (a.backgroundColor) {
            if (auto bg = a.backgroundColor->resolve(appearance)) {
                RGBA b = *bg;
                b.a *= alpha;
                c.bg = channels(b);
            }
        }
        out.push_back(c);
    }
    return out;
}

// Text shaped and broken into lines. Texts that shape alike (colours aside)
// share one, so text measured while views lay out is not shaped again to be
// drawn.
struct Shaped {
    PangoLayout* layout = nullptr;
    AttributedString source; // its runs and everything but their colours
    std::deque<TextAttachment> attachments; // stable addresses for Pango
    std::string text;
    int visibleLines = 0;
    double visibleHeight = 0;
    bool droppedLines = false;
    std::optional<std::vector<RunColors>> applied; // the colours the layout holds

    Shaped(const AttributedString& text, std::optional<double> width, const ParagraphStyle& style);
    ~Shaped() {
        if (layout) g_object_unref(layout);
    }
    Shaped(const Shaped&) = delete;
    Shaped& operator=(const Shaped&) = delete;

    // Attributes that shape the text (everything but colours).
    PangoAttrList* shapeAttributes() {
        PangoAttrList* list = pango_attr_list_new();
        size_t at = 0;
        attachments.clear();
        for (const auto& run : source.runs()) {
            size_t end = at + run.text.size();
            const auto& a = run.attributes;
            PangoFontDescription* desc = pango_bridge::describe(a.font);
            insert(list, pango_attr_font_desc_new(desc), at, end); // the attribute keeps a copy
            pango_font_description_free(desc);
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

    // Setting attributes makes Pango shape the text again, so text drawn in
    // the colours it holds keeps its shaping.
    void setColors(std::vector<RunColors> colors) {
        if (applied && *applied == colors) return;
        PangoAttrList* list = shapeAttributes();
        size_t at = 0;
        for (size_t i = 0; i < colors.size(); ++i) {
            const size_t end = at + source.runs()[i].text.size();
            insertColor(list, colors[i].fg, false, at, end);
            if (colors[i].bg) insertColor(list, *colors[i].bg, true, at, end);
            at = end;
        }
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
        applied = std::move(colors);
    }
};

Shaped::Shaped(const AttributedString& src, std::optional<double> width, const ParagraphStyle& style)
    : source(src), text(src.string()) {
    layout = pango_layout_new(pango_bridge::context());
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    // Colours do not change the shaping; laid out in the current
    // appearance's colours, text drawn there is shaped once.
    setColors(colorsFor(source, Appearance::current(), 1));
    if (!source.runs().empty()) {
        PangoFontDescription* d = pango_bridge::describe(source.runs().front().attributes.font);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
    }
    pango_layout_set_auto_dir(layout, TRUE);
    pango_layout_set_spacing(layout, pu(std::max(0.0, style.lineSpacing)));

    bool hasWidth = width && std::isfinite(*width) && *width > 0;
    bool truncating = style.lineBreak == LineBreakMode::TruncateHead ||
                      style.lineBreak == LineBreakMode::TruncateMiddle ||
                      style.lineBreak == LineBreakMode::TruncateTail;
    if (hasWidth && style.lineBreak != LineBreakMode::Clip) {
        pango_layout_set_width(layout, pu(*width));
        pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                                : PANGO_WRAP_WORD_CHAR);
    } else if (hasWidth && style.alignment != TextAlignment::Natural &&
               style.alignment != TextAlignment::Left) {
        // Clipped text still aligns in its box; one line, never wrapped.
        pango_layout_set_width(layout, pu(*width));
        pango_layout_set_height(layout, -1);
    }
    if (hasWidth && truncating) {
        pango_layout_set_ellipsize(layout, style.lineBreak == LineBreakMode::TruncateHead ? PANGO_ELLIPSIZE_START
                                           : style.lineBreak == LineBreakMode::TruncateMiddle
                                               ? PANGO_ELLIPSIZE_MIDDLE
                                               : PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, -std::max(1, style.maximumLines));
    }
    switch (style.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
    default: break;
    }

    int lines = pango_layout_get_line_count(layout);
    visibleLines = lines;
    if (style.maximumLines > 0 && lines > style.maximumLines) {
        visibleLines = style.maximumLines;
        droppedLines = true;
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    visibleHeight = pt(logical.height);
    if (droppedLines) {
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        for (int i = 1; i < visibleLines; ++i) pango_layout_iter_next_line(it);
        PangoRectangle line;
        pango_layout_iter_get_line_extents(it, nullptr, &line);
        visibleHeight = pt(line.y + line.height);
        pango_layout_iter_free(it);
    }
}

template <typename T>
void appendBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything that decides how a text shapes and breaks (colours do not),
// or nothing for text with attachments, whose images are not compared.
std::optional<std::string> shapeKey(const AttributedString& s, std::optional<double> width,
                                    const ParagraphStyle& style) {
    std::string key;
    appendBytes(key, width ? *width : -1.0);
    appendBytes(key, style.alignment);
    appendBytes(key, style.lineBreak);
    appendBytes(key, style.maximumLines);
    appendBytes(key, style.lineSpacing);
    for (const auto& run : s.runs()) {
        const auto& a = run.attributes;
        if (a.attachment) return std::nullopt;
        appendBytes(key, run.text.size());
        key += run.text;
        appendBytes(key, a.font.family().size());
        key += a.font.family();
        appendBytes(key, a.font.pointSize());
        appendBytes(key, a.font.weight());
        appendBytes(key, a.font.design());
        appendBytes(key, a.font.hasMonospacedDigits());
        appendBytes(key, a.kern);
        appendBytes(key, a.baselineOffset);
        appendBytes(key, a.underline);
        appendBytes(key, a.strikethrough);
    }
    return key;
}

// Per thread, as the Pango context is. Views measure the same text again
// and again while they lay out and then draw it: shaping is most of the cost.
// Bounded, least recently used first out: texts whose figures change (times,
// readings) would otherwise keep every form they ever took.
struct ShapedTexts {
    using Order = std::list<std::pair<std::string, std::shared_ptr<Shaped>>>;
    Order order; // most recently used first
    std::unordered_map<std::string_view, Order::iterator> index; // views of order's keys

    void clear() {
        index.clear();
        order.clear(); // layouts in use live on in their holders
    }
};

ShapedTexts& shapedTexts() {
    thread_local ShapedTexts texts;
    return texts;
}

std::shared_ptr<Shaped> shape(const AttributedString& text, std::optional<double> width, const ParagraphStyle& style) {
    auto key = shapeKey(text, width, style);
    if (!key) return std::make_shared<Shaped>(text, width, style);
    auto& texts = shapedTexts();
    if (auto it = texts.index.find(*key); it != texts.index.end()) {
        texts.order.splice(texts.order.begin(), texts.order, it->second);
        return it->second->second;
    }
    auto shaped = std::make_shared<Shaped>(text, width, style);
    texts.order.emplace_front(std::move(*key), shaped);
    texts.index.emplace(texts.order.front().first, texts.order.begin());
    if (texts.order.size() > text::kRememberedShapes) {
        texts.index.erase(texts.order.back().first);
        texts.order.pop_back();
    }
    return shaped;
}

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

struct TextLayout::Impl {
    std::shared_ptr<Shaped> shaped;
    AttributedString source; // with this layout's own colours
};

TextLayout::TextLayout(const AttributedString& text, std::optional<double> width,
                       const ParagraphStyle& style)
    : impl_(std::make_unique<Impl>(Impl{shape(text, width, style), text})) {}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const {
    const Shaped& m = *impl_->shaped;
    if (m.text.empty()) return {0, 0};
    PangoRectangle logical;
    pango_layout_get_extents(m.layout, nullptr, &logical);
    double width = pt(logical.width);
    if (m.droppedLines) {
        width = 0;
        PangoLayoutIter* it = pango_layout_get_iter(m.layout);
        for (int i = 0; i < m.visibleLines; ++i) {
            PangoRectangle line;
            pango_layout_iter_get_line_extents(it, nullptr, &line);
            width = std::max(width, pt(line.width));
            if (!pango_layout_iter_next_line(it)) break;
        }
        pango_layout_iter_free(it);
    }
    return {width, m.visibleHeight};
}

Rect TextLayout::inkBounds() const {
    const Shaped& m = *impl_->shaped;
    if (m.text.empty()) return {};
    PangoRectangle ink;
    pango_layout_get_extents(m.layout, &ink, nullptr);
    Rect r{pt(ink.x), pt(ink.y), pt(ink.width), pt(ink.height)};
    if (m.droppedLines) r = r.intersection(Rect{r.minX(), 0, r.width(), m.visibleHeight});
    return r;
}

double TextLayout::firstBaseline() const { return pt(pango_layout_get_baseline(impl_->shaped->layout)); }

int TextLayout::lineCount() const { return impl_->shaped->text.empty() ? 0 : impl_->shaped->visibleLines; }

bool TextLayout::isTruncated() const {
    return impl_->shaped->droppedLines || pango_layout_is_ellipsized(impl_->shaped->layout);
}

namespace {
thread_local text::EllipsisRecord* innermostEllipsisRecord = nullptr;
} // namespace

text::EllipsisRecord::EllipsisRecord() : outer_(innermostEllipsisRecord) { innermostEllipsisRecord = this; }
text::EllipsisRecord::~EllipsisRecord() { innermostEllipsisRecord = outer_; }

void TextLayout::draw(Context& ctx, Point topLeft) const {
    Shaped& shaped = *impl_->shaped;
    if (shaped.text.empty()) return;
    if (innermostEllipsisRecord && pango_layout_is_ellipsized(shaped.layout))
        for (auto* r = innermostEllipsisRecord; r; r = r->outer_) r->texts_.push_back(shaped.text);
    auto& m = ctx.impl();
    cairo_t* cr = m.cr;
    m.withEffects([&] {
        Context::Saved saved(ctx);
        bool flipped = ctx.isFlipped();
        ctx.translate(topLeft.x, topLeft.y);
        if (!flipped) ctx.scale(1, -1);
        if (shaped.droppedLines) ctx.clipToRect(Rect{-1e6, 0, 2e6, shaped.visibleHeight});
        shaped.setColors(colorsFor(impl_->source, m.st().appearance, m.st().alpha));
        PangoContext* pc = pango_layout_get_context(shaped.layout);
        pango_cairo_context_set_shape_renderer(pc, drawAttachment, &ctx, nullptr);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, shaped.layout);
        pango_cairo_context_set_shape_renderer(pc, nullptr, nullptr, nullptr);
    });
}

namespace text {

void forgetMeasurements() { shapedTexts().clear(); }

size_t rememberedShapes() { return shapedTexts().order.size(); }

Size size(const AttributedString& s, std::optional<double> width, const ParagraphStyle& style) {
    return TextLayout(s, width, style).size();
}

double width(std::string_view s, const Font& font, double kern) {
    TextAttributes a;
    a.font = font;
    a.kern = kern;
    return size(AttributedString(std::string(s), a)).width;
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
namespace text {

Rect caretRect(const AttributedString& s, std::optional<double> width, size_t index) {
    auto m = shape(s, width, ParagraphStyle{});
    index = std::min(index, m->text.size());
    PangoRectangle strong;
    pango_layout_get_cursor_pos(m->layout, int(index), &strong, nullptr);
    return {pt(strong.x), pt(strong.y), 0, pt(strong.height)};
}

std::vector<Rect> rangeRects(const AttributedString& s, std::optional<double> width, const ParagraphStyle& style,
                             size_t start, size_t length) {
    std::vector<Rect> out;
    auto m = shape(s, width, style);
    const size_t from = std::min(start, m->text.size()), to = std::min(start + length, m->text.size());
    if (from >= to) return out;
    PangoLayoutIter* it = pango_layout_get_iter(m->layout);
    int line = 0;
    do {
        if (m->droppedLines && line >= m->visibleLines) break;
        PangoLayoutLine* l = pango_layout_iter_get_line_readonly(it);
        // Clipped to the line, so a range that goes on never stretches to
        // the layout's edge.
        const int lineStart = l->start_index, lineEnd = l->start_index + l->length;
        const int a = std::max(int(from), lineStart), b = std::min(int(to), lineEnd);
        if (a < b) {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            int* ranges = nullptr;
            int n = 0;
            pango_layout_line_get_x_ranges(l, a, b, &ranges, &n);
            for (int i = 0; i < n; ++i)
                out.push_back({pt(ranges[2 * i]), pt(logical.y), pt(ranges[2 * i + 1] - ranges[2 * i]), pt(logical.height)});
            g_free(ranges);
        }
        ++line;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return out;
}

size_t indexAt(const AttributedString& s, std::optional<double> width, Point p) {
    auto m = shape(s, width, ParagraphStyle{});
    if (m->text.empty()) return 0;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(m->layout, pu(p.x), pu(p.y), &index, &trailing);
    // `trailing` counts characters past the one hit: step over whole ones.
    size_t at = std::min<size_t>(size_t(std::max(index, 0)), m->text.size());
    for (; trailing > 0 && at < m->text.size(); --trailing) {
        ++at;
        while (at < m->text.size() && (static_cast<unsigned char>(m->text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

} // namespace text

} // namespace platform
