#pragma once
// The status item every own item shows: seeded in its seat, found by its
// name, drawn picture first, opening its dropdown on press.
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class StatusItem;
}

namespace orv::OwnStatusItem {

// Seeds the seat, makes the variable-length item named `name` and wires its
// button: the identifier, `pressed` as its action, the dropdown opening on
// mouse-down, the image leading any title.
std::shared_ptr<platform::ui::StatusItem> make(const std::string& name, std::function<void()> pressed);

// Until an item's first reading lands it holds its place: a blank picture
// `width` points wide, so the bar never has it 0 wide. The item's first
// picture or title replaces it.
void holdPlace(platform::ui::StatusItem& item, double width);

// The same, pressing reaching `item.clicked()` only while the item lives.
template <class Item>
std::shared_ptr<platform::ui::StatusItem> make(const std::string& name, const std::weak_ptr<Item>& item) {
    return make(name, [item] {
        if (auto self = item.lock()) self->clicked();
    });
}

} // namespace orv::OwnStatusItem
