#include "platform/ui/VisualEffectView.hpp"

#include "platform/graphics/Context.hpp"

namespace platform::ui {

VisualEffectView::VisualEffectView(Rect frame) : View(frame) {}

Color VisualEffectView::fill(Material material) {
    switch (material) {
    case Material::Popover: return Color::dynamic(Color::srgb(0.96, 0.96, 0.965), Color::srgb(0.17, 0.17, 0.18));
    case Material::Menu: return Color::dynamic(Color::srgb(0.93, 0.93, 0.94), Color::srgb(0.2, 0.2, 0.21));
    case Material::Sidebar: return Color::dynamic(Color::srgb(0.9, 0.9, 0.91), Color::srgb(0.15, 0.15, 0.16));
    case Material::WindowBackground: return Color::windowBackground();
    }
    return Color::windowBackground();
}

void VisualEffectView::draw(Context& ctx, const Rect&) {
    ctx.setFillColor(fill(material));
    ctx.fillRect(bounds());
}

} // namespace platform::ui
