#pragma once
// The controls settings rows carry: a switch bound to a setting, a switch
// whose change another owner decides, the help dot that explains a setting
// in a popover, and the ring of a hero that reports how tidy the bar is.
// Each is its own target. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Switch.hpp"

namespace platform::ui {
class Popover;
}

namespace orv {

// The size of a plain switch (38 x 22 when it has none of its own).
platform::Size switchSize();

// A switch that stores its setting: the readout switches through the
// display setup's readouts, any other key in the standard defaults. It shows
// the person's own setting, also while a rule holds the item the other way
// (the pane says so beside it: `ruleHoldNote`); a flip takes the item back
// from the rule.
class BoundSwitch : public platform::ui::Switch {
public:
    BoundSwitch(std::string key, bool fallback, std::function<void()> after);
    static std::shared_ptr<BoundSwitch> make(std::string key, bool fallback, std::function<void()> after);

    const std::string key;
    // The pane's reaction, run after the new state is stored.
    const std::function<void()> after;

    // The click's action, the switch already showing the requested state:
    // stores, drops a rule's hold, counts, runs `after`, then tells the
    // rules. A store that refuses the change (a full settings file) changes
    // nothing else: the switch goes back and the pane, built again, says why
    // under the switch's row.
    void flip();

    // The switch whose last flip could not be stored, and the sentence its
    // card shows; kept until that switch stores or Settings closes.
    struct Refusal {
        std::string key;
        std::string sentence;
    };
    static std::optional<Refusal>& refusal();
    // The sentence to show under a row whose control is, or holds, the
    // refused switch.
    static std::optional<std::string> refusalUnder(const platform::ui::View& control);
};

// While a rule holds a readout ("weather") the way its switch (`key`) does
// not say, or the same way: which rule holds it, and what the person's own
// switch says; none while no rule holds it. `what` names the item in the
// sentence ("the weather").
std::optional<std::string> ruleHoldNote(const std::string& module, const std::string& key, const std::string& what);
// The rules' holds of the readouts now, as one text to compare.
std::string ruleHoldsNow();

// A switch whose change `write` makes and answers: the switch shows the
// state in effect afterwards, so a refused change springs back.
class ActionSwitch : public platform::ui::Switch {
public:
    ActionSwitch(bool isOn, std::function<bool(bool requested)> write);
    static std::shared_ptr<ActionSwitch> make(bool isOn, std::function<bool(bool requested)> write);

    const std::function<bool(bool)> write;
    void flip();
};

// A small "?" button that explains a setting in a popover; a second click
// closes it.
class HelpDot : public platform::ui::Button {
public:
    explicit HelpDot(std::string prose);
    static std::shared_ptr<HelpDot> make(std::string prose);
    // A view holding `view` with a dot 8 pt to its right, both centred.
    static std::shared_ptr<platform::ui::View> beside(const std::shared_ptr<platform::ui::View>& view,
                                                      const std::string& prose);

    const std::string prose;
    // The popover shown now; none while closed.
    std::shared_ptr<platform::ui::Popover> popover;
    void show();

private:
    // The press on the dot that closed the popover as a press outside it.
    bool closedByOwnPress_ = false;
};

// A progress ring: the tidy fraction as a gold arc from the top, and in the
// middle "?" (unknown), "✓" (nothing pending) or the number pending.
class HealthRing : public platform::ui::View {
public:
    HealthRing(double fraction, int pending, bool unknown = false, double side = 44);

    const double fraction;
    const int pending;
    const bool unknown;

    // What the middle shows and whether it is in gold (else the caption colour).
    std::string centreText() const;
    bool centreInGold() const { return !unknown && pending >= 1; }
    bool drawsArc() const { return fraction > 0.01; }

    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    std::string accessibilityRole() const override { return "AXProgressIndicator"; }
    std::string accessibilityValue() const override { return centreText(); }
};

} // namespace orv
