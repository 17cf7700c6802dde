#include "platform/ui/Popover.hpp"

#include <algorithm>
#include <vector>

#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {

namespace {
// The window a popover shows in, named as the platform names it.
class PopoverWindow : public Window {
public:
    using Window::Window;
    std::string className() const override { return "_NSPopoverWindow"; }
};
} // namespace

namespace {

// Never destroyed: a popover held by another static may end after them.
std::vector<Popover*>& live() {
    static auto* v = new std::vector<Popover*>;
    return *v;
}

std::vector<Popover*>& shownList() {
    static auto* v = new std::vector<Popover*>;
    return *v;
}

bool within(const Window* w, const Window* container) {
    if (!w || !container) return false;
    for (auto p = w; p; p = p->parentWindow().get())
        if (p == container) return true;
    return false;
}

} // namespace

std::shared_ptr<Popover> Popover::make() {
    std::shared_ptr<Popover> p(new Popover());
    live().push_back(p.get());
    return p;
}

Popover::~Popover() {
    std::erase(live(), this);
    std::erase(shownList(), this);
    if (window_) {
        window_->setContentView(nullptr);
        window_->orderOut();
    }
}

std::shared_ptr<Popover> Popover::fromNotification(const Notification& n) {
    auto p = std::get_if<const void*>(&n.object);
    if (!p) return nullptr;
    for (Popover* x : live())
        if (static_cast<const void*>(x) == *p) return x->weak_from_this().lock();
    return nullptr;
}

void Popover::post(const std::string& name) {
    NotificationCenter::defaultCenter().post(name, NotificationObject(static_cast<const void*>(this)));
}

void Popover::setContentView(std::shared_ptr<View> v) {
    content_ = std::move(v);
    if (content_ && size_.isEmpty()) size_ = content_->frame().size;
    if (shown_ && window_) window_->setContentView(content_);
}

void Popover::setContentSize(Size s) {
    size_ = s;
    if (shown_ && window_) window_->setFrame(placement());
}

Rect Popover::placement() const {
    auto anchor = anchorView_.lock();
    // An anchor gone (or out of its window) has no place on screen: a shown
    // popover stays where it is rather than jump to the screen's corner.
    if ((!anchor || !anchor->window()) && window_) return window_->frame();
    const Rect r = anchor ? anchor->convertRectToScreen(positioning_) : positioning_;
    const double w = size_.width, h = size_.height;
    RectEdge edge = edge_;
    if (anchor && anchor->isFlipped()) {
        if (edge == RectEdge::MinY) edge = RectEdge::MaxY;
        else if (edge == RectEdge::MaxY) edge = RectEdge::MinY;
    }
    Rect f;
    switch (edge) {
    case RectEdge::MinY: f = {r.midX() - w / 2, r.minY() - h, w, h}; break;
    case RectEdge::MaxY: f = {r.midX() - w / 2, r.maxY(), w, h}; break;
    case RectEdge::MinX: f = {r.minX() - w, r.midY() - h / 2, w, h}; break;
    case RectEdge::MaxX: f = {r.maxX(), r.midY() - h / 2, w, h}; break;
    }
    if (auto s = Screen::containing(r.isEmpty() ? Rect(r.origin, {1, 1}) : r)) {
        const Rect sf = s->frame();
        f.origin.x = std::max(sf.minX(), std::min(f.minX(), sf.maxX() - w));
        if (edge == RectEdge::MinY && f.minY() < sf.minY()) f.origin.y = r.maxY();
        if (edge == RectEdge::MaxY && f.maxY() > sf.maxY()) f.origin.y = r.minY() - h;
    }
    return f;
}

void Popover::show(const Rect& rect, const std::shared_ptr<View>& view, RectEdge edge) {
    assertMain("Popover::show");
    if (!view || !view->window() || !content_) return;
    auto keep = shared_from_this();
    positioning_ = rect;
    anchorView_ = view;
    edge_ = edge;
    if (size_.isEmpty()) size_ = content_->frame().size;
    if (shown_) {
        window_->setFrame(placement());
        return;
    }
    if (willShow) willShow(*this);
    post(note::popoverWillShow);
    window_ = std::make_shared<PopoverWindow>(placement(), style::borderless);
    window_->setReleasedWhenClosed(false);
    window_->setLevel(std::max(level::normal, view->window()->level()));
    window_->setHasShadow(true);
    window_->setOpaque(false);
    window_->setBackgroundColor(Color::windowBackground());
    if (appearance) window_->setAppearance(appearance);
    window_->setContentView(content_);
    window_->orderFront();
    shown_ = true;
    shownList().push_back(this);
    const uint64_t gen = ++generation_;
    std::weak_ptr<Popover> weak = keep;
    MainLoop::post([weak, gen] {
        auto p = weak.lock();
        if (!p || !p->shown_ || p->generation_ != gen) return;
        if (p->didShow) p->didShow(*p);
        p->post(note::popoverDidShow);
    });
}

void Popover::performClose() {
    if (!shown_) return;
    if (shouldClose && !shouldClose(*this)) return;
    close();
}

void Popover::close() {
    if (!shown_) return;
    auto keep = shared_from_this();
    if (willClose) willClose(*this);
    post(note::popoverWillClose);
    shown_ = false;
    ++generation_;
    std::erase(shownList(), this);
    if (window_) {
        window_->orderOut();
        window_->setContentView(nullptr);
        window_.reset();
    }
    if (didClose) didClose(*this);
    post(note::popoverDidClose);
}

void Popover::pressOutside(const Window* window) {
    auto list = shownList();
    for (Popover* p : list) {
        if (std::find(shownList().begin(), shownList().end(), p) == shownList().end()) continue;
        if (within(window, p->window_.get())) continue;
        const bool closes = p->behavior == PopoverBehavior::Transient ||
                            (p->behavior == PopoverBehavior::Semitransient && window != nullptr);
        if (!closes) continue;
        if (auto keep = p->weak_from_this().lock()) keep->performClose();
    }
}

void Popover::appResignedActive() {
    auto list = shownList();
    for (Popover* p : list) {
        if (std::find(shownList().begin(), shownList().end(), p) == shownList().end()) continue;
        if (p->behavior != PopoverBehavior::Transient) continue;
        if (auto keep = p->weak_from_this().lock()) keep->performClose();
    }
}

} // namespace platform::ui
