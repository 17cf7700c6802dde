#pragma once
// The time-travel slider: while dragged it reports an offset of up to twelve
// hours either way in steps of 15 minutes; on release it snaps back to now.
#include <functional>
#include <string>

#include "platform/ui/View.hpp"

namespace orv {

class TimeScrubber : public platform::ui::View {
public:
    static constexpr int rangeMinutes = 720;

    explicit TimeScrubber(platform::Rect frame = {});

    int offsetMinutes() const { return offset_; }
    // Called with every new offset, and with 0 on release.
    std::function<void(int)> onChange;

    // The knob's text: "now", "+2h", "\u22121:30".
    static std::string knobLabel(int minutes);
    // Where the knob sits for an offset (view coordinates).
    platform::Rect knobRect() const;
    void setOffset(double x);

    bool acceptsFirstResponder() const override { return false; }
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseDragged(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    platform::Rect travel() const;
    int offset_ = 0;
};

} // namespace orv
