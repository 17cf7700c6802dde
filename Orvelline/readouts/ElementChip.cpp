#include "Orvelline/readouts/ElementChip.hpp"

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/readouts/ComposerParts.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {

namespace {

using platform::Color;
using platform::Rect;

// A small borderless symbol button of the chip, tinted by whether it works.
std::shared_ptr<platform::ui::Button> chipButton(const char* symbol, const std::string& text, const Rect& frame,
                                                 bool enabled, std::function<void()> run) {
    platform::symbols::Configuration config;
    config.pointSize = 10;
    auto image = platform::symbols::symbol(symbol, config, text);
    auto button = image ? platform::ui::Button::withImage(*image) : platform::ui::Button::push(text);
    button->setBordered(false);
    button->setFrame(frame);
    button->setAccessibilityLabel(text);
    button->setEnabled(enabled);
    button->setContentTintColor(enabled ? Color::secondaryLabel() : Color::tertiaryLabel());
    button->action = [run = std::move(run)](platform::ui::Control&) { run(); };
    return button;
}

} // namespace

ElementChip::ElementChip(platform::Rect frame) : View(frame) {}

std::string ElementChip::axLabel(const std::string& title, int index, int total) {
    return title + ", element " + std::to_string(index + 1) + " of " + std::to_string(total);
}

std::string ElementChip::moveAnnouncement(const std::string& title, int to, int total) {
    return title + " moved to position " + std::to_string(to + 1) + " of " + std::to_string(total);
}

std::string ElementChip::removeAnnouncement(const std::string& title, int remaining) {
    return title + " removed. " + std::to_string(remaining) + " element" + (remaining == 1 ? "" : "s") + " left.";
}

std::string ElementChip::refusalAnnouncement(const std::string& title, KeyAction action, int) {
    switch (action) {
    case KeyAction::left: return title + " is already first";
    case KeyAction::right: return title + " is already last";
    case KeyAction::remove: return "An item has to show something, so " + title + " cannot be removed";
    }
    return {};
}

void ElementChip::announce(const std::string& text) {
    if (text.empty()) return;
    platform::ui::feedback::announce(text, platform::ui::feedback::announcementPriorityHigh);
}

std::optional<ElementChip::KeyAction> ElementChip::action(uint16_t keyCode, bool command) {
    constexpr uint16_t forwardDelete = 117;
    switch (keyCode) {
    case platform::ui::keycode::deleteBackward:
    case forwardDelete: return KeyAction::remove;
    case platform::ui::keycode::leftArrow: return command ? std::optional(KeyAction::left) : std::nullopt;
    case platform::ui::keycode::rightArrow: return command ? std::optional(KeyAction::right) : std::nullopt;
    default: return std::nullopt;
    }
}

void ElementChip::configure(const std::string& title, bool canLeft, bool canRight, bool canRemove,
                            const std::string& offSwitch, int index, int total) {
    removeAllSubviews();
    title_ = title;
    index_ = index;
    total_ = total;
    canLeft_ = canLeft;
    canRight_ = canRight;
    canRemove_ = canRemove;

    setAccessibilityRole("AXGroup");
    setAccessibilityLabel(axLabel(title, index, total));
    help_ = help;

    auto label = platform::ui::TextField::label(title);
    label->setFont(Theme::ui(11));
    label->setTextColor(Color::label());
    label->sizeToFit();
    const double w = label->frame().size.width;
    label->setFrame({24, 5, w, 16});
    label->setIdentifier("chip.title");

    auto leftButton = chipButton("chevron.left", "Move " + title + " left", {6, 4, 16, 18}, canLeft, [this] { left(); });
    leftButton->setIdentifier("chip.left");
    auto rightButton =
        chipButton("chevron.right", "Move " + title + " right", {w + 28, 4, 16, 18}, canRight, [this] { right(); });
    rightButton->setIdentifier("chip.right");
    auto removeButton = chipButton("xmark", "Remove " + title, {w + 46, 4, 16, 18}, canRemove, [this] { remove(); });
    removeButton->setIdentifier("chip.remove");
    if (canRemove) {
        removeButton->setToolTip("Take " + platform::intl::asciiLower(title) + " out of the menu bar item");
    } else {
        removeButton->setAccessibilityLabel(title + " cannot be removed; an item has to show something");
        removeButton->setToolTip("An item has to show something. Turn \"" + offSwitch + "\" off instead.");
    }
    addSubview(leftButton);
    addSubview(label);
    addSubview(rightButton);
    addSubview(removeButton);

    setFrameSize({w + 68, frame().size.height});
    setNeedsDisplay();
}

void ElementChip::configure(BarElement element, bool canLeft, bool canRight, bool canRemove, int index, int total) {
    configure(std::string(orv::title(element)), canLeft, canRight, canRemove, batterySwitchTitle, index, total);
}

void ElementChip::configure(const ElementSpec& spec, bool canLeft, bool canRight, bool canRemove,
                            const std::string& enableSwitchTitle, int index, int total) {
    configure(spec.title, canLeft, canRight, canRemove, enableSwitchTitle, index, total);
}

bool ElementChip::restoreFocus(const std::string& key, platform::ui::View& in) {
    ElementChip* found = nullptr;
    in.visit([&](platform::ui::View& v) {
        auto* chip = dynamic_cast<ElementChip*>(&v);
        if (chip && chip->focusKey == key) found = chip;
        return found == nullptr;
    });
    if (!found || !found->window()) return false;
    return found->window()->makeFirstResponder(found);
}

// The callback may rebuild the composer and drop this chip: it is kept
// alive until the call returns, and nothing of it is touched afterwards.
void ElementChip::left() {
    auto keep = shared_from_this();
    announce(moveAnnouncement(title_, index_ - 1, total_));
    if (onLeft) onLeft();
}

void ElementChip::right() {
    auto keep = shared_from_this();
    announce(moveAnnouncement(title_, index_ + 1, total_));
    if (onRight) onRight();
}

void ElementChip::remove() {
    auto keep = shared_from_this();
    announce(removeAnnouncement(title_, total_ - 1));
    if (onRemove) onRemove();
}

bool ElementChip::keyDown(const platform::ui::Event& e) {
    const auto act = action(uint16_t(e.keyCode), (e.modifierFlags & platform::ui::modifier::command) != 0);
    if (!act) return View::keyDown(e);
    const bool allowed = *act == KeyAction::left ? canLeft_ : *act == KeyAction::right ? canRight_ : canRemove_;
    if (!allowed) {
        announce(refusalAnnouncement(title_, *act, total_));
        Refusal::signal();
        return true;
    }
    switch (*act) {
    case KeyAction::left: left(); break;
    case KeyAction::right: right(); break;
    case KeyAction::remove: remove(); break;
    }
    return true;
}

bool ElementChip::becomeFirstResponder() {
    setNeedsDisplay();
    return true;
}

bool ElementChip::resignFirstResponder() {
    setNeedsDisplay();
    return true;
}

void ElementChip::draw(platform::Context& ctx, const platform::Rect&) {
    ctx.setFillColor(Color::controlBackground());
    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(1);
    const auto frame = platform::Path::roundedRect(bounds().insetBy(0.5, 0.5), 7);
    ctx.fill(frame);
    ctx.stroke(frame);
    if (isFirstResponder()) {
        // The keyboard focus ring: the accent, half strength, as the system draws it.
        ctx.setStrokeColor(Color::controlAccent().withAlpha(0.5));
        ctx.setLineWidth(2);
        ctx.stroke(platform::Path::roundedRect(bounds().insetBy(1.5, 1.5), 6));
    }
}

} // namespace orv
