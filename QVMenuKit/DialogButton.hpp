#pragma once
// A dialog's buttons: their look (plain, primary, danger) and the button
// that reports through the card's latch.
#include <functional>
#include <string>

#include "QVMenuKit/DialogContent.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/ui/Button.hpp"

namespace orv {

class QVDialogCard;

// The look of one dialog button: plain, primary or danger, with its focus
// ring; the button reports through the card's latch.
class QVDialogButton : public platform::ui::Button {
public:
    enum class Kind { plain, primary, danger };
    QVDialogButton(QVDialogCard& card, std::string title, Kind kind, std::function<QVDialogResult()> result);
    Kind kind;
    bool pressed() const { return pressed_; }
    void performClick() override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    bool keyDown(const platform::ui::Event& e) override;
    platform::Size intrinsicContentSize() const override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    std::string accessibilityValue() const override { return title(); }

private:
    QVDialogCard& card_;
    std::function<QVDialogResult()> result_;
    bool pressed_ = false;
};

// Draws one dialog button's face (the button style) in `rect` of a y-down context.
struct QVDialogButtonStyle {
    QVResolved r;
    QVDialogButton::Kind kind = QVDialogButton::Kind::plain;
    bool focused = false;
    double size = 15;
    double minHeight = 40;
    void draw(platform::Context& ctx, const platform::Rect& rect, const std::string& title, bool pressed) const;
    platform::Size labelSize(const std::string& title) const; // natural size of a button
    platform::Size sizeAt(const std::string& title, double width) const; // squeezed to `width`
};

} // namespace orv
