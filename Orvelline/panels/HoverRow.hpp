#pragma once
// A panel row that highlights under the pointer, even while the app is not
// active, and on a press runs its closure or, failing that, sends its action
// to its target (held weakly, with the row as sender). The press goes no
// further.
#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.hpp"

namespace orv {

// An action sent to a target: the target (still alive) and the sender.
using PanelSelector = std::function<void(const std::shared_ptr<void>& target, platform::ui::View& sender)>;

class HoverRow : public platform::ui::View {
public:
    explicit HoverRow(platform::Rect frame = {});

    std::weak_ptr<void> target;
    PanelSelector action;
    std::any represented;
    std::function<void()> onClick;

    bool hovered() const { return hovered_; }
    std::optional<uint64_t> tracking() const { return tracking_; }

    void updateTrackingAreas() override;
    void mouseEntered(const platform::ui::Event& e) override;
    void mouseExited(const platform::ui::Event& e) override;
    bool mouseDown(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void frameDidChange(const platform::Rect& oldFrame) override { updateTrackingAreas(); }
    void viewDidMoveToWindow() override { updateTrackingAreas(); }

private:
    bool hovered_ = false;
    std::optional<uint64_t> tracking_;
};

} // namespace orv
