#include "Orvelline/feedback/FeedbackComposerWindow.hpp"

#include "Orvelline/feedback/FeedbackBannerPanel.hpp"
#include "Orvelline/feedback/FeedbackExternalHost.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "Orvelline/feedback/FeedbackView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::ui::Application;
using platform::ui::Window;

namespace {
// The controller of the composer open now; the only owner of it and its window.
std::shared_ptr<FeedbackComposerWindow>& current() {
    static auto* c = new std::shared_ptr<FeedbackComposerWindow>();
    return *c;
}
} // namespace

void FeedbackComposerWindow::present(FeedbackIntent intent, std::optional<std::string> screenshot) {
    auto& app = Application::shared();
    if (auto& open = current(); open && open->window_) {
        open->window_->makeKeyAndOrderFront();
        app.activate(true);
        return;
    }
    auto controller = std::make_shared<FeedbackComposerWindow>();
    current() = controller;
    auto window = Window::make({0, 0, contentWidth, contentHeight},
                               platform::ui::style::titled | platform::ui::style::closable);
    window->setTitle(windowTitle);
    window->setReleasedWhenClosed(false);
    window->setIdentifier("orvelline.feedback.composer");
    std::weak_ptr<FeedbackComposerWindow> weakController = controller;
    window->willClose = [weakController](Window&) {
        if (auto c = weakController.lock()) c->windowWillClose();
    };
    std::weak_ptr<Window> weakWindow = window;
    auto view = FeedbackView::make(intent, std::move(screenshot), [weakWindow] {
        if (auto w = weakWindow.lock(); w && !w->isClosed()) w->close();
    });
    window->setContentView(view);
    window->center();
    controller->window_ = window;
    controller->view_ = view;
    window->makeKeyAndOrderFront();
    app.activate(true);
}

bool FeedbackComposerWindow::isOpen() { return current() && current()->window_; }

bool FeedbackComposerWindow::owns(const Window& window) {
    return isOpen() && current()->window_.get() == &window;
}

std::shared_ptr<Window> FeedbackComposerWindow::openWindow() { return isOpen() ? current()->window_ : nullptr; }

std::shared_ptr<FeedbackView> FeedbackComposerWindow::openView() { return isOpen() ? current()->view_ : nullptr; }

void FeedbackComposerWindow::windowWillClose() {
    // The window and view go with the controller once the close is over.
    if (current().get() == this) {
        auto keep = current();
        current().reset();
        platform::MainLoop::post([keep] {});
    }
    if (FeedbackExternalHost::ownerPID()) FeedbackExternalHost::returnToOwner();
}

std::shared_ptr<Window> FeedbackBannerPanel::anchorWindow() {
    auto& app = Application::shared();
    std::vector<std::shared_ptr<Window>> candidates;
    if (auto key = app.keyWindow()) candidates.push_back(key);
    if (auto main = app.mainWindow()) candidates.push_back(main);
    for (auto& w : app.orderedWindows()) candidates.push_back(w);
    for (auto& w : candidates) {
        if (!w->isVisible()) continue;
        if (dynamic_cast<const FeedbackBannerNSPanel*>(w.get())) continue;
        if (FeedbackComposerWindow::owns(*w)) continue;
        const auto& f = w->frame();
        if (f.width() < kMinAnchorWidth || f.height() < kMinAnchorHeight) continue;
        if (w->level() >= kMaxAnchorLevel) continue;
        return w;
    }
    return nullptr;
}

namespace FeedbackMenu {

std::shared_ptr<platform::ui::MenuItem> item(const std::string& title) {
    auto row = platform::ui::MenuItem::make(title, [](platform::ui::MenuItem&) { open(); }, "");
    row->actionName = actionName;
    return row;
}

void open() {
    // The picture is taken before anything else shows.
    auto front = FeedbackBannerPanel::anchorWindow();
    std::optional<std::string> captured = Feedback::captureWindowSnapshot(front.get());
    auto provider = Feedback::snapshotProvider();
    if (!provider) {
        FeedbackComposerWindow::present(FeedbackIntent::idea, std::move(captured));
        return;
    }
    provider([captured](std::optional<std::string> bytes) {
        platform::MainLoop::post([captured, bytes = std::move(bytes)] {
            FeedbackComposerWindow::present(FeedbackIntent::idea, bytes ? bytes : captured);
        });
    });
}

} // namespace FeedbackMenu
} // namespace orv
