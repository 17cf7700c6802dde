#include "platform/ui/ColorPanel.hpp"

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace platform::ui {

ColorPanel& ColorPanel::shared() {
    static ColorPanel* panel = new ColorPanel(); // lives for the process
    return *panel;
}

std::shared_ptr<Window> ColorPanel::window() {
    if (window_) return window_;
    auto panel = Panel::make({{200, 300}, {220, 160}}, style::titled | style::closable);
    panel->setFloatingPanel(true);
    panel->setReleasedWhenClosed(false);
    panel->setTitle(title_);
    auto well = std::make_shared<View>(Rect{0, 0, 220, 160});
    well->setIdentifier("colorWell");
    well->drawHandler = [this](View& v, Context& ctx) {
        ctx.setFillColor(color_);
        ctx.fill(Path::roundedRect(v.bounds().insetBy(16, 16), 8));
        ctx.setStrokeColor(Color::separator());
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(v.bounds().insetBy(16.5, 16.5), 8));
    };
    panel->setContentView(well);
    window_ = panel;
    return window_;
}

void ColorPanel::setTitle(std::string t) {
    title_ = std::move(t);
    if (window_) window_->setTitle(title_);
}

void ColorPanel::setColor(Color c) {
    color_ = std::move(c);
    if (window_ && window_->contentView()) window_->contentView()->setNeedsDisplay();
}

void ColorPanel::makeKeyAndOrderFront() { window()->makeKeyAndOrderFront(); }

bool ColorPanel::isVisible() const { return window_ && window_->isVisible(); }

void ColorPanel::close() {
    if (window_) window_->close();
}

void ColorPanel::pick(const Color& c) {
    setColor(showsAlpha ? c : c.withAlpha(1));
    if (action) action(*this);
}

} // namespace platform::ui
