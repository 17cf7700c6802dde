#include "QVMenuKit/ActionMenu.hpp"

#include <algorithm>
#include <cmath>

#include "QVMenuKit/MenuRules.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::Image;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::ui::Event;
using platform::ui::View;
namespace keycode = platform::ui::keycode;

// ---- Values

QVMenuAction::QVMenuAction(std::string title, std::optional<std::string> id, std::optional<std::string> systemImage,
                           bool destructive, bool disabled, std::optional<std::string> shortcut,
                           std::optional<std::vector<QVMenuSection>> submenu, std::function<void()> action)
    : id(id ? *id : title), title(std::move(title)), systemImage(std::move(systemImage)), destructive(destructive),
      disabled(disabled), shortcut(std::move(shortcut)), submenu(std::move(submenu)), action(std::move(action)) {}

QVMenuSection::QVMenuSection(std::vector<QVMenuAction> actions, std::optional<std::string> title)
    : title(std::move(title)), actions(std::move(actions)) {}

std::string QVMenuSection::id() const {
    if (title) return *title;
    std::string out;
    for (size_t i = 0; i < actions.size(); ++i) {
        if (i) out += "|";
        out += actions[i].id;
    }
    return out;
}

std::vector<QVMenuAction> qvRunnable(const std::vector<QVMenuSection>& sections) {
    std::vector<QVMenuAction> out;
    for (const auto& s : sections)
        for (const auto& a : s.actions)
            if (!a.disabled) out.push_back(a);
    return out;
}

void QVRunAfterClose::run() {
    auto a = std::move(action);
    action = nullptr;
    if (a) a();
}

namespace {

std::string upper(const std::string& s) { return QVText::upper(s); }

platform::TextLayout layoutOf(const std::string& s, const Font& f, const Color& c, std::optional<double> width = {},
                              double kern = 0, bool wrap = false) {
    platform::TextAttributes a;
    a.font = f;
    a.color = c;
    a.kern = kern;
    platform::ParagraphStyle ps;
    if (width && !wrap) {
        ps.lineBreak = platform::LineBreakMode::TruncateTail;
        ps.maximumLines = 1;
    }
    return platform::TextLayout(platform::AttributedString(s, a), width, ps);
}

// Draws a symbol centred in `box`, tinted.
void drawSymbol(Context& ctx, const std::string& name, double size, FontWeight weight, const Color& color,
                const Rect& box) {
    platform::symbols::Configuration config;
    config.pointSize = size;
    config.weight = weight;
    config.paletteColor = color;
    auto img = platform::symbols::symbol(name, config);
    if (!img) return;
    const Size s = img->size();
    img->drawIn(ctx, Rect(box.midX() - s.width / 2, box.midY() - s.height / 2, s.width, s.height));
}

bool hasIconColumn(const QVMenuSection& s) {
    return std::any_of(s.actions.begin(), s.actions.end(), [](const QVMenuAction& a) { return a.systemImage; });
}

} // namespace

// ---- The list

QVActionList::QVActionList(std::vector<QVMenuSection> s, bool sheet, std::function<void(const QVMenuAction&)> onRun,
                           std::function<void()> onCancel, std::optional<std::string> previewHighlight)
    : View(Rect{}), sections(std::move(s)), sheet(sheet), onRun(std::move(onRun)), onCancel(std::move(onCancel)),
      previewHighlight(std::move(previewHighlight)) {
    setAccessibilityLabel("Actions");
}

QVResolved QVActionList::resolved() const { return qvEnvironment(*this).resolved(); }

double QVActionList::titleRoom(const QVMenuSection& section, const QVMenuAction& a, double width) const {
    double room = width - 24;
    if (hasIconColumn(section)) room -= 30;
    if (a.shortcut) room -= 10 + platform::text::width(*a.shortcut, Font::system(rowFont() - 2));
    if (a.submenu) room -= 12 + 10;
    return std::max(1.0, room);
}

