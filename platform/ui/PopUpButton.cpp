#include "platform/ui/PopUpButton.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace platform::ui {

namespace {
constexpr double kTextLeft = 8;
constexpr double kArrowColumn = 20;
constexpr double kHeight = 22;
} // namespace

PopUpButton::PopUpButton(Rect frame, bool pullsDown)
    : Control(frame), menu_(Menu::make()), pullsDown_(pullsDown) {}

std::shared_ptr<PopUpButton> PopUpButton::make(const std::vector<std::string>& titles,
                                               std::function<void(Control&)> action) {
    auto p = std::make_shared<PopUpButton>();
    p->addItems(titles);
    p->action = std::move(action);
    p->sizeToFit();
    return p;
}

void PopUpButton::setMenu(std::shared_ptr<Menu> m) {
    menu_ = m ? std::move(m) : Menu::make();
    selected_ = menu_->numberOfItems() > 0 && !pullsDown_ ? 0 : -1;
    setNeedsDisplay();
}

void PopUpButton::setPullsDown(bool on) {
    pullsDown_ = on;
    setNeedsDisplay();
}

void PopUpButton::addItem(const std::string& title) {
    // A title already in the menu is moved, not doubled.
    if (auto old = menu_->itemWithTitle(title)) menu_->removeItem(old);
    menu_->addItem(title);
    if (selected_ < 0 && !pullsDown_) selected_ = 0;
    setNeedsDisplay();
}

void PopUpButton::addItems(const std::vector<std::string>& titles) {
    for (auto& t : titles) addItem(t);
}

void PopUpButton::removeAllItems() {
    menu_->removeAllItems();
    selected_ = -1;
    setNeedsDisplay();
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> out;
    for (auto& i : menu_->items()) out.push_back(i->title);
    return out;
}

std::shared_ptr<MenuItem> PopUpButton::selectedItem() const {
    return selected_ >= 0 ? menu_->item(size_t(selected_)) : nullptr;
}

int PopUpButton::indexOfSelectedItem() const {
    return selected_ >= 0 && size_t(selected_) < menu_->numberOfItems() ? selected_ : -1;
}

std::string PopUpButton::titleOfSelectedItem() const {
    auto i = selectedItem();
    return i ? i->title : std::string();
}

void PopUpButton::selectItem(int index) {
    selected_ = index >= 0 && size_t(index) < menu_->numberOfItems() ? index : -1;
    for (size_t i = 0; i < menu_->numberOfItems(); ++i)
        menu_->item(i)->state = int(i) == selected_ && !pullsDown_ ? ControlState::On : ControlState::Off;
    setNeedsDisplay();
    attributesChanged();
}

bool PopUpButton::selectItemWithTitle(const std::string& title) {
    auto i = menu_->itemWithTitle(title);
    if (!i) return false;
    selectItem(int(*menu_->indexOf(*i)));
    return true;
}

bool PopUpButton::selectItemWithTag(int tag) {
    auto i = menu_->itemWithTag(tag);
    if (!i) return false;
    selectItem(int(*menu_->indexOf(*i)));
    return true;
}

std::string PopUpButton::displayedTitle() const {
    if (pullsDown_) {
        auto first = menu_->item(0);
        return first ? first->title : std::string();
    }
    return titleOfSelectedItem();
}

void PopUpButton::performClick() {
    if (!enabled_) return;
    auto keep = weak_from_this().lock();
    // The menu's items choose through this button while it is up.
    std::vector<std::function<void(MenuItem&)>> saved;
    auto items = menu_->items();
    for (size_t i = 0; i < items.size(); ++i) {
        saved.push_back(items[i]->action);
        auto own = items[i]->action;
        items[i]->action = [this, i, own](MenuItem& item) {
            selectItem(int(i));
            if (own) own(item);
            sendAction();
        };
    }
    if (!pullsDown_) selectItem(selected_); // marks the selected item
    menu_->popUp(selectedItem().get(), {0, 0}, this);
    for (size_t i = 0; i < items.size(); ++i) items[i]->action = saved[i];
}

bool PopUpButton::mouseDown(const Event&) {
    performClick();
    return true;
}

Size PopUpButton::intrinsicContentSize() const {
    double w = 0;
    for (auto& i : menu_->items()) w = std::max(w, text::width(i->title, font_));
    return {std::ceil(kTextLeft + w + 6 + kArrowColumn), kHeight};
}

void PopUpButton::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const Rect bezel = b.insetBy(0.5, 0.5);
    ctx.setFillColor(Color::controlBackground());
    ctx.fill(Path::roundedRect(bezel, 5));
    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(bezel, 5));

    TextAttributes a;
    a.font = font_;
    a.color = enabled_ ? Color::label() : Color::tertiaryLabel();
    TextLayout t(AttributedString(displayedTitle(), a), std::max(0.0, b.width() - kTextLeft - kArrowColumn),
                 ParagraphStyle{TextAlignment::Left, LineBreakMode::TruncateTail, 1, 0});
    const double h = t.size().height;
    t.draw(ctx, {kTextLeft, isFlipped() ? b.midY() - h / 2 : b.midY() + h / 2});

    // Up and down chevrons in the arrow column.
    const double cx = b.maxX() - kArrowColumn / 2, cy = b.midY();
    const double s = isFlipped() ? -1 : 1;
    ctx.setStrokeColor(a.color);
    ctx.setLineWidth(1.5);
    ctx.setLineCap(LineCap::Round);
    ctx.setLineJoin(LineJoin::Round);
    Path up, down;
    up.moveTo({cx - 3, cy + s * 2}).lineTo({cx, cy + s * 5}).lineTo({cx + 3, cy + s * 2});
    down.moveTo({cx - 3, cy - s * 2}).lineTo({cx, cy - s * 5}).lineTo({cx + 3, cy - s * 2});
    ctx.stroke(up);
    ctx.stroke(down);
}

} // namespace platform::ui
