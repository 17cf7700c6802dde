#pragma once
// A pop-up button: shows the selected item of its menu; a click pops the
// menu up with the selected item under the pointer, and choosing an item
// selects it and sends the button's action. A pull-down shows its first
// item as the title and keeps no selection.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.hpp"
#include "platform/ui/Menu.hpp"

namespace platform::ui {

class PopUpButton : public Control {
public:
    std::string className() const override { return "NSPopUpButton"; }
    explicit PopUpButton(Rect frame = {}, bool pullsDown = false);
    static std::shared_ptr<PopUpButton> make(const std::vector<std::string>& titles,
                                             std::function<void(Control&)> action = {});

    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> m);
    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool on);
    void addItem(const std::string& title);
    void addItems(const std::vector<std::string>& titles);
    void removeAllItems();
    size_t numberOfItems() const { return menu_->numberOfItems(); }
    std::vector<std::string> itemTitles() const;

    std::shared_ptr<MenuItem> selectedItem() const;
    // -1 when nothing is selected.
    int indexOfSelectedItem() const;
    std::string titleOfSelectedItem() const;
    void selectItem(int index);
    // False when no item has the title.
    bool selectItemWithTitle(const std::string& title);
    bool selectItemWithTag(int tag);

    // What the face shows.
    std::string displayedTitle() const;

    void performClick() override;
    bool mouseDown(const Event& e) override;
    bool acceptsFirstResponder() const override { return !refusesFirstResponder_; }
    Size intrinsicContentSize() const override;
    void draw(Context& ctx, const Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXPopUpButton"; }
    std::string accessibilityValue() const override { return displayedTitle(); }

private:
    std::shared_ptr<Menu> menu_;
    bool pullsDown_ = false;
    int selected_ = -1;
};

} // namespace platform::ui
