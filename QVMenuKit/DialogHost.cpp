// A host showing one dialog at a time as a child panel of a window.
#include "QVMenuKit/DialogHost.hpp"

namespace orv {

using platform::ui::Window;

// A host let go while it shows a dialog takes its windows with it: nothing
// else could ever close them.
QVDialogHost::~QVDialogHost() { close(); }

void QVDialogHost::show(const QVDialogContent& content, const QVMenuStyle& style, ColorScheme scheme,
                        const std::shared_ptr<Window>& over, std::function<void(QVDialogResult)> done) {
    close();
    std::weak_ptr<QVDialogHost> weak = weak_from_this();
    auto view = qvDialogView(content, style, scheme, [weak, done](QVDialogResult r) {
        if (auto h = weak.lock()) h->close();
        if (done) done(r);
    });
    auto mounted = QVDialogWindows::mount(view, over, true, platform::ui::level::normal);
    panel = mounted.panel;
    dim = mounted.dim;
    parent = over;
    onResult = std::move(done);
    if (!over) return;
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers.push_back(nc.addObserver(platform::ui::note::windowWillClose, over.get(),
                                       platform::Delivery::PostingThread, [weak](const platform::Notification&) {
                                           auto h = weak.lock();
                                           if (!h) return;
                                           auto cb = std::move(h->onResult);
                                           h->close();
                                           if (cb) cb(QVDialogResult::canceled());
                                       }));
    observers.push_back(nc.addObserver(platform::ui::note::windowDidResize, over.get(),
                                       platform::Delivery::PostingThread, [weak](const platform::Notification&) {
                                           auto h = weak.lock();
                                           if (!h) return;
                                           auto p = h->parent.lock();
                                           if (p && h->dim) h->dim->setFrame(p->frame(), true);
                                       }));
}

void QVDialogHost::close() {
    onResult = nullptr;
    for (auto t : observers) platform::NotificationCenter::defaultCenter().removeObserver(t);
    observers.clear();
    if (panel) {
        QVDialogWindows::unmount(panel, dim, parent.lock());
        panel.reset();
        dim.reset();
        parent.reset();
    }
}

} // namespace orv