std::vector<QVActionList::Line> QVActionList::lines(double width) const {
    std::vector<Line> out;
    const double lw = resolved().lineWidth();
    const double headerH = std::ceil(Font::system(12, FontWeight::Semibold).lineHeight());
    const double minRow = sheet ? 50.0 : 40.0, pad = sheet ? 22 : 16;
    double y = 0;
    for (size_t si = 0; si < sections.size(); ++si) {
        if (si > 0) {
            out.push_back({Line::Separator, si, 0, y, 10 + lw});
            y += 10 + lw;
        }
        if (sections[si].title) {
            out.push_back({Line::Header, si, 0, y, 8 + headerH + 4});
            y += 8 + headerH + 4;
        }
        for (size_t ai = 0; ai < sections[si].actions.size(); ++ai) {
            const auto& a = sections[si].actions[ai];
            // A title longer than the row wraps and the row grows.
            const double textH =
                layoutOf(a.title, Font::system(rowFont()), Color::black(), titleRoom(sections[si], a, width), 0, true)
                    .size()
                    .height;
            const double rowH = std::max(minRow, std::ceil(textH) + pad);
            out.push_back({Line::Row, si, ai, y, rowH});
            y += rowH;
        }
    }
    return out;
}

double QVActionList::heightFor(double width) const {
    auto ls = lines(width);
    return ls.empty() ? 0 : std::ceil(ls.back().top + ls.back().height);
}

Size QVActionList::intrinsicContentSize() const {
    double w = 0, h = 0;
    const Font row = Font::system(rowFont());
    for (const auto& s : sections) {
        if (s.title)
            w = std::max(w, 24 + platform::text::width(upper(*s.title), Font::system(12, FontWeight::Semibold), 0.5));
        const bool icons = hasIconColumn(s);
        for (const auto& a : s.actions) {
            double rw = 24 + platform::text::width(a.title, row);
            if (icons) rw += 30;
            if (a.shortcut) rw += 10 + platform::text::width(*a.shortcut, Font::system(rowFont() - 2));
            if (a.submenu) rw += 10 + 12;
            w = std::max(w, rw);
        }
    }
    auto ls = lines(w);
    if (!ls.empty()) h = ls.back().top + ls.back().height;
    return {std::ceil(w), std::ceil(h)};
}

bool QVActionList::isLit(const QVMenuAction& a) const {
    return (highlighted_ && *highlighted_ == a.id) || (previewHighlight && *previewHighlight == a.title);
}

void QVActionList::draw(Context& ctx, const Rect&) {
    const QVResolved r = resolved();
    const QVMenuTheme& t = r.t;
    const double w = bounds().width();
    const double h = bounds().height();
    // A row the arrows would cut is left out whole: no half row shows
    // beside a strip.
    const double above = showsArrowAbove() ? arrowHeight : 0;
    const double below = showsArrowBelow() ? arrowHeight : 0;
    {
        Context::Saved saved(ctx);
        ctx.clipToRect(Rect(0, above, w, std::max(0.0, h - above - below)));
        ctx.translate(0, -offset_);
        for (const Line& l : lines(w)) {
            if (l.top < offset_ + above - 0.5 || l.top + l.height > offset_ + h - below + 0.5) continue;
            switch (l.kind) {
            case Line::Separator:
                ctx.setFillColor(r.line());
                ctx.fillRect(Rect(6, l.top + 5, std::max(0.0, w - 12), r.lineWidth()));
                break;
            case Line::Header: {
                auto text = layoutOf(upper(*sections[l.section].title), Font::system(12, FontWeight::Semibold), t.muted,
                                     std::max(1.0, w - 24), 0.5);
                text.draw(ctx, {12, l.top + 8});
                break;
            }
            case Line::Row: {
                const QVMenuAction& a = actionAt(l);
                const Rect row(0, l.top, w, l.height);
                if (a.disabled) ctx.beginTransparencyLayer(0.45, row);
                if (isLit(a)) {
                    ctx.setFillColor(t.hover);
                    ctx.fill(Path::roundedRect(row, 9));
                }
                const Color ink = a.destructive ? t.dangerInk : t.ink;
                double x = 12, right = w - 12;
                if (a.systemImage) {
                    drawSymbol(ctx, *a.systemImage, rowFont() - 1, FontWeight::Regular, a.destructive ? t.dangerInk : t.muted,
                               Rect(x, l.top, 20, l.height));
                    x += 20 + 10;
                } else if (hasIconColumn(sections[l.section])) {
                    x += 20 + 10;
                }
                if (a.submenu) {
                    drawSymbol(ctx, "chevron.right", rowFont() - 4, FontWeight::Semibold, t.muted,
                               Rect(right - 12, l.top, 12, l.height));
                    right -= 12 + 10;
                }
                if (a.shortcut) {
                    auto sc = layoutOf(*a.shortcut, Font::system(rowFont() - 2), t.muted);
                    right -= sc.size().width;
                    sc.draw(ctx, {right, l.top + (l.height - sc.size().height) / 2});
                    right -= 10;
                }
                auto title = layoutOf(a.title, Font::system(rowFont()), ink, titleRoom(sections[l.section], a, w), 0, true);
                title.draw(ctx, {x, l.top + (l.height - title.size().height) / 2});
                if (a.disabled) ctx.endTransparencyLayer();
                break;
            }
            }
        }
    }
    // The scroll arrows lie over the rows, on the panel's colour.
    auto arrowSymbol = [&](double top, const char* symbol) {
        const Rect strip(0, top, w, arrowHeight);
        ctx.setFillColor(t.panel);
        ctx.fillRect(strip);
        drawSymbol(ctx, symbol, 10, FontWeight::Semibold, t.muted, strip);
    };
    if (showsArrowAbove()) arrowSymbol(0, "chevron.up");
    if (showsArrowBelow()) arrowSymbol(h - arrowHeight, "chevron.down");
}

