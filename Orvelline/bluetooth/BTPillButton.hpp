#pragma once
// The small pill that connects or disconnects a device in the Bluetooth
// panel (the Wi-Fi panel's rows use it too): its title in gold while it
// acts, in the caption grey while it only shows a state. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.hpp"

namespace orv {

class BTPillButton : public platform::ui::Button {
public:
    BTPillButton(const std::string& title, bool live, std::function<void()> handler);

    std::function<void()> handler;
    bool live = true;

    // Runs the handler only while the pill is live.
    void fire();
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

    // What stands in a pill's place while it only shows a state: the title
    // in the caption grey, 20 pt high and as wide as the text's right edge,
    // after a spinner while something is in flight. It takes no click.
    static std::shared_ptr<platform::ui::View> statePill(const std::string& title, bool spinning);
};

} // namespace orv
