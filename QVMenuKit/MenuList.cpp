#include "QVMenuKit/MenuList.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "QVMenuKit/Glyphs.hpp"
#include "QVMenuKit/ScrollIndicator.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::AttributedString;
using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextAttributes;
using platform::TextLayout;
using platform::ui::Event;
using platform::ui::View;
namespace keycode = platform::ui::keycode;
namespace modifier = platform::ui::modifier;

namespace {

const std::string kNoMatch = "No match";
const std::string kSearch = "Search";

// The stand-in for the system's ultra-thin material under a glass panel.
Color ultraThinMaterial() {
    return Color::dynamic(Color::srgb(0.96, 0.96, 0.96, 0.6), Color::srgb(0.16, 0.16, 0.16, 0.6));
}

double lineHeight(double size, FontWeight w = FontWeight::Regular) { return Font::system(size, w).lineHeight(); }

TextAttributes attrs(double size, FontWeight w, const Color& c, double kern = 0) {
    TextAttributes a;
    a.font = Font::system(size, w);
    a.color = c;
    a.kern = kern;
    return a;
}

// One line of text, truncated at the tail to `width`, top-left at `p`
// (y-down context).
void drawLine(Context& ctx, const std::string& s, const TextAttributes& a, Point p, double width) {
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateTail;
    ps.maximumLines = 1;
    TextLayout layout(AttributedString(s, a), std::max(1.0, width), ps);
    layout.draw(ctx, p);
}

} // namespace

// ---- The panel surface

namespace {

class SurfaceOutline : public View {
public:
    explicit SurfaceOutline(QVPanelSurface& s) : surface_(s) {
        setIgnoresHits(true);
        setFlipped(true);
    }
    void draw(Context& ctx, const Rect&) override {
        const Path shape = surface_.shape();
        ctx.clip(shape);
        ctx.setStrokeColor(surface_.r.line());
        ctx.setLineWidth(2 * surface_.r.lineWidth());
        ctx.stroke(shape);
    }

private:
    QVPanelSurface& surface_;
};

} // namespace

QVPanelSurface::QVPanelSurface(QVResolved r, bool sheet) : View(Rect{}), r(std::move(r)), sheet(sheet) {
    setFlipped(true);
    clip_ = std::make_shared<View>();
    clip_->setFlipped(true);
    clip_->layer().masksToBounds = true;
    clip_->layer().cornerRadius = sheet ? 0 : popupRadius;
    addSubview(clip_);
    outline_ = std::make_shared<SurfaceOutline>(*this);
    addSubview(outline_);
}

void QVPanelSurface::setContent(std::shared_ptr<View> content, double padding) {
    if (content_) content_->removeFromSuperview();
    content_ = std::move(content);
    padding_ = padding;
    if (content_) clip_->addSubview(content_);
    setNeedsLayout();
}

Path QVPanelSurface::shape() const { return shapeIn(bounds(), sheet); }

Path QVPanelSurface::shapeIn(const Rect& b, bool sheet) {
    if (!sheet) return Path::roundedRect(b, popupRadius);
    const double rad = std::min({sheetRadius, b.width() / 2, b.height()});
    Path p;
    p.moveTo({b.minX(), b.maxY()});
    p.lineTo({b.minX(), b.minY() + rad});
    p.arc({b.minX() + rad, b.minY() + rad}, rad, M_PI, 1.5 * M_PI);
    p.lineTo({b.maxX() - rad, b.minY()});
    p.arc({b.maxX() - rad, b.minY() + rad}, rad, 1.5 * M_PI, 2 * M_PI);
    p.lineTo({b.maxX(), b.maxY()});
    p.close();
    return p;
}

