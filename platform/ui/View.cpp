#include "platform/ui/View.hpp"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <set>
#include <typeinfo>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

uint64_t gNextTrackingId = 1;

// Shares `delta` among the flexible parts in proportion to their sizes
// (equally when they are all zero).
void distribute(double delta, double* parts[3], const bool flexible[3]) {
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flexible[i]) {
            total += std::max(0.0, *parts[i]);
            ++count;
        }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        double share = total > 0 ? delta * std::max(0.0, *parts[i]) / total : delta / count;
        *parts[i] += share;
    }
}

} // namespace

View::View(Rect frame) : frame_(frame) {}

std::string View::className() const {
    if (typeid(*this) == typeid(View)) return "NSView";
    const char* raw = typeid(*this).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : raw;
    std::free(readable);
    return name;
}

namespace {
std::set<std::type_index>& firstMouseForTouchClasses() {
    static std::set<std::type_index> classes;
    return classes;
}
} // namespace

bool View::takesFirstMouse(const Event& e) const {
    if (e.isFingerOrPen() && acceptsFirstMouseForTouch(typeid(*this))) return true;
    return acceptsFirstMouse(e);
}

void View::setAcceptsFirstMouseForTouch(std::type_index cls, bool on) {
    if (on) firstMouseForTouchClasses().insert(cls);
    else firstMouseForTouchClasses().erase(cls);
}

bool View::acceptsFirstMouseForTouch(std::type_index cls) { return firstMouseForTouchClasses().count(cls) > 0; }

View::~View() {
    // Subviews the app still holds must not point at this view or its window.
    for (auto& s : subviews_) {
        s->superview_ = nullptr;
        s->attachWindow(nullptr);
    }
}

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    Rect old = frame_;
    frame_ = frame;
    if (old.size != frame.size) {
        resizeSubviews(old.size);
        needsLayout_ = true;
        updateTrackingAreas();
    }
    needsDisplay_ = true;
    frameDidChange(old);
}

void View::setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
void View::setFrameSize(Size size) { setFrame({frame_.origin, size}); }

void View::resizeSubviews(Size oldSize) {
    const double dw = frame_.size.width - oldSize.width;
    const double dh = frame_.size.height - oldSize.height;
    for (auto& s : subviews_) {
        const unsigned m = s->autoresizing_;
        if (m == autoresize::none) continue;
        Rect f = s->frame_;
        double left = f.minX(), width = f.width(), right = oldSize.width - f.maxX();
        double* h[3] = {&left, &width, &right};
        const bool hf[3] = {(m & autoresize::minXMargin) != 0, (m & autoresize::widthSizable) != 0,
                            (m & autoresize::maxXMargin) != 0};
        distribute(dw, h, hf);
        double bottom = f.minY(), height = f.height(), top = oldSize.height - f.maxY();
        double* v[3] = {&bottom, &height, &top};
        const bool vf[3] = {(m & autoresize::minYMargin) != 0, (m & autoresize::heightSizable) != 0,
                            (m & autoresize::maxYMargin) != 0};
        distribute(dh, v, vf);
        s->setFrame({left, bottom, std::max(0.0, width), std::max(0.0, height)});
    }
}

// ---- Tree

void View::addSubview(std::shared_ptr<View> view) { addSubview(std::move(view), true, nullptr); }

void View::addSubview(std::shared_ptr<View> view, bool above, const View* relativeTo) {
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    if (view->superview_) view->removeFromSuperview();
    auto pos = subviews_.end();
    if (relativeTo) {
        auto it = std::find_if(subviews_.begin(), subviews_.end(),
                               [&](const auto& s) { return s.get() == relativeTo; });
        if (it != subviews_.end()) pos = above ? it + 1 : it;
    } else if (!above) {
        pos = subviews_.begin();
    }
    View* raw = view.get();
    subviews_.insert(pos, std::move(view));
    raw->superview_ = this;
    raw->attachWindow(window_);
    raw->needsLayout_ = true;
    needsLayout_ = true;
    needsDisplay_ = true;
    raw->viewDidMoveToSuperview();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    if (window_) window_->viewWillLeave(*this);
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [&](const auto& s) { return s.get() == this; });
    if (it == parent->subviews_.end()) return;
    std::shared_ptr<View> keep = *it; // stays alive until we are done
    parent->subviews_.erase(it);
    superview_ = nullptr;
    attachWindow(nullptr);
    parent->needsDisplay_ = true;
    viewDidMoveToSuperview();
}

void View::removeAllSubviews() {
    while (!subviews_.empty()) subviews_.back()->removeFromSuperview();
}

void View::setSubviews(std::vector<std::shared_ptr<View>> views) {
    removeAllSubviews();
    for (auto& v : views) addSubview(std::move(v));
}

bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == &other) return true;
    return false;
}

std::shared_ptr<Window> View::windowPtr() const {
    return window_ ? window_->weak_from_this().lock() : nullptr;
}

