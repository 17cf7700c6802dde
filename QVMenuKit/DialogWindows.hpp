#pragma once
// The windows that put a dialog on screen over a dimmed parent, the card in
// its margin, and the blocking modal run.
#include <functional>
#include <memory>

#include "QVMenuKit/DialogContent.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

// The dim colour behind a dialog in still renders.
class QVDialogBackdrop : public platform::ui::View {
public:
    QVDialogBackdrop() : View(platform::Rect{}) {}
    static platform::Color color();
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

// The window laid over a dialog's parent: it takes clicks on the dimmed
// parent and hands the keyboard straight back to the dialog panel.
class QVDimWindow : public platform::ui::Window {
public:
    QVDimWindow(platform::Rect contentRect, unsigned styleMask) : Window(contentRect, styleMask) {}
    std::weak_ptr<platform::ui::Window> keyTarget;
    bool canBecomeKey() const override { return true; }
    void becomeKey() override;
};

// A card in its clear margin, 544 pt wide, with the style and scheme in
// its environment.
std::shared_ptr<platform::ui::View> qvDialogView(const QVDialogContent& content, const QVMenuStyle& style,
                                                 ColorScheme scheme, std::function<void(QVDialogResult)> onResult);

namespace QVDialogWindows {
struct Mounted {
    std::shared_ptr<QVPopupPanel> panel;
    std::shared_ptr<QVDimWindow> dim;
};
// The usable area a dialog is placed in.
platform::Rect usableArea(const std::shared_ptr<platform::ui::Window>& parent);
// The panel's origin for its size against the reference frame and area.
platform::Point placement(platform::Size panel, const platform::Rect& reference, const platform::Rect& area);
Mounted mount(const std::shared_ptr<platform::ui::View>& view, const std::shared_ptr<platform::ui::Window>& parent,
              bool childOfParent, int level);
void unmount(const std::shared_ptr<QVPopupPanel>& panel, const std::shared_ptr<QVDimWindow>& dim,
             const std::shared_ptr<platform::ui::Window>& parent);
} // namespace QVDialogWindows

namespace QVDialog {
// Shows the dialog in an application-modal session and returns its answer.
QVDialogResult runModal(const QVDialogContent& content, const QVMenuStyle& style = QVMenuStyle::quelmar(),
                        const std::shared_ptr<platform::ui::Window>& parent = nullptr);
} // namespace QVDialog

} // namespace orv
