#pragma once
// The two appearances the panel shots draw a dropdown in, and the plain
// ground a dropdown is drawn on, so a shot shows what the popover shows.
#include <array>
#include <memory>

#include "platform/graphics/Appearance.hpp"
#include "platform/ui/View.hpp"

namespace orv::PanelBackdrop {

struct Mode {
    const char* name; // "light", "dark"
    platform::Appearance appearance;
    double grey; // the ground's white level
};
const std::array<Mode, 2>& modes();

// The panel, put at the origin, on a ground of its size in the mode's
// appearance, laid out.
std::shared_ptr<platform::ui::View> host(const std::shared_ptr<platform::ui::View>& panel, const Mode& mode);

} // namespace orv::PanelBackdrop
