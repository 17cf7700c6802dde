#include "Orvelline/foundation/EscapablePanel.hpp"

#include "platform/ui/TextField.hpp"

namespace orv {

EscapablePanel::EscapablePanel(platform::Rect contentRect, unsigned styleMask) : Panel(contentRect, styleMask) {
    canBecomeKeyOverride = true;
    // The window sends Escape and Command-period here once no view took them.
    Window::onCancel = [this](platform::ui::Window&) { cancelOperation(); };
}

std::shared_ptr<EscapablePanel> EscapablePanel::make(platform::Rect contentRect, unsigned styleMask) {
    return std::make_shared<EscapablePanel>(contentRect, styleMask);
}

bool EscapablePanel::editingText() const {
    // An editable field that is first responder is the field editor at work.
    auto* field = dynamic_cast<platform::ui::TextField*>(firstResponder());
    return field && field->isEditable();
}

void EscapablePanel::cancelOperation() {
    if (editingText()) return;
    if (onCancel) onCancel();
}

bool EscapablePanel::validatesAction(const std::string& action) const {
    if (action == "cancelOperation:") return onCancel != nullptr && !editingText();
    return Panel::validatesAction(action);
}

bool EscapablePanel::performAction(const std::string& action) {
    if (action != "cancelOperation:") return Panel::performAction(action);
    if (!validatesAction(action)) return false;
    cancelOperation();
    return true;
}

bool EscapablePanel::keyDown(const platform::ui::Event& e) {
    if (e.keyCode != platform::ui::keycode::escape || editingText()) return false;
    if (onCancel) onCancel();
    return true;
}

} // namespace orv
