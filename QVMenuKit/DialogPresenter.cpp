// A dialog bound to a flag of the view it is attached to.
#include "QVMenuKit/DialogPresenter.hpp"

#include <algorithm>

namespace orv {

using platform::Rect;
using platform::ui::View;
using platform::ui::Window;

void QVFlag::set(bool value) {
    if (value == value_) return;
    value_ = value;
    // An observer may add or remove observers: call a copy.
    auto calls = observers_;
    for (auto& [token, call] : calls)
        if (call) call(value);
}

uint64_t QVFlag::observe(std::function<void(bool)> onChange) {
    observers_.emplace_back(++next_, std::move(onChange));
    return next_;
}

void QVFlag::unobserve(uint64_t token) {
    std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

namespace {

// Holds the presenter for as long as the view lives, and lets it look at
// its flag once when the view first comes into a window.
class QVDialogPresenterView : public View {
public:
    QVDialogPresenterView(Rect frame, std::shared_ptr<QVDialogPresenter> presenter)
        : View(frame), presenter_(std::move(presenter)) {}
    void viewDidMoveToWindow() override {
        if (!window() || appeared_) return;
        appeared_ = true;
        presenter_->presentedChanged();
    }

private:
    std::shared_ptr<QVDialogPresenter> presenter_;
    bool appeared_ = false;
};

} // namespace

QVDialogPresenter::QVDialogPresenter(std::shared_ptr<QVFlag> flag, QVDialogContent c,
                                     std::function<void(QVDialogResult)> done)
    : isPresented(flag ? std::move(flag) : std::make_shared<QVFlag>()), content(std::move(c)),
      onResult(std::move(done)) {}

QVDialogPresenter::~QVDialogPresenter() {
    if (observer_) isPresented->unobserve(*observer_);
}

std::shared_ptr<View> QVDialogPresenter::body(std::shared_ptr<View> inner) {
    auto wrap = std::make_shared<QVDialogPresenterView>(inner ? inner->frame() : Rect{}, shared_from_this());
    auto reader = std::make_shared<QVAnchorReader>(anchor);
    reader->setFrame(wrap->bounds());
    reader->setAutoresizingMask(platform::ui::autoresize::fill);
    wrap->addSubview(reader);
    if (inner) {
        inner->setFrameOrigin({0, 0});
        inner->setAutoresizingMask(platform::ui::autoresize::fill);
        wrap->addSubview(inner);
    }
    wrapper_ = wrap;
    if (!observer_) {
        std::weak_ptr<QVDialogPresenter> weak = weak_from_this();
        observer_ = isPresented->observe([weak](bool) {
            if (auto p = weak.lock()) p->presentedChanged();
        });
    }
    return wrap;
}

void QVDialogPresenter::presentedChanged() {
    if (!isPresented->get()) {
        host->close();
        return;
    }
    if (host->panel) return; // already showing
    std::shared_ptr<View> v = anchor->view.lock();
    if (!v) v = wrapper_.lock();
    std::shared_ptr<Window> over = v ? v->windowPtr() : nullptr;
    QVEnvironmentValues env;
    if (v) env = qvEnvironment(*v);
    std::weak_ptr<QVDialogPresenter> weak = weak_from_this();
    host->show(content, env.qvMenuStyle, env.colorScheme, over, [weak](QVDialogResult r) {
        auto p = weak.lock();
        if (!p) return;
        // The flag turning false closes the host again, which does nothing now.
        p->isPresented->set(false);
        if (p->onResult) p->onResult(r);
    });
}

std::shared_ptr<View> qvDialog(std::shared_ptr<View> view, std::shared_ptr<QVFlag> isPresented,
                               QVDialogContent content, std::function<void(QVDialogResult)> onResult) {
    auto presenter = std::make_shared<QVDialogPresenter>(std::move(isPresented), std::move(content),
                                                         std::move(onResult));
    return presenter->body(std::move(view));
}

} // namespace orv