namespace {

struct Cast {
    double opacity, radius, dy;
};

// One shadow of the shape, with the shape itself punched out so that a
// translucent fill does not darken over it.
void castShadow(Context& ctx, const Path& shape, const Rect& bounds, const Cast& c) {
    Context::Saved saved(ctx);
    ctx.beginTransparencyLayer(1, bounds.insetBy(-3 * c.radius, -3 * c.radius).offsetBy(0, c.dy));
    ctx.setShadow(platform::Shadow{Color::srgb(0, 0, 0, c.opacity), Size{0, c.dy}, c.radius});
    ctx.setFillColor(Color::black());
    ctx.fill(shape);
    ctx.setShadow(std::nullopt);
    ctx.setCompositeOp(platform::CompositeOp::DestinationOut);
    ctx.fill(shape);
    ctx.endTransparencyLayer();
}

// A blurred shadow is the costly part of a popup's first frame, and along a
// straight edge it does not change: one small tile per look and scale,
// drawn in nine slices with its middle stretched, gives every size.
struct ShadowTile {
    platform::Bitmap bitmap;
    double margin = 0, corner = 0, size = 0; // points
};

const ShadowTile* shadowTile(bool sheet, int which, const Cast& c, double scale) {
    static std::map<std::tuple<bool, int, double>, std::unique_ptr<ShadowTile>> cache;
    auto key = std::make_tuple(sheet, which, scale);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    auto tile = std::make_unique<ShadowTile>(ShadowTile{*platform::Bitmap::make({1, 1}, scale)});
    tile->margin = std::ceil(3 * c.radius + std::abs(c.dy) + 2);
    tile->corner = std::ceil(std::max(QVPanelSurface::popupRadius, QVPanelSurface::sheetRadius) + 3 * c.radius + 2);
    const double side = 2 * tile->corner + 2;
    tile->size = side + 2 * tile->margin;
    auto bmp = platform::Bitmap::make({tile->size, tile->size}, scale);
    if (!bmp) return nullptr;
    {
        Context tctx(*bmp);
        const Rect shapeRect(tile->margin, tile->margin, side, side);
        castShadow(tctx, QVPanelSurface::shapeIn(shapeRect, sheet), shapeRect, c);
    }
    tile->bitmap = *bmp;
    return (cache[key] = std::move(tile)).get();
}

void drawTiled(Context& ctx, const ShadowTile& t, const Rect& b) {
    const double m = t.margin, c = t.corner, T = t.size;
    struct Band {
        double from, to, origin, scale;
    };
    auto bands = [&](double lo, double hi) {
        const double stretch = (hi - lo - 2 * c) / 2;
        return std::array<Band, 3>{Band{lo - m, lo + c, lo - m, 1},
                                   Band{lo + c, hi - c, lo + c - (m + c) * stretch, stretch},
                                   Band{hi - c, hi + m, hi - c - (m + c + 2), 1}};
    };
    const auto xs = bands(b.minX(), b.maxX()), ys = bands(b.minY(), b.maxY());
    for (const Band& x : xs)
        for (const Band& y : ys) {
            if (x.to <= x.from || y.to <= y.from) continue;
            Context::Saved saved(ctx);
            ctx.clipToRect(Rect(x.from, y.from, x.to - x.from, y.to - y.from));
            ctx.drawBitmap(t.bitmap, Rect(x.origin, y.origin, T * x.scale, T * y.scale));
        }
}

} // namespace

void QVPanelSurface::layout() {
    clip_->setFrame(bounds());
    outline_->setFrame(bounds());
    if (content_) content_->setFrame(Rect(padding_, padding_, std::max(0.0, bounds().width() - 2 * padding_),
                                          std::max(0.0, bounds().height() - 2 * padding_)));
    View::layout();
}

void QVPanelSurface::draw(Context& ctx, const Rect&) {
    const Path s = shape();
    const Cast casts[2] = {sheet ? Cast{0.28, 20, -4} : Cast{0.16, 16, 6}, sheet ? Cast{0, 3, 1} : Cast{0.06, 3, 1}};
    for (int i = 0; i < 2; ++i) {
        const Cast& c = casts[i];
        if (c.opacity <= 0) continue;
        const ShadowTile* tile = shadowTile(sheet, i, c, ctx.backingScale());
        if (tile && bounds().width() >= 2 * tile->corner + 2 && bounds().height() >= 2 * tile->corner + 2)
            drawTiled(ctx, *tile, bounds());
        else
            castShadow(ctx, s, bounds(), c);
    }
    if (r.material == QVMenuMaterial::solid) {
        ctx.setFillColor(r.t.panel);
        ctx.fill(s);
    } else {
        // No system glass here: the translucent panel over the thin material.
        ctx.setFillColor(ultraThinMaterial());
        ctx.fill(s);
        ctx.setFillColor(r.t.panel.withAlpha(0.78));
        ctx.fill(s);
    }
}

// ---- The row area

class QVRowArea : public View {
public:
    explicit QVRowArea(QVMenuListView& list) : list_(list) { setFlipped(true); }

    double offset = 0;

    bool acceptsFirstResponder() const override { return !list_.showsSearch() && !list_.staticRender(); }
    double maxOffset() const { return std::max(0.0, list_.contentHeight_ - bounds().height()); }
    void clampOffset() { offset = std::clamp(offset, 0.0, maxOffset()); }

