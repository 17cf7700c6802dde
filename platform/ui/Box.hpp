#pragma once
// A box: a separator line, a custom filled and bordered card, or the
// standard titled group. The content view fills the box inside its margins.
#include <optional>
#include <string>

#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

enum class BoxType { Primary, Separator, Custom };

class Box : public View {
public:
    std::string className() const override { return "NSBox"; }
    explicit Box(Rect frame = {}, BoxType type = BoxType::Primary);
    static std::shared_ptr<Box> separator(Rect frame);
    // A custom box filled with `fill`, without a border unless given.
    static std::shared_ptr<Box> card(Rect frame, Color fill, double cornerRadius = 0);

    BoxType boxType() const { return type_; }
    void setBoxType(BoxType t);
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    // Custom boxes only.
    std::optional<Color> fillColor;
    std::optional<Color> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    Size contentViewMargins{0, 0};

    // Made on first use; fills the box inside the margins (under the title
    // of a titled primary box).
    std::shared_ptr<View> contentView();
    void setContentView(std::shared_ptr<View> v);

    void draw(Context& ctx, const Rect& dirty) override;
    void layout() override;

private:
    Rect contentRect() const;
    BoxType type_;
    std::string title_;
    std::shared_ptr<View> content_;
};

} // namespace platform::ui
