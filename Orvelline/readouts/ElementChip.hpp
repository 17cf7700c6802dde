#pragma once
// One element of a design in a composer: a framed chip with the element's
// title between a move-left and a move-right button, then a remove button.
// It takes the keyboard: Command-Left and Command-Right move it, Delete and
// Forward Delete take it out, and every move, removal and refusal is spoken
// before anything changes. The chip edits nothing itself: it calls back to
// the composer that made it, which rebuilds its rows and gives the focus back
// to the chip with the same focus key. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/battery/ItemComposition.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class ElementChip : public platform::ui::View {
public:
    enum class KeyAction { left, right, remove };

    // The switch a person turns off instead of removing the battery's last element.
    static constexpr const char* batterySwitchTitle = "Show battery in the menu bar";
    static constexpr const char* help = "Command-Left and Command-Right move it; Delete takes it out.";

    explicit ElementChip(platform::Rect frame = {});

    std::function<void()> onLeft;
    std::function<void()> onRight;
    std::function<void()> onRemove;
    // Finds the chip for the same place again after a rebuild; set by the composer.
    std::string focusKey;

    const std::string& title() const { return title_; }
    int index() const { return index_; }
    int total() const { return total_; }
    bool canLeft() const { return canLeft_; }
    bool canRight() const { return canRight_; }
    bool canRemove() const { return canRemove_; }
    const std::string& accessibilityHelp() const { return help_; }

    // Replaces every subview; the chip keeps its origin and height and takes
    // the width its title needs. `offSwitch` names the switch that turns the
    // whole item off, which the disabled remove button points to.
    void configure(const std::string& title, bool canLeft, bool canRight, bool canRemove,
                   const std::string& offSwitch, int index, int total);
    void configure(BarElement element, bool canLeft, bool canRight, bool canRemove = true, int index = 0,
                   int total = 1);
    void configure(const ElementSpec& spec, bool canLeft, bool canRight, bool canRemove,
                   const std::string& enableSwitchTitle, int index = 0, int total = 1);

    // The first chip of the tree (the view itself first, then its subviews in
    // order, depth first) whose focus key is `key`, made its window's first
    // responder; false when none carries the key or it is in no window.
    static bool restoreFocus(const std::string& key, platform::ui::View& in);
    static std::optional<KeyAction> action(uint16_t keyCode, bool command);

    static std::string axLabel(const std::string& title, int index, int total);
    static std::string moveAnnouncement(const std::string& title, int to, int total);
    static std::string removeAnnouncement(const std::string& title, int remaining);
    static std::string refusalAnnouncement(const std::string& title, KeyAction action, int total);
    // Spoken at high priority; an empty text is not posted.
    static void announce(const std::string& text);

    // The buttons: speak and call back, without asking the permissions again
    // (a disabled button cannot be pressed).
    void left();
    void right();
    void remove();

    bool keyDown(const platform::ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    std::string title_;
    int index_ = 0;
    int total_ = 1;
    bool canLeft_ = false;
    bool canRight_ = false;
    bool canRemove_ = false;
    std::string help_;
};

} // namespace orv
