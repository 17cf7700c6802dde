#include "Orvelline/settings/PaneControls.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;

namespace {

bool isReadoutKey(const std::string& key) {
    const auto& keys = ReadoutSwitches::keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::optional<bool> storedBool(const std::string& key) {
    return platform::Defaults::standard().getBool(key);
}

// The person's own setting, never a rule's hold.
bool initialState(const std::string& key, bool fallback) {
    if (isReadoutKey(key)) return ReadoutSwitches::baseline(key, storedBool(key).value_or(fallback));
    return storedBool(key).value_or(fallback);
}

// The person's own switch of a readout as its switch shows it.
bool ownSwitch(const std::string& key) { return initialState(key, false); }

} // namespace

std::optional<std::string> ruleHoldNote(const std::string& module, const std::string& key, const std::string& what) {
    const auto hold = RulesRunner::holdOf(module);
    if (!hold) return std::nullopt;
    const bool own = ownSwitch(key);
    const std::string rule = hold->rule.empty() ? "A rule" : "The rule \u201C" + hold->rule + "\u201D";
    const std::string act = hold->shown ? " shows " : " hides ";
    if (own == hold->shown) return rule + act + what + " now; your own switch is " + (own ? "on" : "off") + " too.";
    return rule + act + what + " now. Your switch stays " + (own ? "on" : "off") + ", and " + what +
           (own ? " comes back" : " leaves the menu bar") + " once the rule no longer holds.";
}

std::string ruleHoldsNow() {
    std::string out;
    for (const auto& module : RulesRunner::readoutModules()) {
        const auto hold = RulesRunner::holdOf(module);
        out += module + (hold ? (hold->shown ? "+" : "-") + hold->rule : std::string()) + ";";
    }
    return out;
}

platform::Size switchSize() {
    static const platform::Size size = [] {
        const platform::Size natural = ui::Switch().intrinsicContentSize();
        return natural.width > 0 && natural.height > 0 ? natural : platform::Size{38, 22};
    }();
    return size;
}

// ---- BoundSwitch

BoundSwitch::BoundSwitch(std::string key, bool fallback, std::function<void()> after)
    : ui::Switch(Rect({0, 0}, switchSize())), key(std::move(key)), after(std::move(after)) {
    setState(initialState(this->key, fallback) ? ui::ControlState::On : ui::ControlState::Off);
}

std::shared_ptr<BoundSwitch> BoundSwitch::make(std::string key, bool fallback, std::function<void()> after) {
    auto s = std::make_shared<BoundSwitch>(std::move(key), fallback, std::move(after));
    std::weak_ptr<BoundSwitch> weak = s;
    s->action = [weak](ui::Control&) {
        if (auto self = weak.lock()) self->flip();
    };
    return s;
}

void BoundSwitch::flip() {
    const bool on = isOn();
    auto& defaults = platform::Defaults::standard();
    const bool stored = isReadoutKey(key) ? ReadoutSwitches::set(key, on) : defaults.set(key, platform::Value(on));
    // The reaction may rebuild the pane and release this switch.
    const auto keep = std::static_pointer_cast<BoundSwitch>(shared_from_this());
    if (!stored) {
        // Nothing changed, so nothing claims it did: the switch shows what is
        // stored, and the pane says why.
        setState(on ? ui::ControlState::Off : ui::ControlState::On);
        const std::string file = platform::fs::baseName(defaults.filePath());
        refusal() = Refusal{key, std::string("Not saved: ") +
                                     (defaults.domainFull() ? "Orvelline's settings file (" + file + ") is full"
                                                            : "Orvelline could not write its settings file (" + file + ")") +
                                     ", so this stays " + (on ? "off." : "on.")};
        SettingsWindowController::shared().renderPane();
        return;
    }
    if (refusal() && refusal()->key == key) refusal().reset();
    const bool dropped = RuleOverlay::personSet(key);
    Stats::record("settings.change");
    if (after) after();
    if (dropped && RuleOverlay::personChanged) RuleOverlay::personChanged();
}

std::optional<BoundSwitch::Refusal>& BoundSwitch::refusal() {
    static std::optional<Refusal> shown;
    return shown;
}

std::optional<std::string> BoundSwitch::refusalUnder(const ui::View& control) {
    if (!refusal()) return std::nullopt;
    if (const auto* s = dynamic_cast<const BoundSwitch*>(&control); s && s->key == refusal()->key)
        return refusal()->sentence;
    for (const auto& sub : control.subviews())
        if (auto found = refusalUnder(*sub)) return found;
    return std::nullopt;
}

// ---- ActionSwitch

ActionSwitch::ActionSwitch(bool isOn, std::function<bool(bool)> write)
    : ui::Switch(Rect({0, 0}, switchSize())), write(std::move(write)) {
    setState(isOn ? ui::ControlState::On : ui::ControlState::Off);
}

std::shared_ptr<ActionSwitch> ActionSwitch::make(bool isOn, std::function<bool(bool)> write) {
    auto s = std::make_shared<ActionSwitch>(isOn, std::move(write));
    std::weak_ptr<ActionSwitch> weak = s;
    s->action = [weak](ui::Control&) {
        if (auto self = weak.lock()) self->flip();
    };
    return s;
}

void ActionSwitch::flip() {
    const bool requested = isOn();
    const bool now = write ? write(requested) : !requested;
    setState(now ? ui::ControlState::On : ui::ControlState::Off);
    Stats::record("settings.change");
}

// ---- HelpDot

HelpDot::HelpDot(std::string prose) : ui::Button(Rect{0, 0, 23, 23}), prose(std::move(prose)) {
    setTitle("?");
    setBezelStyle(ui::BezelStyle::Circular);
    setAccessibilityLabel("Explain this setting");
}

std::shared_ptr<HelpDot> HelpDot::make(std::string prose) {
    auto dot = std::make_shared<HelpDot>(std::move(prose));
    std::weak_ptr<HelpDot> weak = dot;
    dot->action = [weak](ui::Control&) {
        if (auto self = weak.lock()) self->show();
    };
    return dot;
}

void HelpDot::show() {
    if (popover && popover->isShown()) {
        auto closing = std::move(popover);
        popover.reset();
        closing->close();
        return;
    }
    // A press on the dot closes a shown popover as a press outside it before
    // the dot's own action runs: that press only closes.
    const bool closedNow = popover && closedByOwnPress_;
    popover.reset();
    closedByOwnPress_ = false;
    if (closedNow) return;
    const double h = PaneFlow::textHeight(prose, 330);
    auto label = ui::TextField::wrappingLabel(prose);
    label->setFont(Theme::ui(12.5));
    label->setTextColor(platform::Color::label());
    label->setFrame({14, 12, 330, h});
    auto content = std::make_shared<ui::View>(Rect{0, 0, 358, h + 24});
    content->addSubview(label);
    auto shown = ui::Popover::make();
    shown->behavior = ui::PopoverBehavior::Transient;
    shown->animates = false;
    shown->setContentSize({358, h + 24});
    shown->setContentView(content);
    std::weak_ptr<HelpDot> weak = std::static_pointer_cast<HelpDot>(shared_from_this());
    shown->willClose = [weak](ui::Popover&) {
        auto self = weak.lock();
        if (!self) return;
        const auto& e = ui::Application::shared().currentEvent();
        auto pressed = e ? e->window.lock() : nullptr;
        self->closedByOwnPress_ = e && e->isMouseDown() && pressed && pressed.get() == self->window() &&
                                  self->bounds().contains(self->convertFromWindow(e->location));
    };
    popover = shown;
    shown->show(bounds(), shared_from_this(), ui::RectEdge::MaxY);
}

std::shared_ptr<ui::View> HelpDot::beside(const std::shared_ptr<ui::View>& view, const std::string& prose) {
    auto dot = make(prose);
    const platform::Size v = view->frame().size, d = dot->frame().size;
    const double h = std::max(v.height, d.height);
    auto holder = std::make_shared<ui::View>(Rect{0, 0, v.width + 8 + d.width, h});
    view->setFrameOrigin({0, (h - v.height) / 2});
    dot->setFrameOrigin({v.width + 8, (h - d.height) / 2});
    holder->addSubview(view);
    holder->addSubview(dot);
    return holder;
}

// ---- HealthRing

HealthRing::HealthRing(double fraction, int pending, bool unknown, double side)
    : ui::View(Rect{0, 0, side, side}), fraction(std::clamp(fraction, 0.0, 1.0)), pending(pending),
      unknown(unknown) {}

std::string HealthRing::centreText() const {
    if (unknown) return "?";
    if (pending < 1) return "\u2713";
    return std::to_string(pending);
}

void HealthRing::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    const double radius = std::min(b.width(), b.height()) / 2 - 3.5;
    const platform::Point c{b.midX(), b.midY()};
    ctx.setLineWidth(3.5);
    ctx.setStrokeColor(platform::Color::separator());
    ctx.stroke(platform::Path::ellipse({c.x - radius, c.y - radius, 2 * radius, 2 * radius}));
    if (drawsArc()) {
        const double top = std::numbers::pi / 2;
        platform::Path arc;
        arc.arc(c, radius, top, top - fraction * 2 * std::numbers::pi, true);
        ctx.setLineCap(platform::LineCap::Round);
        ctx.setStrokeColor(Theme::gold());
        ctx.stroke(arc);
    }
    platform::TextAttributes a;
    a.font = platform::Font::system(pending < 1 ? 14 : 15, platform::FontWeight::Semibold);
    a.color = centreInGold() ? Theme::gold() : Theme::caption();
    platform::TextLayout text(platform::AttributedString(centreText(), a));
    const platform::Size s = text.size();
    text.draw(ctx, {c.x - s.width / 2, c.y + s.height / 2});
}

} // namespace orv