    const QVMenuListView::Line* lineAt(Point local) const {
        const double y = local.y + offset;
        for (const auto& l : list_.lines())
            if (y >= l.top && y < l.top + l.height) return &l;
        return nullptr;
    }
    std::optional<size_t> rowAt(const Event& e) const {
        const Point local = convertFromWindow(e.location);
        if (!bounds().contains(local)) return std::nullopt;
        auto l = lineAt(local);
        if (!l || l->kind != QVMenuListView::Line::Row) return std::nullopt;
        return l->option;
    }

    void scrollIntoView(size_t option) {
        for (const auto& l : list_.lines()) {
            if (l.kind != QVMenuListView::Line::Row || l.option != option) continue;
            const double h = bounds().height();
            if (l.top < offset)
                offset = l.top;
            else if (l.top + l.height > offset + h)
                offset = l.top + l.height - h;
            clampOffset();
            setNeedsDisplay();
            return;
        }
    }

    void viewDidMoveToWindow() override { rebuildTracking(); }
    void frameDidChange(const Rect&) override {
        rebuildTracking();
        clampOffset();
    }
    void rebuildTracking() {
        removeAllTrackingAreas();
        namespace tr = platform::ui::tracking;
        addTrackingArea(bounds(), tr::mouseEnteredAndExited | tr::mouseMoved | tr::activeAlways | tr::inVisibleRect);
    }

    void mouseMoved(const Event& e) override {
        auto row = rowAt(e);
        if (row && !list_.config_.options[*row].disabled && list_.highlighted_ != row) {
            list_.highlighted_ = row;
            list_.setNeedsDisplay();
            setNeedsDisplay();
        }
    }
    void mouseEntered(const Event& e) override { mouseMoved(e); }

    bool mouseDown(const Event& e) override {
        pressed_ = rowAt(e);
        return true;
    }
    bool mouseUp(const Event& e) override {
        auto row = rowAt(e);
        const auto pressed = pressed_;
        pressed_.reset();
        if (row && row == pressed && !list_.config_.options[*row].disabled) {
            auto keep = list_.shared_from_this();
            if (list_.config_.onPick) list_.config_.onPick(*row);
        }
        return true;
    }
    bool scrollWheel(const Event& e) override {
        if (list_.staticRender()) return false;
        offset -= e.scrollingDeltaY;
        clampOffset();
        setNeedsDisplay();
        return true;
    }

    void draw(Context& ctx, const Rect&) override;

private:
    QVMenuListView& list_;
    std::optional<size_t> pressed_;
};

void QVRowArea::draw(Context& ctx, const Rect&) {
    const QVResolved r = list_.resolved();
    const auto& t = r.t;
    const bool still = list_.staticRender();
    const double top = still ? 0 : offset;
    const double viewH = bounds().height(), w = bounds().width();
    if (!still) ctx.clipToRect(bounds());
    const auto lit = list_.drawnHighlight();
    const auto& cfg = list_.config_;
    for (const auto& l : list_.lines()) {
        const double y = l.top - top;
        if (!still && (y + l.height < 0 || y > viewH)) continue;
        if (l.kind == QVMenuListView::Line::NoMatch) {
            drawLine(ctx, kNoMatch, attrs(14, FontWeight::Regular, t.muted), {12, y + 10}, w - 24);
            continue;
        }
        const auto& o = cfg.options[l.option];
        if (l.kind == QVMenuListView::Line::Header) {
            drawLine(ctx, QVText::upper(*o.group),
                     attrs(list_.groupFont(), FontWeight::Semibold, t.muted, 0.5), {12, y + 10}, w - 24);
            continue;
        }
        const bool selected = cfg.selection == l.option;
        const bool highlighted = lit == l.option;
        Context::Saved saved(ctx);
        if (o.disabled) ctx.setAlpha(0.45);
        const Rect rowRect(0, y, w, l.height);
        if (selected || highlighted) {
            ctx.setFillColor(selected ? t.accentSoft : t.hover);
            ctx.fill(Path::roundedRect(rowRect, 9));
        }
        const double labelH = lineHeight(list_.rowFont(), selected ? FontWeight::Semibold : FontWeight::Regular);
        const double detailH = o.detail ? 1 + lineHeight(list_.rowFont() - 2) : 0;
        const double textTop = y + (l.height - labelH - detailH) / 2;
        const double textW = w - 24 - (selected ? 16 + 12 : 0);
        drawLine(ctx, o.label,
                 attrs(list_.rowFont(), selected ? FontWeight::Semibold : FontWeight::Regular,
                       selected ? t.accentInk : t.ink),
                 {12, textTop}, textW);
        if (o.detail)
            drawLine(ctx, *o.detail,
                     attrs(list_.rowFont() - 2, FontWeight::Regular, selected ? t.accentInk : t.muted),
                     {12, textTop + labelH + 1}, textW);
        if (selected)
            QVGlyphs::stroke(ctx, QVGlyph::check, Rect(w - 12 - 16, y + (l.height - 16) / 2, 16, 16), 2.4,
                             t.accentInk);
    }
    if (!still) QVScrollIndicator::draw(ctx, bounds(), list_.contentHeight_, offset, t.muted);
}

