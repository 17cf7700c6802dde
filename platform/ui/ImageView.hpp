#pragma once
// An image view: one image scaled into its bounds (proportionally down by
// default) and centred; a template image is drawn in the content tint,
// else in the label colour.
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

enum class ImageScaling { ProportionallyDown, AxesIndependently, None, ProportionallyUpOrDown };

class ImageView : public View {
public:
    std::string className() const override { return "NSImageView"; }
    explicit ImageView(Rect frame = {});
    static std::shared_ptr<ImageView> withImage(const Image& image);

    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> img);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);
    const std::optional<Color>& contentTintColor() const { return tint_; }
    void setContentTintColor(std::optional<Color> c);

    // Where the image lands in the bounds.
    Rect imageRect() const;
    Size intrinsicContentSize() const override;
    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXImage"; }

private:
    std::optional<Image> image_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    std::optional<Color> tint_;
};

} // namespace platform::ui
