#pragma once
// A multi-line editable text area: word wrap at its width, Return inserts a
// line break, a caret and a selection moved by keys (arrows, Shift to
// extend, Command-A) and by clicks and drags. It sits in a scroll view of
// its own (`enclosingScrollView`, background optional) that follows the
// caret. Typed and pasted text is cut at `maximumLength` bytes (whole
// characters). Its role is a text area; its value the text.
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ScrollView.hpp"

namespace platform::ui {

class TextView : public Control {
public:
    explicit TextView(Rect frame = {});
    // A new scroll view of `frame` holding a text view as its document; the
    // scroll view is what goes into the window (and what keeps it).
    static std::shared_ptr<ScrollView> scrollable(Rect frame);
    // The text view a scroll view made by `scrollable` holds.
    static std::shared_ptr<TextView> in(const ScrollView& scroll);
    ScrollView* enclosingScrollView() const;

    const std::string& text() const { return text_; }
    // Sets the text (cut at the maximum length); the caret goes to its end.
    void setText(std::string t);
    size_t maximumLength() const { return maxLength_; }
    void setMaximumLength(size_t bytes);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c);
    // Space between the view's edges and the text, left and right, top and bottom.
    Size textInset() const { return inset_; }
    void setTextInset(Size s);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }

    // The selection in bytes of the text, `start` <= `end`; empty: the caret.
    size_t selectionStart() const { return std::min(anchor_, caret_); }
    size_t selectionEnd() const { return std::max(anchor_, caret_); }
    size_t caret() const { return caret_; }
    void setSelection(size_t anchor, size_t caret);
    std::string selectedText() const;
    // Replaces the selection as typing does (cut at the maximum length).
    void insertText(const std::string& s);

    // The text changed by typing, pasting or cutting.
    std::function<void(TextView&)> onTextChange;
    // Focus came or went.
    std::function<void(TextView&, bool focused)> onFocusChange;

    std::string accessibilityRole() const override { return "AXTextArea"; }
    std::string accessibilityValue() const override { return text_; }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return editable_ && enabled_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The height the text needs at the view's width (at least one line).
    double textHeight() const;
    void draw(Context& ctx, const Rect& dirty) override;
    bool mouseDown(const Event& e) override;
    bool mouseDragged(const Event& e) override;
    bool keyDown(const Event& e) override;
    bool validatesAction(const std::string& action) const override;
    bool performAction(const std::string& action) override;

private:
    void changed();
    void moveCaret(size_t to, bool extend);
    size_t indexAt(Point p) const;
    size_t lineMove(bool down) const;
    void fitToText();
    void scrollToCaret();

    std::string text_;
    size_t anchor_ = 0, caret_ = 0, maxLength_ = 0;
    Color textColor_ = Color::label();
    bool editable_ = true;
    Size inset_{0, 0};
};

} // namespace platform::ui
