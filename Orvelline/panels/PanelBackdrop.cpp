#include "Orvelline/panels/PanelBackdrop.hpp"

namespace orv::PanelBackdrop {

const std::array<Mode, 2>& modes() {
    static const std::array<Mode, 2> all = {Mode{"light", platform::Appearance::aqua(), 0.97},
                                            Mode{"dark", platform::Appearance::darkAqua(), 0.13}};
    return all;
}

std::shared_ptr<platform::ui::View> host(const std::shared_ptr<platform::ui::View>& panel, const Mode& mode) {
    panel->setAppearance(mode.appearance);
    auto ground = std::make_shared<platform::ui::View>(panel->bounds());
    ground->layer().backgroundColor = platform::Color::white(mode.grey, 1);
    ground->setAppearance(mode.appearance);
    panel->setFrameOrigin({0, 0});
    ground->addSubview(panel);
    ground->layoutSubtreeIfNeeded();
    return ground;
}

} // namespace orv::PanelBackdrop
