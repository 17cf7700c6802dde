#include "Orvelline/readouts/ComposerSheet.hpp"

#include <algorithm>
#include <any>
#include <map>
#include <utility>
#include <vector>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/readouts/ComposerParts.hpp"
#include "Orvelline/readouts/ElementChip.hpp"
#include "Orvelline/readouts/ItemPreview.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace {

using platform::Color;
using platform::Rect;
using platform::ui::View;

std::shared_ptr<platform::ui::TextField> sheetLabel(const std::string& text, const platform::Font& font,
                                                    const Color& color, const Rect& frame) {
    auto label = platform::ui::TextField::label(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setFrame(frame);
    return label;
}

} // namespace

ComposerSheet& ComposerSheet::shared() {
    static ComposerSheet sheet;
    return sheet;
}

ComposerSheet::ComposerSheet() : composition_(CompositionStore::battery()) {}

ComposerSheet::~ComposerSheet() {
    // The panel's buttons and chips call back into this sheet.
    if (!window_) return;
    window_->onCancel = nullptr;
    ComposerParts::close(window_);
    window_->close();
}

std::string ComposerSheet::focusKey(PowerState state, int index) {
    return std::string(rawValue(state)) + "#" + std::to_string(index);
}

void ComposerSheet::show(platform::ui::Window* over, std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    composition_ = CompositionStore::battery();
    if (!window_) makeWindow();
    rebuild();
    ComposerParts::present(window_, over);
}

void ComposerSheet::makeWindow() {
    window_ = ComposerParts::makePanel(420, [this] { done(); });
    window_->setTitle("Edit the battery item");
}

