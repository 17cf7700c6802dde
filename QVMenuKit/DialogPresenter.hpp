#pragma once
// A dialog that follows a flag of the view it is attached to.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "QVMenuKit/DialogContent.hpp"
#include "QVMenuKit/DialogHost.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "platform/ui/View.hpp"

namespace orv {

// A Boolean that tells its observers when it changes: the state a dialog
// presenter follows. Main thread.
class QVFlag {
public:
    explicit QVFlag(bool value = false) : value_(value) {}
    bool get() const { return value_; }
    // Observers hear only real changes, in the order they were added.
    void set(bool value);
    uint64_t observe(std::function<void(bool)> onChange);
    void unobserve(uint64_t token);

private:
    bool value_;
    uint64_t next_ = 0;
    std::vector<std::pair<uint64_t, std::function<void(bool)>>> observers_;
};

// A dialog bound to a flag of the view it is attached to: true shows it
// over the view's window, false closes it; an answer first turns the flag
// false, then reaches onResult. It follows the flag by itself, and a flag
// already true when the view first comes into a window shows it at once.
class QVDialogPresenter : public std::enable_shared_from_this<QVDialogPresenter> {
public:
    QVDialogPresenter(std::shared_ptr<QVFlag> isPresented, QVDialogContent content,
                      std::function<void(QVDialogResult)> onResult);
    ~QVDialogPresenter();
    const std::shared_ptr<QVFlag> isPresented;
    QVDialogContent content;
    std::function<void(QVDialogResult)> onResult;
    std::shared_ptr<QVAnchor> anchor = std::make_shared<QVAnchor>();
    std::shared_ptr<QVDialogHost> host = std::make_shared<QVDialogHost>();
    // The wrapped view with the anchor reader behind it; the wrapper keeps
    // the presenter alive.
    std::shared_ptr<platform::ui::View> body(std::shared_ptr<platform::ui::View> content);
    // Shows or closes the dialog as the flag now says.
    void presentedChanged();

private:
    std::weak_ptr<platform::ui::View> wrapper_;
    std::optional<uint64_t> observer_;
};

// Wraps `view` in a presenter of the dialog and returns the wrapper.
std::shared_ptr<platform::ui::View> qvDialog(std::shared_ptr<platform::ui::View> view,
                                             std::shared_ptr<QVFlag> isPresented, QVDialogContent content,
                                             std::function<void(QVDialogResult)> onResult);

} // namespace orv