// ---- The search field

QVSearchField::QVSearchField(QVMenuListView& list) : TextField(Rect{}), list_(list) {
    setFlipped(true);
    setEditable(true);
    setPlaceholder(kSearch);
    setFont(Font::system(list.searchFont()));
    setAccessibilityLabel(kSearch + " " + list.config().label);
    onTextChange = [this](TextField&) { list_.queryChanged(); };
}

bool QVSearchField::looksFocused() const { return list_.staticRender() || isFirstResponder(); }

bool QVSearchField::keyDown(const Event& e) {
    auto keep = list_.shared_from_this();
    switch (e.keyCode) {
    case keycode::returnKey:
    case keycode::enter: list_.activate(list_.highlighted()); return true;
    case keycode::downArrow: list_.move(1); return true;
    case keycode::upArrow: list_.move(-1); return true;
    case keycode::escape: list_.cancel(); return true;
    default: return TextField::keyDown(e);
    }
}

void QVSearchField::draw(Context& ctx, const Rect&) {
    const QVResolved r = list_.resolved();
    const Rect b = bounds();
    const Path shape = Path::roundedRect(b, 8);
    const bool focused = looksFocused();
    if (focused) {
        ctx.setStrokeColor(r.t.accentSoft);
        ctx.setLineWidth(6);
        ctx.stroke(shape);
    }
    ctx.setFillColor(r.t.bg);
    ctx.fill(shape);
    ctx.setStrokeColor(focused ? r.t.accent : r.line());
    ctx.setLineWidth(r.lineWidth());
    ctx.stroke(Path::roundedRect(b.insetBy(r.lineWidth() / 2, r.lineWidth() / 2), 8 - r.lineWidth() / 2));
    std::string shown = text();
    if (list_.staticRender()) shown = list_.config().previewQuery.value_or("");
    const bool placeholder = shown.empty();
    drawLine(ctx, placeholder ? kSearch : shown,
             attrs(list_.searchFont(), FontWeight::Regular, placeholder ? r.t.muted : r.t.ink), {10, 8},
             b.width() - 20);
}

// ---- The list

QVMenuListView::QVMenuListView(Config config) : View(Rect{}), config_(std::move(config)) {
    setAccessibilityLabel(config_.label);
    lowerLabels_.reserve(config_.options.size());
    for (auto& o : config_.options) {
        lowerLabels_.push_back(QVText::lower(o.label));
        lowerDetails_.push_back(o.detail ? QVText::lower(*o.detail) : std::string());
    }
    if (showsSearch()) {
        search_ = std::make_shared<QVSearchField>(*this);
        addSubview(search_);
    }
    rows_ = std::make_shared<QVRowArea>(*this);
    addSubview(rows_);
    recompute();
}

QVMenuListView::~QVMenuListView() = default;

bool QVMenuListView::showsSearch() const { return long(config_.options.size()) > long(config_.searchThreshold); }

bool QVMenuListView::staticRender() const { return qvEnvironment(*this).qvStaticRender; }

QVResolved QVMenuListView::resolved() const { return qvEnvironment(*this).resolved(); }

std::optional<size_t> QVMenuListView::drawnHighlight() const {
    return config_.previewHighlight ? config_.previewHighlight : highlighted_;
}

std::vector<size_t> QVMenuListView::pickable() const {
    std::vector<size_t> out;
    for (size_t i : visible_)
        if (!config_.options[i].disabled) out.push_back(i);
    return out;
}

