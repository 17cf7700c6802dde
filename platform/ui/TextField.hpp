#pragma once
// Text fields: labels (not editable, not selectable, no bezel) and
// editable fields with a placeholder. Fitted labels are their text's width
// plus 2 pt on each side and one line high. An editable field that is first
// responder takes typed characters, deletes backward, and sends its action
// on Return; a command of the text system ("insertNewline:" for Return,
// "cancelOperation:" for Escape, "insertTab:" for Tab) goes to `doCommand`
// first, and one it handles goes no further.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Control.hpp"

namespace platform::ui {

class TextField : public Control {
public:
    std::string className() const override { return "NSTextField"; }
    // Horizontal inset of the text inside the field.
    static constexpr double textInset = 2;

    explicit TextField(Rect frame = {});
    // A one-line label in the label colour, truncating at the tail, fitted.
    static std::shared_ptr<TextField> label(const std::string& text);
    static std::shared_ptr<TextField> label(const AttributedString& text);
    // A label that wraps (word wrap, any number of lines).
    static std::shared_ptr<TextField> wrappingLabel(const std::string& text);
    // An editable, bezeled one-line field.
    static std::shared_ptr<TextField> field(const std::string& text = {},
                                            const std::string& placeholder = {});

    const std::string& text() const { return text_; }
    void setText(std::string t);
    // Set: drawn and measured instead of `text` with the field's font.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> s);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p);

    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c);
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c);

    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool on);
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m);
    // 0: no limit.
    int maximumNumberOfLines() const { return maxLines_; }
    void setMaximumNumberOfLines(int n);
    // Width at which a wrapping label measures its height (0: unwrapped).
    double preferredMaxLayoutWidth() const { return preferredWidth_; }
    void setPreferredMaxLayoutWidth(double w);

    // Typing changed the text.
    std::function<void(TextField&)> onTextChange;
    // The delegate's say on a text-system command; true: handled.
    std::function<bool(TextField&, const std::string& command)> doCommand;

    // What is drawn: the attributed text, else the text in font and colour.
    AttributedString displayedText() const;
    // The text shown is shortened (ellipsis or dropped lines) at this size.
    bool isTruncated() const;

    std::string accessibilityValue() const override { return displayedText().string(); }
    std::string accessibilityRole() const override;
    Size intrinsicContentSize() const override;
    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    void draw(Context& ctx, const Rect& dirty) override;
    bool mouseDown(const Event& e) override;
    bool keyDown(const Event& e) override;
    // An editable field takes "paste:": the general pasteboard's text (its
    // first line) is typed in.
    bool validatesAction(const std::string& action) const override;
    bool performAction(const std::string& action) override;

protected:
    // What typing edits: the text, unless a subclass keeps it elsewhere.
    virtual std::string typedText() const { return text_; }
    virtual void setTypedText(std::string t) { setText(std::move(t)); }

private:
    bool command(const std::string& name);
    ParagraphStyle paragraph() const;
    Rect textRect() const;
    // What the text is laid out by besides what the field's setters change:
    // the control's font, state and alignment, the width.
    std::string layoutKey(double width) const;
    // The layout drawn last, kept until what it was made from changes
    // (colours resolve by the appearance as it is drawn), so a field drawn
    // again unchanged is not laid out again.
    struct Drawn {
        std::optional<TextLayout> layout; // none: nothing to draw
        uint64_t generation = 0;
        std::string key;
    };
    std::shared_ptr<Drawn> drawn_;
    uint64_t generation_ = 0; // every change of what is shown

    std::string text_, placeholder_;
    std::optional<AttributedString> attributed_;
    Color textColor_ = Color::label();
    std::optional<Color> background_;
    bool editable_ = false, selectable_ = false, bezeled_ = false;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    int maxLines_ = 1;
    double preferredWidth_ = 0;
};

} // namespace platform::ui
