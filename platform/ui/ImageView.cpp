#include "platform/ui/ImageView.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"

namespace platform::ui {

ImageView::ImageView(Rect frame) : View(frame) {}

std::shared_ptr<ImageView> ImageView::withImage(const Image& image) {
    auto v = std::make_shared<ImageView>(Rect({0, 0}, image.size()));
    v->setImage(image);
    if (!image.accessibilityDescription().empty()) v->setAccessibilityLabel(image.accessibilityDescription());
    return v;
}

void ImageView::setImage(std::optional<Image> img) {
    image_ = std::move(img);
    setNeedsDisplay();
    attributesChanged();
}

void ImageView::setImageScaling(ImageScaling s) {
    scaling_ = s;
    setNeedsDisplay();
}

void ImageView::setContentTintColor(std::optional<Color> c) {
    tint_ = std::move(c);
    setNeedsDisplay();
}

Rect ImageView::imageRect() const {
    if (!image_) return {};
    const Rect b = bounds();
    Size s = image_->size();
    if (s.isEmpty()) return {};
    switch (scaling_) {
    case ImageScaling::AxesIndependently: return b;
    case ImageScaling::None: break;
    case ImageScaling::ProportionallyDown:
        if (s.width <= b.width() && s.height <= b.height()) break;
        [[fallthrough]];
    case ImageScaling::ProportionallyUpOrDown: {
        const double k = std::min(b.width() / s.width, b.height() / s.height);
        s = {s.width * k, s.height * k};
        break;
    }
    }
    return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
}

Size ImageView::intrinsicContentSize() const { return image_ ? image_->size() : Size{-1, -1}; }

void ImageView::draw(Context& ctx, const Rect&) {
    if (!image_) return;
    const Rect r = imageRect();
    if (r.isEmpty()) return;
    if (image_->isTemplate())
        ctx.drawImage(image_->tinted(tint_ ? *tint_ : Color::label()), r);
    else
        ctx.drawImage(*image_, r);
}

} // namespace platform::ui