QVActionList::~QVActionList() {
    if (arrowTimer_) platform::MainLoop::cancel(arrowTimer_);
}

double QVActionList::maxScrollOffset() const {
    return std::max(0.0, heightFor(bounds().width()) - bounds().height());
}

void QVActionList::scrollTo(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == offset_) return;
    offset_ = clamped;
    setNeedsDisplay();
}

void QVActionList::scrollToReveal(const std::string& id) {
    for (const Line& l : lines(bounds().width())) {
        if (l.kind != Line::Row || actionAt(l).id != id) continue;
        const double h = bounds().height();
        // Room the arrows would cover once the row is in view.
        const double above = l.top > 0.5 ? arrowHeight : 0;
        const double below = l.top + l.height < heightFor(bounds().width()) - 0.5 ? arrowHeight : 0;
        if (l.top - above < offset_) scrollTo(l.top - above);
        else if (l.top + l.height + below > offset_ + h) scrollTo(l.top + l.height + below - h);
        return;
    }
}

int QVActionList::arrowAt(Point p) const {
    if (p.x < 0 || p.x > bounds().width()) return 0;
    if (showsArrowAbove() && p.y >= 0 && p.y < arrowHeight) return -1;
    if (showsArrowBelow() && p.y >= bounds().height() - arrowHeight && p.y < bounds().height()) return 1;
    return 0;
}

bool QVActionList::scrollWheel(const Event& e) {
    if (maxScrollOffset() <= 0) return false;
    scrollTo(offset_ - e.scrollingDeltaY);
    return true;
}

void QVActionList::hoverArrow(int direction) {
    hoverArrow_ = direction;
    if (!direction) {
        if (arrowTimer_) platform::MainLoop::cancel(arrowTimer_);
        arrowTimer_ = 0;
        return;
    }
    if (arrowTimer_) return;
    std::weak_ptr<View> weak = weak_from_this();
    arrowTimer_ = platform::MainLoop::repeating(0.05, [weak] {
        auto list = std::static_pointer_cast<QVActionList>(weak.lock());
        if (!list) return;
        list->scrollTo(list->offset_ + 8 * list->hoverArrow_);
        // At the end the arrow goes, and the pointer no longer rests on one.
        if (!list->hoverArrow_ || (list->hoverArrow_ < 0 ? !list->showsArrowAbove() : !list->showsArrowBelow()))
            list->hoverArrow(0);
    });
}

void QVActionList::mouseExited(const Event&) { hoverArrow(0); }

std::vector<QVActionList::RowAccessibility> QVActionList::accessibilityRows() const {
    std::vector<RowAccessibility> out;
    for (const auto& s : sections)
        for (const auto& a : s.actions) out.push_back({a.title, a.destructive ? "Destructive" : "", !a.disabled});
    return out;
}

