#pragma once
// The glow over the hide zone: while a person Command-drags a menu-bar item,
// a click-through stripe over the bar fades in toward the point left of
// which a dropped item ends up hidden and ends in a bright 2-point line
// there ("the bar's glowing left end"). Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class Panel;
class Screen;
} // namespace platform::ui

namespace orv {

class HideZoneGlow {
public:
    // An x at or below this belongs to an item parked or pushed out of sight.
    static constexpr double visibleFloor = 8;
    // The longest stretch the stripe covers left of the boundary.
    static constexpr double runway = 240;
    // Over the status items (25).
    static constexpr int panelLevel = 26;

    // The stripe's drawing; the glow renderer draws it with its ground.
    class GlowStripeView : public platform::ui::View {
    public:
        explicit GlowStripeView(platform::Rect frame = {}) : View(frame) {}
        bool drawsGround = false;
        void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    };

    static HideZoneGlow& shared();

    // The divider when it is on the visible bar, else the leftmost visible
    // item (the eviction edge); none without either.
    static std::optional<double> boundary(std::optional<double> dividerX, const std::vector<double>& visibleXs);
    // The stripe's frame (window coordinates) on a screen with that frame and
    // visible frame; none when the screen shows no menu bar.
    static std::optional<platform::Rect> stripeFrame(const platform::Rect& screenFrame,
                                                     const platform::Rect& visibleFrame, double boundary);

    // Shows or moves the glow; nothing on a screen without a menu bar.
    void show(const platform::ui::Screen& screen, double boundary);
    // Orders the panel out when it exists.
    void hide();
    // The panel, once shown (tests, the listener).
    const std::shared_ptr<platform::ui::Panel>& panel() const { return panel_; }

private:
    HideZoneGlow() = default;
    std::shared_ptr<platform::ui::Panel> panel_;
};

} // namespace orv