void QVMenuListView::recompute() {
    q_ = QVMenuRules::normalizedQuery(config_.previewQuery ? *config_.previewQuery : query_);
    visible_.clear();
    for (size_t i = 0; i < config_.options.size(); ++i)
        if (q_.empty() || QVText::contains(lowerLabels_[i], q_) || QVText::contains(lowerDetails_[i], q_))
            visible_.push_back(i);
    linesValid_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (rows_) rows_->setNeedsDisplay();
}

void QVMenuListView::setQuery(std::string query) {
    if (search_) {
        search_->setText(query);
    }
    query_ = std::move(query);
    queryChanged();
}

void QVMenuListView::queryChanged() {
    if (search_) query_ = search_->text();
    recompute();
    auto p = pickable();
    setHighlighted(p.empty() ? std::nullopt : std::optional<size_t>(p.front()));
}

void QVMenuListView::setHighlighted(std::optional<size_t> h) {
    highlighted_ = h;
    setNeedsDisplay();
    rows_->setNeedsDisplay();
    if (!h) return;
    layoutSubtreeIfNeeded();
    // Before the first layout there is no viewport to scroll: reveal then.
    if (rows_->bounds().height() <= 0) {
        pendingReveal_ = h;
        return;
    }
    static_cast<QVRowArea&>(*rows_).scrollIntoView(*h);
}

bool QVMenuListView::searchFocused() const { return search_ && search_->isFirstResponder(); }
bool QVMenuListView::listFocused() const { return rows_->isFirstResponder(); }
double QVMenuListView::scrollOffset() const { return static_cast<QVRowArea&>(*rows_).offset; }

std::optional<Rect> QVMenuListView::scrollKnob() const {
    if (staticRender()) return std::nullopt;
    const auto k = QVScrollIndicator::knob(rows_->bounds(), contentHeight_, scrollOffset());
    if (!k) return std::nullopt;
    return rows_->convertRectToWindow(*k);
}
View* QVMenuListView::rowArea() const { return rows_.get(); }

void QVMenuListView::move(int d) {
    auto values = pickable();
    if (values.empty()) return;
    const long n = long(values.size());
    long i = -1;
    auto it = highlighted_ ? std::find(values.begin(), values.end(), *highlighted_) : values.end();
    if (it != values.end())
        i = long(it - values.begin());
    else
        i = d > 0 ? -1 : n;
    const long target = std::clamp(i + d, 0L, n - 1);
    setHighlighted(values[size_t(target)]);
}

void QVMenuListView::activate(const std::optional<size_t>& value) {
    if (!value) return;
    auto p = pickable();
    if (std::find(p.begin(), p.end(), *value) == p.end()) return;
    auto keep = shared_from_this();
    if (config_.onPick) config_.onPick(*value);
}

void QVMenuListView::cancel() {
    auto keep = shared_from_this();
    if (config_.onCancel) config_.onCancel();
}

bool QVMenuListView::keyDown(const Event& e) {
    auto keep = shared_from_this();
    switch (e.keyCode) {
    case keycode::downArrow: move(1); return true;
    case keycode::upArrow: move(-1); return true;
    case keycode::pageDown: move(8); return true;
    case keycode::pageUp: move(-8); return true;
    case keycode::home:
    case keycode::end: {
        auto p = pickable();
        if (p.empty())
            setHighlighted(std::nullopt);
        else
            setHighlighted(e.keyCode == keycode::home ? p.front() : p.back());
        return true;
    }
    case keycode::returnKey:
    case keycode::enter: activate(highlighted_); return true;
    case keycode::escape: cancel(); return true;
    default: break;
    }
    if (showsSearch() || e.isARepeat) return false;
    const uint64_t others = e.modifierFlags & modifier::deviceIndependentMask & ~(modifier::shift | modifier::capsLock);
    if (others) return false;
    auto chars = QVText::graphemes(e.characters);
    if (chars.empty() || !QVText::isLetterOrNumber(chars.front())) return false;
    const double now = platform::Clock::wall();
    typeAhead_ = QVMenuRules::typeAheadBuffer(typeAhead_, chars.front(), typeAheadAt_, now);
    typeAheadAt_ = now;
    std::vector<Option> candidates;
    for (size_t i : pickable()) candidates.push_back(config_.options[i]);
    if (auto m = QVMenuRules::typeAheadMatch(candidates, typeAhead_, highlighted_)) setHighlighted(*m);
    return true;
}

