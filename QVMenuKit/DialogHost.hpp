#pragma once
// A dialog shown as a child panel over a window, without blocking.
#include <functional>
#include <memory>
#include <vector>

#include "QVMenuKit/DialogContent.hpp"
#include "QVMenuKit/DialogWindows.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

// Shows one dialog at a time as a child panel of a window, without blocking.
class QVDialogHost : public std::enable_shared_from_this<QVDialogHost> {
public:
    QVDialogHost() = default;
    ~QVDialogHost();
    std::shared_ptr<QVPopupPanel> panel;
    std::shared_ptr<QVDimWindow> dim;
    std::weak_ptr<platform::ui::Window> parent;
    std::vector<platform::ObserverToken> observers;
    std::function<void(QVDialogResult)> onResult;

    void show(const QVDialogContent& content, const QVMenuStyle& style, ColorScheme scheme,
              const std::shared_ptr<platform::ui::Window>& over, std::function<void(QVDialogResult)> onResult);
    void close();
};

} // namespace orv
