#pragma once
// A small indeterminate progress indicator: twelve spokes, the brightest one
// moving round while it animates (it redraws itself every tick while it is
// in a window). Main thread only.
#include <cstdint>
#include <optional>

#include "platform/ui/View.hpp"

namespace platform::ui {

class ProgressIndicator : public View {
public:
    explicit ProgressIndicator(Rect frame = {});
    ~ProgressIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // The spoke drawn brightest (0 to 11).
    int phase() const { return phase_; }

    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXProgressIndicator"; }

private:
    void tick();
    bool animating_ = false;
    int phase_ = 0;
    std::optional<uint64_t> timer_;
};

} // namespace platform::ui