void ComposerSheet::rebuild() {
    if (!window_) return;
    const int rows = composition_.perState ? 4 : 1;
    const double h = rowHeight * rows + 148;
    auto content = std::make_shared<View>(Rect{0, 0, ComposerParts::width, h});

    ComposerParts::addHeading(*content, "What the battery item prints", h - 34, h - 68);

    auto perState = platform::ui::Button::checkbox(
        "A different design for each power state",
        [this](platform::ui::Control& sender) { togglePerState(sender); });
    perState->setState(composition_.perState ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
    perState->setFont(Theme::ui(12));
    perState->setFrame({22, h - 96, 516, 20});
    perState->setIdentifier("perState");
    content->addSubview(perState);

    std::vector<PowerState> states;
    if (composition_.perState) states.assign(allPowerStates.begin(), allPowerStates.end());
    else states.push_back(PowerState::draining);
    double y = h - 188;
    for (PowerState state : states) {
        content->addSubview(stateRow(state, ComposerParts::width, y, rowHeight));
        y -= rowHeight;
    }

    auto doneButton = ComposerParts::addButtons(*content, 12, [this] { done(); }, [this] { resetToDefault(); });

    window_->setContentSize({ComposerParts::width, h});
    window_->setContentView(content);
    // A rebuild runs inside an action of the body it replaces (a chip's key,
    // the checkbox, the Add menu): the old body lives until the next one.
    retired_ = std::exchange(body_, content);
    // The sheet opens with the keyboard on a control that destroys nothing.
    window_->setInitialFirstResponder(doneButton.get());
}

std::shared_ptr<View> ComposerSheet::stateRow(PowerState state, double rowWidth, double y, double height) {
    auto row = std::make_shared<View>(Rect{0, y, rowWidth, height});
    row->setIdentifier(std::string("row.") + std::string(rawValue(state)));
    if (composition_.perState) {
        row->addSubview(sheetLabel(std::string(title(state)), Theme::ui(12, platform::FontWeight::Semibold),
                                   Color::label(), {22, 68, 160, 16}));
        row->addSubview(sheetLabel(std::string(explanation(state)), Theme::ui(11), Color::tertiaryLabel(),
                                   {22, 52, 220, 14}));
    }

    auto strip = ItemPreview::strip(composition_, state, 190, 30);
    strip->setFrameOrigin({348, 52});
    strip->setIdentifier("strip");
    row->addSubview(strip);

    const BarElements list = composition_.elements(state);
    const int count = int(list.size());
    double x = 22;
    for (int i = 0; i < count; ++i) {
        auto chip = std::make_shared<ElementChip>(Rect{x, 10, 0, 26});
        chip->configure(list[size_t(i)], i > 0, i < count - 1, count > 1, i, count);
        chip->focusKey = focusKey(state, i);
        std::string tip(explanation(list[size_t(i)]));
        if (count == 1)
            tip += std::string(". This is the last one: to show nothing at all, turn \"") +
                   ElementChip::batterySwitchTitle + "\" off instead.";
        chip->setToolTip(tip);
        chip->onLeft = [this, state, i] { move(state, i, i - 1); };
        chip->onRight = [this, state, i] { move(state, i, i + 1); };
        chip->onRemove = [this, state, i] { removeElement(state, i); };
        row->addSubview(chip);
        x = chip->frame().maxX() + 8;
    }

    std::vector<ComposerParts::AddChoice> choices;
    for (BarElement element : allBarElements)
        choices.push_back({std::string(rawValue(element)), std::string(title(element)),
                           std::string(explanation(element)), [this, state, element] {
                               platform::ui::MenuItem item(std::string(title(element)));
                               item.representedObject = std::map<std::string, std::string>{
                                   {"state", std::string(rawValue(state))}, {"element", std::string(rawValue(element))}};
                               addElement(item);
                           }});
    row->addSubview(ComposerParts::addMenu(std::move(choices), {x, 10, 108, 26}));
    if (list.empty())
        row->addSubview(sheetLabel(emptyText, Theme::ui(11), Color::tertiaryLabel(), {x + 118, 14, 300, 16}));
    return row;
}

void ComposerSheet::commit() {
    (void)CompositionStore::setBattery(composition_);
    SettingsBridge::run(SettingsBridge::syncBattery);
    Stats::record("settings.change");
    if (onChange_) onChange_();
    rebuild();
    if (pendingFocus_ && body_) (void)ElementChip::restoreFocus(*pendingFocus_, *body_);
    pendingFocus_.reset();
}

void ComposerSheet::done() { ComposerParts::close(window_); }

void ComposerSheet::move(PowerState state, int from, int to) {
    BarElements list = composition_.elements(state);
    const int n = int(list.size());
    if (from < 0 || from >= n || to < 0 || to >= n) return;
    std::swap(list[size_t(from)], list[size_t(to)]);
    composition_.set(std::move(list), state);
    pendingFocus_ = focusKey(state, to);
    commit();
}

void ComposerSheet::removeElement(PowerState state, int index) {
    BarElements list = composition_.elements(state);
    const int n = int(list.size());
    if (index < 0 || index >= n || n <= 1) return;
    list.erase(list.begin() + index);
    composition_.set(std::move(list), state);
    pendingFocus_ = focusKey(state, std::min(index, n - 2));
    commit();
}

void ComposerSheet::addElement(const platform::ui::MenuItem& item) {
    const auto* request = std::any_cast<std::map<std::string, std::string>>(&item.representedObject);
    if (!request) return;
    const auto stateName = request->find("state");
    const auto elementName = request->find("element");
    if (stateName == request->end() || elementName == request->end()) return;
    const auto state = powerState(stateName->second);
    const auto element = barElement(elementName->second);
    if (!state || !element) return;
    BarElements list = composition_.elements(*state);
    list.push_back(*element);
    composition_.set(std::move(list), *state);
    commit();
}

void ComposerSheet::togglePerState(platform::ui::Control& sender) {
    auto* box = dynamic_cast<platform::ui::Button*>(&sender);
    const bool on = box ? box->state() == platform::ui::ControlState::On : !composition_.perState;
    composition_.setPerState(on);
    commit();
}

void ComposerSheet::resetToDefault() {
    const auto preset = BatteryPresets::preset(BatteryPresets::defaultID);
    composition_ = preset ? preset->composition : ItemComposition({BarElement::icon, BarElement::percent});
    commit();
}

View* ComposerSheet::initialResponderForSelfTest() {
    composition_ = CompositionStore::battery();
    if (!window_) makeWindow();
    rebuild();
    return window_->initialFirstResponder();
}

} // namespace orv
