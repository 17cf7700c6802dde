#pragma once
// The base of the controls: enabled state, an action closure sent on the
// mouse events the control is told to send on, a font and an alignment.
#include <functional>
#include <string>

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

// On, off or mixed: buttons, switches and menu items.
enum class ControlState { Off = 0, On = 1, Mixed = -1 };

class Control : public View {
public:
    std::string className() const override { return "NSControl"; }
    explicit Control(Rect frame = {});

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);

    // What the control does; runs only while enabled.
    std::function<void(Control&)> action;
    // The mouse events that send the action (left mouse up by default;
    // panels open on left mouse down).
    EventMask sendActionOn = mask::leftMouseUp;
    // Runs the action now; false when disabled or without one.
    bool sendAction();
    // As a click would: state changes, then the action.
    virtual void performClick();

    const Font& font() const { return font_; }
    void setFont(Font f);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a);
    bool refusesFirstResponder() const { return refusesFirstResponder_; }
    void setRefusesFirstResponder(bool on) { refusesFirstResponder_ = on; }
    // Stored only: the focus ring is never drawn offscreen.
    bool showsFocusRing = true;

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

    std::string stringValue() const { return accessibilityValue(); }

protected:
    bool enabled_ = true;
    bool highlighted_ = false;
    bool refusesFirstResponder_ = false;
    Font font_ = Font::system(Font::systemFontSize);
    TextAlignment alignment_ = TextAlignment::Natural;
};

} // namespace platform::ui
