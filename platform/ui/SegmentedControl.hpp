#pragma once
// A row of equal segments of which one is selected (select-one tracking):
// a press on a segment selects it and sends the action.
#include <string>
#include <vector>

#include "platform/ui/Control.hpp"

namespace platform::ui {

class SegmentedControl : public Control {
public:
    std::string className() const override { return "NSSegmentedControl"; }
    explicit SegmentedControl(Rect frame = {}, std::vector<std::string> labels = {});

    int segmentCount() const { return int(labels_.size()); }
    const std::string& label(int segment) const { return labels_.at(size_t(segment)); }
    // -1 when none is selected.
    int selectedSegment() const { return selected_; }
    // A segment outside the row selects none.
    void setSelectedSegment(int segment);
    // The segment under a point of the view's coordinates; -1 when none.
    int segmentAt(Point p) const;
    Rect segmentRect(int segment) const;
    // Selects the segment and sends the action, as a press on it would.
    void pressSegment(int segment);

    bool mouseDown(const Event& e) override;
    Size intrinsicContentSize() const override;
    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXRadioGroup"; }
    std::string accessibilityValue() const override;

private:
    std::vector<std::string> labels_;
    int selected_ = -1;
};

} // namespace platform::ui