void QVActionList::setHighlighted(std::optional<std::string> id) {
    if (highlighted_ == id) return;
    highlighted_ = std::move(id);
    setNeedsDisplay();
}

void QVActionList::move(int step) {
    moveHighlight(step);
    if (highlighted_) scrollToReveal(*highlighted_);
}

void QVActionList::moveHighlight(int step) {
    const auto r = runnable();
    if (r.empty()) return;
    const long count = long(r.size());
    long start = step > 0 ? -1 : count;
    if (highlighted_)
        for (long i = 0; i < count; ++i)
            if (r[size_t(i)].id == *highlighted_) {
                start = i;
                break;
            }
    const long target = std::clamp(start + step, 0L, count - 1);
    setHighlighted(r[size_t(target)].id);
}

void QVActionList::home() {
    const auto r = runnable();
    setHighlighted(r.empty() ? std::nullopt : std::optional<std::string>(r.front().id));
    scrollTo(0);
}

void QVActionList::end() {
    const auto r = runnable();
    setHighlighted(r.empty() ? std::nullopt : std::optional<std::string>(r.back().id));
    scrollTo(maxScrollOffset());
}

void QVActionList::activate() {
    if (!highlighted_) return;
    for (const auto& a : runnable())
        if (a.id == *highlighted_) {
            auto keep = shared_from_this();
            const QVMenuAction chosen = a;
            if (onRun) onRun(chosen);
            return;
        }
}

bool QVActionList::keyDown(const Event& e) {
    switch (e.keyCode) {
    case keycode::downArrow: move(1); return true;
    case keycode::upArrow: move(-1); return true;
    case keycode::home: home(); return true;
    case keycode::end: end(); return true;
    case keycode::returnKey:
    case keycode::enter: activate(); return true;
    case keycode::escape: {
        auto keep = shared_from_this();
        if (onCancel) onCancel();
        return true;
    }
    default: return false;
    }
}

std::optional<QVActionList::Line> QVActionList::rowAt(Point p) const {
    if (p.x < 0 || p.x > bounds().width() || p.y < 0 || p.y >= bounds().height() || arrowAt(p)) return std::nullopt;
    const double y = p.y + offset_;
    const double h = bounds().height();
    const double above = showsArrowAbove() ? arrowHeight : 0, below = showsArrowBelow() ? arrowHeight : 0;
    for (const Line& l : lines(bounds().width()))
        if (l.kind == Line::Row && y >= l.top && y < l.top + l.height) {
            // A row the arrows cut is not drawn, so it takes no click.
            if (l.top < offset_ + above - 0.5 || l.top + l.height > offset_ + h - below + 0.5) return std::nullopt;
            return l;
        }
    return std::nullopt;
}

void QVActionList::mouseMoved(const Event& e) {
    const Point p = convertFromWindow(e.location);
    hoverArrow(arrowAt(p));
    auto l = rowAt(p);
    if (l && !actionAt(*l).disabled) setHighlighted(actionAt(*l).id);
}

bool QVActionList::mouseDown(const Event& e) {
    const Point p = convertFromWindow(e.location);
    pressed_.reset();
    // A click on an arrow moves the rows by about a row.
    if (const int arrow = arrowAt(p)) {
        scrollTo(offset_ + arrow * (sheet ? 50.0 : 40.0));
        return true;
    }
    auto l = rowAt(p);
    if (l && !actionAt(*l).disabled) pressed_ = actionAt(*l).id;
    return true;
}

bool QVActionList::mouseUp(const Event& e) {
    auto l = rowAt(convertFromWindow(e.location));
    const auto pressed = pressed_;
    pressed_.reset();
    if (!l || actionAt(*l).disabled || pressed != actionAt(*l).id) return true;
    auto keep = shared_from_this();
    const QVMenuAction chosen = actionAt(*l);
    if (onRun) onRun(chosen);
    return true;
}

void QVActionList::rebuildTracking() {
    removeAllTrackingAreas();
    namespace tr = platform::ui::tracking;
    addTrackingArea(bounds(), tr::mouseEnteredAndExited | tr::mouseMoved | tr::activeAlways | tr::inVisibleRect);
}

