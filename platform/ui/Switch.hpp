#pragma once
// A switch: an on/off capsule with a knob; a click flips it and sends the action.
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/ui/Control.hpp"

namespace platform::ui {

class Switch : public Control {
public:
    std::string className() const override { return "NSSwitch"; }
    static constexpr Size naturalSize{38, 22};
    explicit Switch(Rect frame = {});
    static std::shared_ptr<Switch> make(bool on, std::function<void(Control&)> action = {});

    ControlState state() const { return state_; }
    void setState(ControlState s);
    bool isOn() const { return state_ == ControlState::On; }
    // The colour of the track while on; none: the system accent.
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> tint);

    void performClick() override;
    bool mouseDown(const Event& e) override;
    bool mouseUp(const Event& e) override;
    bool acceptsFirstResponder() const override { return !refusesFirstResponder_; }
    Size intrinsicContentSize() const override { return naturalSize; }
    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXCheckBox"; }
    std::string accessibilityValue() const override { return isOn() ? "1" : "0"; }

private:
    ControlState state_ = ControlState::Off;
    std::optional<Color> tint_;
};

} // namespace platform::ui
