// A dialog bound to a flag of the view it is attached to.
#include "QVMenuKit/Dialog.hpp"

namespace orv {

using platform::Rect;
using platform::ui::View;
using platform::ui::Window;

QVDialogPresenter::QVDialogPresenter(QVBinding<bool> flag, QVDialogContent c, std::function<void(QVDialogResult)> done)
    : isPresented(std::move(flag)), content(std::move(c)), onResult(std::move(done)) {}

std::shared_ptr<View> QVDialogPresenter::body(std::shared_ptr<View> inner) {
    auto wrap = std::make_shared<View>(inner ? inner->frame() : Rect{});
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
    return wrap;
}

void QVDialogPresenter::presentedChanged() {
    const bool on = isPresented.get && isPresented.get();
    if (!on) {
        host->close();
        return;
    }
    auto v = anchor->view.lock();
    std::shared_ptr<Window> over = v ? v->windowPtr() : nullptr;
    QVEnvironmentValues env;
    if (v) env = qvEnvironment(*v);
    std::weak_ptr<QVDialogPresenter> weak = weak_from_this();
    host->show(content, env.qvMenuStyle, env.colorScheme, over, [weak](QVDialogResult r) {
        auto p = weak.lock();
        if (!p) return;
        if (p->isPresented.set) p->isPresented.set(false);
        if (p->onResult) p->onResult(r);
        // The flag turning false closes the host again, which does nothing now.
        p->presentedChanged();
    });
}

} // namespace orv
