#pragma once
// Buttons: push buttons with a bezel, borderless image or text buttons,
// check boxes, radio buttons and toggles. A template image and, for
// borderless buttons, the title take the content tint when one is set.
#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Control.hpp"

namespace platform::ui {

enum class ButtonType { MomentaryPushIn, PushOnPushOff, Toggle, Switch, Radio };
enum class BezelStyle { Push, Inline, Recessed, Circular, Toolbar, RegularSquare };
enum class ImagePosition { NoImage, ImageOnly, ImageLeading, ImageTrailing, ImageAbove, ImageBelow, ImageOverlaps };

class Button : public Control {
public:
    std::string className() const override { return "NSButton"; }
    explicit Button(Rect frame = {});
    // A bordered push button, fitted.
    static std::shared_ptr<Button> push(const std::string& title, std::function<void(Control&)> action = {});
    // A borderless button showing `image` alone.
    static std::shared_ptr<Button> withImage(const Image& image, std::function<void(Control&)> action = {});
    static std::shared_ptr<Button> checkbox(const std::string& title, std::function<void(Control&)> action = {});
    static std::shared_ptr<Button> radio(const std::string& title, std::function<void(Control&)> action = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(std::optional<AttributedString> s);
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> img);
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition p);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    BezelStyle bezelStyle() const { return bezel_; }
    void setBezelStyle(BezelStyle s);
    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType t);
    ControlState state() const { return state_; }
    void setState(ControlState s);
    const std::optional<Color>& contentTintColor() const { return tint_; }
    void setContentTintColor(std::optional<Color> c);
    // "\r" makes it the window's default button.
    std::string keyEquivalent;
    uint64_t keyEquivalentModifierMask = 0;

    void performClick() override;
    bool performKeyEquivalent(const Event& e) override;
    bool mouseDown(const Event& e) override;
    bool mouseUp(const Event& e) override;
    bool mouseDragged(const Event& e) override;
    bool rightMouseDown(const Event& e) override;
    bool otherMouseDown(const Event& e) override;
    bool acceptsFirstResponder() const override { return !refusesFirstResponder_; }

    Size intrinsicContentSize() const override;
    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override;
    std::string accessibilityValue() const override;

protected:
    // Image and title laid out in `r`; both draw in the tint.
    void drawContent(Context& ctx, const Rect& r, const Color& ink) const;
    Size contentSize() const;
    AttributedString titleText(const Color& ink) const;
    void click();

    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    std::optional<Image> image_;
    ImagePosition imagePosition_ = ImagePosition::NoImage;
    bool bordered_ = true;
    BezelStyle bezel_ = BezelStyle::Push;
    ButtonType type_ = ButtonType::MomentaryPushIn;
    ControlState state_ = ControlState::Off;
    std::optional<Color> tint_;
};

} // namespace platform::ui