void View::attachWindow(Window* w) {
    bool changed = window_ != w;
    window_ = w;
    for (auto& s : subviews_) s->attachWindow(w);
    if (changed) viewDidMoveToWindow();
    if (changed && w) Application::shared().windowServer().windowNeedsDisplay(*w);
}

// ---- State

void View::setHidden(bool on) {
    if (hidden_ == on) return;
    if (on && window_) window_->viewWillLeave(*this);
    hidden_ = on;
    needsDisplay_ = true;
    attributesChanged();
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

void View::setAlphaValue(double a) {
    a = std::clamp(a, 0.0, 1.0);
    if (a == alpha_) return;
    alpha_ = a;
    needsDisplay_ = true;
    attributesChanged();
}

void View::setToolTip(std::string t) {
    if (t == toolTip_) return;
    toolTip_ = std::move(t);
    attributesChanged();
}

void View::setAccessibilityLabel(std::string l) {
    if (l == axLabel_) return;
    axLabel_ = std::move(l);
    attributesChanged();
}

bool View::visit(const std::function<bool(View&)>& fn) {
    if (!fn(*this)) return false;
    auto subs = subviews_; // a visitor may change the tree
    for (auto& s : subs)
        if (!s->visit(fn)) return false;
    return true;
}

View* View::findView(const std::string& identifier) {
    View* found = nullptr;
    visit([&](View& v) {
        if (v.identifier_ == identifier) {
            found = &v;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<View*> View::findAll(const std::string& identifier) {
    std::vector<View*> out;
    visit([&](View& v) {
        if (v.identifier_ == identifier) out.push_back(&v);
        return true;
    });
    return out;
}

View* View::findByLabel(const std::string& label) {
    View* found = nullptr;
    visit([&](View& v) {
        const std::string shown = v.axLabel_.empty() ? v.accessibilityValue() : v.axLabel_;
        if (shown == label) {
            found = &v;
            return false;
        }
        return true;
    });
    return found;
}

// ---- Appearance

void View::setAppearance(std::optional<Appearance> a) {
    appearance_ = std::move(a);
    needsDisplay_ = true;
}

Appearance View::effectiveAppearance() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->appearance_) return *v->appearance_;
    if (window_) return window_->effectiveAppearance();
    return Application::shared().effectiveAppearance();
}

// ---- Layout

void View::layout() {
    if (layoutHandler) layoutHandler(*this);
}

void View::setNeedsLayout(bool on) { needsLayout_ = on; }

void View::layoutSubtreeIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layout();
    }
    auto subs = subviews_;
    for (auto& s : subs) s->layoutSubtreeIfNeeded();
}

Size View::fittingSize() const {
    Size in = intrinsicContentSize();
    return {in.width >= 0 ? in.width : frame_.size.width, in.height >= 0 ? in.height : frame_.size.height};
}

void View::sizeToFit() { setFrameSize(fittingSize()); }

// ---- Drawing

void View::draw(Context& ctx, const Rect&) {
    if (drawHandler) drawHandler(*this, ctx);
}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    if (window_) Application::shared().windowServer().windowNeedsDisplay(*window_);
}

void View::drawLayerBackground(Context& ctx) {
    if (!layer_.backgroundColor) return;
    ctx.setFillColor(*layer_.backgroundColor);
    if (layer_.cornerRadius > 0)
        ctx.fill(Path::roundedRect(bounds(), layer_.cornerRadius));
    else
        ctx.fillRect(bounds());
}

void View::drawLayerBorder(Context& ctx) {
    if (layer_.borderWidth <= 0 || !layer_.borderColor) return;
    const double w = layer_.borderWidth;
    ctx.setStrokeColor(*layer_.borderColor);
    ctx.setLineWidth(w);
    Rect r = bounds().insetBy(w / 2, w / 2);
    ctx.stroke(Path::roundedRect(r, std::max(0.0, layer_.cornerRadius - w / 2)));
}

void View::drawHierarchy(Context& ctx) {
    if (hidden_) return;
    Context::Saved saved(ctx);
    if (appearance_) ctx.setAppearance(*appearance_);
    const bool layered = alpha_ < 1;
    if (layered) ctx.beginTransparencyLayer(alpha_);
    drawLayerBackground(ctx);
    if (layer_.masksToBounds) {
        if (layer_.cornerRadius > 0)
            ctx.clip(Path::roundedRect(bounds(), layer_.cornerRadius));
        else
            ctx.clipToRect(bounds());
    }
    ++drawCount_;
    {
        Context::Saved own(ctx);
        draw(ctx, bounds());
    }
    needsDisplay_ = false;
    auto subs = subviews_;
    for (auto& s : subs) {
        if (s->hidden_) continue;
        Context::Saved inner(ctx);
        ctx.translate(s->frame_.minX(), s->frame_.minY());
        if (s->isFlipped() != isFlipped()) ctx.flipVertically(s->frame_.height());
        s->drawHierarchy(ctx);
    }
    drawLayerBorder(ctx);
    if (layered) ctx.endTransparencyLayer();
}