void QVActionList::frameDidChange(const Rect&) {
    rebuildTracking();
    scrollTo(offset_);
    if (highlighted_) scrollToReveal(*highlighted_);
}

void QVActionList::viewDidMoveToWindow() {
    rebuildTracking();
    if (window() && !focusTaken_) {
        focusTaken_ = true;
        window()->makeFirstResponder(this);
    }
}

// ---- Drill-down

namespace {

// The Back row as an element of its own: a button the drill-down draws.
class QVDrillBackRow : public View {
public:
    explicit QVDrillBackRow(QVActionDrill& drill) : View(Rect{}), drill_(drill) {}
    std::string accessibilityRole() const override { return "AXButton"; }
    bool mouseDown(const Event&) override { return true; }
    bool mouseUp(const Event& e) override {
        if (!bounds().contains(convertFromWindow(e.location))) return true;
        auto keep = drill_.shared_from_this();
        drill_.back();
        return true;
    }

private:
    QVActionDrill& drill_;
};

} // namespace

QVActionDrill::QVActionDrill(std::vector<QVMenuSection> r, std::function<void(const QVMenuAction&)> onRun,
                             std::function<void()> onCancel)
    : View(Rect{}), root(std::move(r)), onRun(std::move(onRun)), onCancel(std::move(onCancel)) {
    rebuild();
}

void QVActionDrill::rebuild() {
    if (!backRow_) {
        backRow_ = std::make_shared<QVDrillBackRow>(*this);
        addSubview(backRow_);
    }
    backRow_->setHidden(stack_.empty());
    backRow_->setAccessibilityLabel(stack_.empty() ? "" : "Back from " + stack_.back().title);
    if (list_) list_->removeFromSuperview();
    const auto& sections = stack_.empty() ? root : *stack_.back().submenu;
    std::weak_ptr<View> weak = weak_from_this();
    // A fresh list per level: nothing lit, focus taken again.
    list_ = std::make_shared<QVActionList>(
        sections, true,
        [this](const QVMenuAction& a) { chosen(a); },
        [this] {
            if (onCancel) onCancel();
        });
    list_->setIdentifier(levelID());
    addSubview(list_);
    setNeedsLayout();
    layout();
    setNeedsDisplay();
}

void QVActionDrill::chosen(const QVMenuAction& a) {
    if (a.submenu) {
        stack_.push_back(a);
        auto keep = shared_from_this();
        rebuild();
        return;
    }
    if (onRun) onRun(a);
}

void QVActionDrill::back() {
    if (stack_.empty()) return;
    stack_.pop_back();
    auto keep = shared_from_this();
    rebuild();
}

Size QVActionDrill::intrinsicContentSize() const {
    Size s = list_->intrinsicContentSize();
    if (!stack_.empty()) {
        const double bw = 24 + 8 + 12 + platform::text::width(stack_.back().title, Font::system(15, FontWeight::Semibold));
        s.width = std::max(s.width, std::ceil(bw));
        s.height += backHeight;
    }
    return s;
}

void QVActionDrill::layout() {
    const double top = stack_.empty() ? 0 : backHeight;
    list_->setFrame(Rect(0, top, bounds().width(), std::max(0.0, bounds().height() - top)));
    if (backRow_) backRow_->setFrame(Rect(0, 0, bounds().width(), top));
}

void QVActionDrill::draw(Context& ctx, const Rect&) {
    if (stack_.empty()) return;
    const QVEnvironmentValues env = qvEnvironment(*this);
    const QVMenuTheme& t = env.qvMenuStyle.theme(env.colorScheme);
    drawSymbol(ctx, "chevron.left", 13, FontWeight::Semibold, t.ink, Rect(12, 0, 12, backHeight));
    auto title = layoutOf(stack_.back().title, Font::system(15, FontWeight::Semibold), t.ink,
                          std::max(1.0, bounds().width() - 44));
    title.draw(ctx, {12 + 12 + 8, (backHeight - title.size().height) / 2});
}

bool QVActionDrill::mouseUp(const Event&) { return true; }

// ---- Menu button

