#include "Orvelline/items/OwnStatusItem.hpp"

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv::OwnStatusItem {

std::shared_ptr<platform::ui::StatusItem> make(const std::string& name, std::function<void()> pressed) {
    using namespace platform::ui;
    OwnItems::ensureSeat(name);
    auto item = StatusBar::system().statusItem(StatusItem::variableLength, name);
    auto button = item->button();
    button->setIdentifier(name);
    button->action = [pressed = std::move(pressed)](Control&) { pressed(); };
    PanelPresenter::opensOnPress(button.get());
    button->setImagePosition(ImagePosition::ImageLeading);
    return item;
}

void holdPlace(platform::ui::StatusItem& item, double width) {
    auto button = item.button();
    if (!button || width <= 0) return;
    auto blank = platform::Image::withHandler({width, 16}, false, [](platform::Context&, const platform::Rect&) {
        return true;
    });
    if (!blank) return;
    blank->setTemplate(true);
    button->setImage(blank);
}

} // namespace orv::OwnStatusItem
