#pragma once
// A view that draws a rounded panel body, with the caret band on top when
// the panel is anchored under a status item, and hosts one content view.
// Not flipped: the body fills the lower part, the band the top 13 pt.
#include <memory>
#include <optional>

#include "platform/ui/View.hpp"

namespace orv {

class ChromeHost : public platform::ui::View {
public:
    explicit ChromeHost(platform::Rect frame = {});

    const std::optional<double>& caretX() const { return caretX_; }
    // Marks the host for layout and display.
    void setCaretX(std::optional<double> x);
    // 13 with a caret, 0 without.
    double bandHeight() const;
    // Replaces whatever the container held and lays out at once.
    void setContent(std::shared_ptr<platform::ui::View> view);
    platform::ui::View& container() const { return *container_; }

    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    double bodyHeight() const;
    std::optional<double> caretX_;
    std::shared_ptr<platform::ui::View> container_;
};

} // namespace orv