QVActionMenu::QVActionMenu(std::string accessibilityLabel, std::vector<QVMenuSection> s,
                           std::shared_ptr<View> label)
    : Control(Rect{}), sections(std::move(s)), label_(std::move(label)) {
    setAccessibilityLabel(std::move(accessibilityLabel));
    reader_ = std::make_shared<QVAnchorReader>(anchor_);
    addSubview(reader_);
    if (label_) {
        label_->setIgnoresHits(true);
        addSubview(label_);
    }
}

QVActionMenu::~QVActionMenu() {
    if (swallowTimer_) platform::MainLoop::cancel(swallowTimer_);
    // A popup left open would take picks for a menu that is gone.
    if (open_) QVPopupPresenter::shared().close(QVPopupClose::parentClosed, popup_);
}

void QVActionMenu::viewDidMoveToWindow() {
    if (!window() && open_) {
        auto keep = weak_from_this().lock();
        QVPopupPresenter::shared().close(QVPopupClose::parentClosed, popup_);
        open_ = false;
    }
}

void QVActionMenu::layout() {
    reader_->setFrame(bounds());
    if (label_) {
        label_->setFrame(bounds());
        label_->layout();
    }
    Control::layout();
}

Size QVActionMenu::intrinsicContentSize() const { return label_ ? label_->fittingSize() : Size{-1, -1}; }

void QVActionMenu::press() {
    if (swallowTap_) {
        swallowTap_ = false;
        return;
    }
    setOpen(!open_);
}

void QVActionMenu::setOpen(bool on) {
    if (open_ == on) return;
    open_ = on;
    auto& presenter = QVPopupPresenter::shared();
    if (!on) {
        presenter.dismiss(popup_);
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<QVActionMenu>(weak.lock()); };
    const QVEnvironmentValues env = qvEnvironment(*this);
    auto snapshot = sections; // the popup shows the sections as they are now
    const uint64_t token = presenter.present(
        *anchor_, env.qvMenuStyle, env.colorScheme, popupMinWidth,
        [self](QVPopupClose reason) {
            if (auto m = self()) m->closed(reason);
        },
        [self, snapshot]() -> std::shared_ptr<View> {
            return std::make_shared<QVActionList>(
                snapshot, false,
                [self](const QVMenuAction& a) {
                    auto m = self();
                    if (!m) return;
                    m->pending_->action = a.action;
                    m->setOpen(false);
                },
                [self] {
                    if (auto m = self()) m->setOpen(false);
                });
        });
    popup_ = token;
}

void QVActionMenu::closed(QVPopupClose reason) {
    open_ = false;
    if (reason == QVPopupClose::ownField) {
        swallowTap_ = true;
        if (swallowTimer_) platform::MainLoop::cancel(swallowTimer_);
        std::weak_ptr<View> weak = weak_from_this();
        swallowTimer_ = platform::MainLoop::postAfter(swallowWindow, [weak] {
            auto m = std::static_pointer_cast<QVActionMenu>(weak.lock());
            if (!m) return;
            m->swallowTap_ = false;
            m->swallowTimer_ = 0;
        });
    }
    if (reason == QVPopupClose::dismissed)
        pending_->run();
    else
        pending_->action = nullptr;
}

bool QVActionMenu::mouseDown(const Event&) {
    pressed_ = true;
    return true;
}

bool QVActionMenu::mouseUp(const Event& e) {
    const bool was = pressed_;
    pressed_ = false;
    if (!was || !bounds().contains(convertFromWindow(e.location))) return true;
    auto keep = shared_from_this();
    press();
    return true;
}


std::vector<platform::ui::MenuEntrySource::Row> QVActionList::menuRows() const {
    std::vector<Row> rows;
    for (size_t s = 0; s < sections.size(); ++s) {
        if (s > 0 && !sections[s].actions.empty()) rows.push_back({"-", true, 0});
        for (const auto& a : sections[s].actions) rows.push_back({a.title, !a.disabled, 0});
    }
    return rows;
}

bool QVActionList::pickMenuRow(const std::string& title) {
    for (const auto& a : runnable())
        if (a.title == title) {
            auto keep = shared_from_this();
            const QVMenuAction chosen = a;
            if (onRun) onRun(chosen);
            return true;
        }
    return false;
}

void QVActionList::dismissMenu() {
    auto keep = shared_from_this();
    if (onCancel) onCancel();
}

} // namespace orv
