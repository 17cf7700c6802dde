#pragma once
// A panel that can take key focus and runs its cancel action on Escape
// (and Command-period), except while a text field is being edited.
#include <functional>

#include "platform/ui/Event.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

class EscapablePanel : public platform::ui::Panel {
public:
    explicit EscapablePanel(platform::Rect contentRect, unsigned styleMask = platform::ui::style::titled);
    static std::shared_ptr<EscapablePanel> make(platform::Rect contentRect,
                                                unsigned styleMask = platform::ui::style::titled);

    // Runs on Escape; typically closes the panel. May be empty.
    std::function<void()> onCancel;

    bool canBecomeKey() const override { return true; }
    // Escape and Command-period: nothing while a text view is being edited,
    // otherwise `onCancel` when set.
    void cancelOperation();
    // Escape while no text view is being edited runs `onCancel` (when set)
    // and is consumed either way; everything else is left to the platform.
    bool keyDown(const platform::ui::Event& e);
    // "cancelOperation:" along the responder chain (Command-W's dismissal)
    // reaches `cancelOperation` while `onCancel` is set.
    bool validatesAction(const std::string& action) const override;
    bool performAction(const std::string& action) override;

private:
    bool editingText() const;
};

} // namespace orv