std::optional<Bitmap> View::renderBitmap(double scale, const std::optional<Appearance>& appearance) {
    layoutSubtreeIfNeeded();
    auto bmp = Bitmap::make(frame_.size, scale);
    if (!bmp) return std::nullopt;
    const Appearance look = appearance ? *appearance : effectiveAppearance();
    Appearance::Scope scope(look);
    Context ctx(*bmp);
    ctx.setAppearance(look);
    if (!isFlipped()) ctx.flipVertically(frame_.height());
    drawHierarchy(ctx);
    return bmp;
}

fs::WriteResult View::writePNG(const std::string& path, double scale) {
    auto bmp = renderBitmap(scale);
    if (!bmp) return {false, "the view could not be drawn (empty size or no memory)"};
    return bmp->writePNG(path);
}

// ---- Coordinates

Point View::toSuperview(Point p) const {
    const bool parentFlipped = superview_ ? superview_->isFlipped() : false;
    const double y = parentFlipped != isFlipped() ? frame_.size.height - p.y : p.y;
    return {frame_.minX() + p.x, frame_.minY() + y};
}

Point View::fromSuperview(Point p) const {
    const bool parentFlipped = superview_ ? superview_->isFlipped() : false;
    double y = p.y - frame_.minY();
    if (parentFlipped != isFlipped()) y = frame_.size.height - y;
    return {p.x - frame_.minX(), y};
}

Point View::convertToWindow(Point p) const {
    for (const View* v = this; v; v = v->superview_) p = v->toSuperview(p);
    return p;
}

Point View::convertFromWindow(Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

Rect View::convertRectToWindow(const Rect& r) const {
    Point a = convertToWindow(r.origin);
    Point b = convertToWindow({r.maxX(), r.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectFromWindow(const Rect& r) const {
    Point a = convertFromWindow(r.origin);
    Point b = convertFromWindow({r.maxX(), r.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectToScreen(const Rect& r) const {
    Rect inWindow = convertRectToWindow(r);
    return window_ ? window_->convertRectToScreen(inWindow) : inWindow;
}

Point View::convert(Point p, const View* from) const {
    Point inWindow = from ? from->convertToWindow(p) : p;
    return convertFromWindow(inWindow);
}

Point View::convertTo(Point p, const View* to) const {
    Point inWindow = convertToWindow(p);
    return to ? to->convertFromWindow(inWindow) : inWindow;
}

// ---- Hit testing and events

View* View::hitTest(Point p) {
    if (hidden_ || !frame_.contains(p)) return nullptr;
    Point local = fromSuperview(p);
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return ignoresHits_ ? nullptr : this;
}

bool View::isFirstResponder() const { return window_ && window_->firstResponder() == this; }

bool View::mouseDown(const Event& e) { return onMouseDown && onMouseDown(*this, e); }
bool View::mouseUp(const Event& e) { return onMouseUp && onMouseUp(*this, e); }
bool View::mouseDragged(const Event& e) { return onMouseDragged && onMouseDragged(*this, e); }
bool View::rightMouseDown(const Event& e) { return onRightMouseDown && onRightMouseDown(*this, e); }
bool View::rightMouseUp(const Event&) { return false; }
bool View::otherMouseDown(const Event&) { return false; }
bool View::scrollWheel(const Event& e) { return onScroll && onScroll(*this, e); }
bool View::keyDown(const Event& e) { return onKeyDown && onKeyDown(*this, e); }
bool View::keyUp(const Event&) { return false; }
bool View::validatesAction(const std::string& action) const {
    return actionHandler && actionHandler(const_cast<View&>(*this), action, false);
}

bool View::performAction(const std::string& action) {
    if (!validatesAction(action)) return false;
    auto handler = actionHandler; // the handler may replace itself
    return handler(*this, action, true);
}

bool View::performKeyEquivalent(const Event&) { return false; }
void View::mouseEntered(const Event& e) {
    if (onMouseEntered) onMouseEntered(*this, e);
}
void View::mouseExited(const Event& e) {
    if (onMouseExited) onMouseExited(*this, e);
}
void View::mouseMoved(const Event& e) {
    if (onMouseMoved) onMouseMoved(*this, e);
}

uint64_t View::addTrackingArea(Rect rect, unsigned options) {
    uint64_t id = gNextTrackingId++;
    tracking_.push_back({id, rect, options});
    return id;
}

void View::removeTrackingArea(uint64_t id) {
    std::erase_if(tracking_, [&](const TrackingArea& a) { return a.id == id; });
}

void View::removeAllTrackingAreas() { tracking_.clear(); }

} // namespace platform::ui
