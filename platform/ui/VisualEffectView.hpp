#pragma once
// A view behind translucent window content, drawn here as its material's
// fill in the view's appearance (no blur of what lies behind).
#include "platform/ui/View.hpp"

namespace platform::ui {

enum class Material { Popover, Menu, Sidebar, WindowBackground };
enum class EffectState { FollowsWindowActiveState, Active, Inactive };
enum class BlendingMode { BehindWindow, WithinWindow };

class VisualEffectView : public View {
public:
    explicit VisualEffectView(Rect frame = {});

    Material material = Material::Popover;
    EffectState state = EffectState::FollowsWindowActiveState;
    BlendingMode blendingMode = BlendingMode::BehindWindow;

    // The fill the material stands for.
    static Color fill(Material material);
    void draw(Context& ctx, const Rect& dirty) override;
};

} // namespace platform::ui
