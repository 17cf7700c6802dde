#pragma once
// A search field: an editable, rounded field with a magnifier, a
// placeholder and, while it holds text, a clear button. Its action is sent
// as the person types, once the typing has rested for `typingPause`; at
// once on Return, and when the field is cleared (the clear button, Escape,
// or deleting the last character). Setting the text in code sends nothing.
// Main thread only.
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TextField.hpp"

namespace platform::ui {

class SearchField : public TextField {
public:
    std::string className() const override { return "NSSearchField"; }
    // The rest after a keystroke before the action goes.
    static constexpr double typingPause = 0.25;

    explicit SearchField(Rect frame = {});
    ~SearchField() override;

    // The clear button's place (shown only while there is text).
    Rect clearButtonRect() const;
    // A typing pause is running.
    bool isActionPending() const;

    Size intrinsicContentSize() const override;
    void draw(Context& ctx, const Rect& dirty) override;
    bool mouseDown(const Event& e) override;
    bool keyDown(const Event& e) override;
    std::string accessibilityRole() const override { return "AXSearchField"; }

private:
    void cancelPending();
    void sendNow();

    TimerId pending_ = 0;
};

} // namespace platform::ui