void QVMenuListView::viewDidMoveToWindow() {
    if (!window() || appeared_) return;
    appeared_ = true;
    std::vector<Option> vis;
    for (size_t i : visible_) vis.push_back(config_.options[i]);
    highlighted_ = QVMenuRules::firstHighlight(vis, config_.selection);
    if (staticRender()) return;
    if (showsSearch())
        window()->makeFirstResponder(search_.get());
    else
        window()->makeFirstResponder(rows_.get());
    if (highlighted_) setHighlighted(highlighted_);
}

double QVMenuListView::searchHeight() const { return lineHeight(searchFont()) + 16; }

const std::vector<QVMenuListView::Line>& QVMenuListView::lines() const {
    if (!linesValid_) rebuildLines();
    return lines_;
}

void QVMenuListView::rebuildLines() const {
    lines_.clear();
    double y = 0;
    if (visible_.empty()) {
        const double h = 10 + lineHeight(14) + 10;
        lines_.push_back({Line::NoMatch, 0, y, h});
        y += h;
    }
    const double vpad = config_.sheet ? 11 : 8, minH = config_.sheet ? 50 : 40;
    const double headerH = 10 + lineHeight(groupFont(), FontWeight::Semibold) + 4;
    const double labelH = lineHeight(rowFont()), detailH = 1 + lineHeight(rowFont() - 2);
    for (size_t k = 0; k < visible_.size(); ++k) {
        const auto& o = config_.options[visible_[k]];
        if (o.group && (k == 0 || config_.options[visible_[k - 1]].group != o.group)) {
            lines_.push_back({Line::Header, visible_[k], y, headerH});
            y += headerH;
        }
        const double h = std::max(minH, labelH + (o.detail ? detailH : 0) + 2 * vpad);
        lines_.push_back({Line::Row, visible_[k], y, h});
        y += h;
    }
    contentHeight_ = y;
    linesValid_ = true;
}

std::vector<QVMenuListView::RowAccessibility> QVMenuListView::accessibilityRows() const {
    std::vector<RowAccessibility> out;
    for (const auto& l : lines()) {
        if (l.kind == Line::NoMatch) continue;
        const auto& o = config_.options[l.option];
        if (l.kind == Line::Header) {
            out.push_back({QVText::upper(*o.group), "", false, true});
            continue;
        }
        const bool sel = config_.selection == l.option;
        out.push_back({o.label, sel ? "selected" : "", sel, false});
    }
    return out;
}

Size QVMenuListView::intrinsicContentSize() const {
    lines();
    if (!fittingWidth_) {
        double w = platform::text::width(kNoMatch, Font::system(14));
        for (size_t i = 0; i < config_.options.size(); ++i) {
            const auto& o = config_.options[i];
            const bool sel = config_.selection == i;
            double row = platform::text::width(o.label, Font::system(rowFont(), sel ? FontWeight::Semibold
                                                                                   : FontWeight::Regular));
            if (o.detail) row = std::max(row, platform::text::width(*o.detail, Font::system(rowFont() - 2)));
            if (sel) row += 16 + 12;
            if (o.group)
                row = std::max(row, platform::text::width(QVText::upper(*o.group),
                                                          Font::system(groupFont(), FontWeight::Semibold), 0.5));
            w = std::max(w, row);
        }
        fittingWidth_ = std::ceil(w + 24);
    }
    const double top = showsSearch() ? 2 + searchHeight() + 6 : 0;
    return {*fittingWidth_, top + contentHeight_};
}

void QVMenuListView::layout() {
    lines();
    const Rect b = bounds();
    double top = 0;
    if (search_) {
        search_->setFrame(Rect(2, 2, std::max(0.0, b.width() - 4), searchHeight()));
        top = 2 + searchHeight() + 6;
    }
    const bool still = staticRender();
    rows_->setFrame(Rect(0, top, b.width(), still ? contentHeight_ : std::max(0.0, b.height() - top)));
    auto& area = static_cast<QVRowArea&>(*rows_);
    area.clampOffset();
    if (pendingReveal_ && area.bounds().height() > 0) {
        area.scrollIntoView(*pendingReveal_);
        pendingReveal_.reset();
    }
    View::layout();
}


std::vector<platform::ui::MenuEntrySource::Row> QVMenuListView::menuRows() const {
    std::vector<Row> rows;
    for (size_t i : visible_) {
        const auto& o = config_.options[i];
        rows.push_back({o.label, !o.disabled, config_.selection == i ? 1 : 0});
    }
    return rows;
}

bool QVMenuListView::pickMenuRow(const std::string& title) {
    for (size_t i : pickable())
        if (config_.options[i].label == title) {
            activate(i);
            return true;
        }
    return false;
}

} // namespace orv
