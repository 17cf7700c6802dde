#pragma once
// What the bar would print for a design, drawn on a small plate (a strip)
// from sample readings rather than live ones: battery designs for a chosen
// power state, and readout designs of a module. The galleries and the
// composers show them. Main thread only.
#include <memory>

#include "Orvelline/battery/BatteryMenubarConfig.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/View.hpp"

namespace orv {

namespace ItemPreview {

// The plate behind every strip.
class StripBackdrop : public platform::ui::View {
public:
    using View::View;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

inline constexpr const char* nothingText = "Nothing would show";

// On battery at 80 % with 142 minutes left: the reading design widths are measured on.
MacBattery sample();
MacBattery sample(PowerState state);
// The glyph (the first candidate the system has), the pause mark and the
// text of a resolved spec, in the label colour.
platform::AttributedString attributed(const BatteryMenubarConfig::Config& spec, double size);
std::shared_ptr<StripBackdrop> strip(const ItemComposition& composition, PowerState state, double width,
                                     double height);

} // namespace ItemPreview

namespace ReadoutPreview {

std::shared_ptr<ItemPreview::StripBackdrop> strip(const ReadoutModule& module, const ElementIDs& ids, double width,
                                                  double height);

} // namespace ReadoutPreview

} // namespace orv
