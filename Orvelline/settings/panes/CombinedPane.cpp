// The Combined pane: the combined item's switch, its pieces as chips (order,
// formats, the weather and battery switches), the item drawn at menu-bar
// height, the separator between the pieces and the sections' switches.
#include "Orvelline/settings/panes/CombinedPane.hpp"

#include <algorithm>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/readouts/CombinedStyle.hpp"
#include "Orvelline/settings/panes/CombinedPreview.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using Pane = SettingsWindowController::Pane;

namespace {

void combinedCarry(const std::function<void(ui::MenuItem&)>& action, int tag) {
    ui::MenuItem carrier;
    carrier.tag = tag;
    action(carrier);
}

std::string combinedTrimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

std::optional<CombinedSections::Kind> sectionOf(CombinedSegment segment) {
    if (segment == CombinedSegment::weather) return CombinedSections::Kind::weather;
    if (segment == CombinedSegment::battery) return CombinedSections::Kind::battery;
    return std::nullopt;
}

// Flips one optional segment and stores it; the caller decides what follows.
void flipCombinedSection(CombinedSections::Kind kind, bool on) {
    CombinedSections sections = CombinedSections::load();
    sections.set(kind, on);
    sections.save();
}

} // namespace

void CombinedPane::build(SettingsWindowController& settings, ui::View& canvas) {
    PaneFlow flow(canvas);
    flow.hero("rectangle.3.group", "Combined", "One bar item carrying the time, the temperature and the charge.");
    flow.section("In your menu bar");
    flow.card({PaneRow("Combined item",
                       "Fold the readouts into one compact bar item, freeing bar width for your icons. While it is "
                       "on, the separate Clock, Weather, Battery and Metrics items stay folded inside it.",
                       BoundSwitch::make("combinedEnabled", false,
                                         [] { SettingsBridge::run(SettingsBridge::syncCombined); }))});
    flow.section("The bar item, piece by piece");
    flow.blurb("Click a piece to move it, change its format, or switch it off. This order is the order on the bar. "
               "The dropdown keeps its own layout, with the time as the hero card, because a strip and a stack of "
               "cards are different grammars.");
    flow.legacyBlock([&settings](ui::View& host) { CombinedPane::buildBody(settings, host); });
    flow.blurb("This is the item at real menu-bar height, drawn by the same code the bar uses.");
    flow.custom(std::make_shared<CombinedBarPreview>(), CombinedBarPreview::totalHeight);

    flow.section("Between the pieces");
    auto separator = MenuKitBridge::MKPopUp::make("Separator between the pieces");
    for (CombinedSeparator s : CombinedNames::separators) separator->addItem(CombinedNames::title(s));
    const CombinedStyle style = CombinedStyle::load();
    const auto at = std::find(CombinedNames::separators.begin(), CombinedNames::separators.end(), style.separator);
    separator->selectItem(at == CombinedNames::separators.end() ? 0 : int(at - CombinedNames::separators.begin()));
    separator->action = [&settings](MenuKitBridge::MKPopUp& sender) { settings.pickCombinedSeparator(sender); };
    separator->fit(200);
    flow.card({PaneRow("Separator", "What sits between the pieces on the bar.", separator)});

    flow.section("Sections");
    const CombinedSections sections = CombinedSections::load();
    std::vector<PaneRow> rows;
    for (CombinedSections::Kind kind : CombinedSections::allKinds)
        rows.emplace_back(CombinedSections::title(kind), CombinedSections::subtitle(kind),
                          ActionSwitch::make(sections.isOn(kind), [kind](bool on) {
                              flipCombinedSection(kind, on);
                              SettingsBridge::run(SettingsBridge::syncCombined);
                              platform::NotificationCenter::defaultCenter().post({CombinedBarPreview::changed});
                              return on;
                          }));
    rows.push_back(PaneRow::note("The time is always shown: it is the item's spine, and its format is yours to set on "
                                 "the Clock pane. Switching a section off drops it from the bar text and from the "
                                 "dropdown at the same moment."));
    flow.card(rows);

    flow.section("Where the rest lives");
    flow.card({PaneRow::note("The clock format, the calendar and the world clocks are on the Clock pane. Weather "
                             "location and units are on the Weather pane. What the dropdown shows follows the "
                             "switches above.")});
}

void CombinedPane::buildBody(SettingsWindowController& settings, ui::View& host) {
    const CombinedStyle style = CombinedStyle::load();
    const CombinedSections sections = CombinedSections::load();
    std::vector<std::shared_ptr<ui::Button>> chips;
    std::vector<std::vector<QVMenuSection>> menus;
    std::vector<std::string> names;
    for (size_t i = 0; i < style.order.size(); ++i) {
        const CombinedSegment segment = style.order[i];
        const std::string title = CombinedNames::title(segment);
        const auto kind = sectionOf(segment);
        const bool off = kind && !sections.isOn(*kind);
        auto chip = ui::Button::push(off ? title + " (off)" : title);
        chip->action = nullptr;
        chip->setBezelStyle(ui::BezelStyle::Inline);
        chip->setFont(platform::Font::system(11));
        chip->sizeToFit();
        chip->setToolTip("Move " + title + ", change its format, or switch it off");

        const int tag = int(i) * 10;
        std::vector<QVMenuAction> moves;
        moves.emplace_back("Move left", std::nullopt, std::string("arrow.left"), false,
                           !style.moved(segment, -1).has_value(), std::nullopt, std::nullopt, [&settings, tag] {
                               combinedCarry([&settings](ui::MenuItem& m) { settings.moveCombinedSegment(m); }, tag);
                           });
        moves.emplace_back("Move right", std::nullopt, std::string("arrow.right"), false,
                           !style.moved(segment, +1).has_value(), std::nullopt, std::nullopt, [&settings, tag] {
                               combinedCarry([&settings](ui::MenuItem& m) { settings.moveCombinedSegment(m); },
                                             tag + 1);
                           });
        std::vector<QVMenuSection> sectionsOfMenu{QVMenuSection(std::move(moves), title)};
        std::vector<QVMenuAction> formats;
        if (segment == CombinedSegment::time) {
            formats.emplace_back("Edit the time format\u2026", std::nullopt, std::nullopt, false, false, std::nullopt,
                                 std::nullopt, [&settings] { settings.openClockPaneFromCombined(); });
        } else if (segment == CombinedSegment::weather) {
            for (size_t f = 0; f < CombinedNames::weatherFormats.size(); ++f) {
                const auto format = CombinedNames::weatherFormats[f];
                formats.emplace_back(CombinedNames::title(format), std::nullopt,
                                     format == style.weather ? std::optional<std::string>("checkmark") : std::nullopt,
                                     false, false, std::nullopt, std::nullopt, [&settings, f] {
                                         combinedCarry([&settings](ui::MenuItem& m) { settings.setWeatherFormat(m); },
                                                       int(f));
                                     });
            }
        } else {
            for (size_t f = 0; f < CombinedNames::batteryFormats.size(); ++f) {
                const auto format = CombinedNames::batteryFormats[f];
                formats.emplace_back(CombinedNames::title(format), std::nullopt,
                                     format == style.battery ? std::optional<std::string>("checkmark") : std::nullopt,
                                     false, false, std::nullopt, std::nullopt, [&settings, f] {
                                         combinedCarry([&settings](ui::MenuItem& m) { settings.setBatteryFormat(m); },
                                                       int(f));
                                     });
            }
        }
        sectionsOfMenu.emplace_back(std::move(formats));
        if (kind) {
            const bool on = sections.isOn(*kind);
            std::vector<QVMenuAction> flip;
            flip.emplace_back("Switch " + title + (on ? " off" : " on"), std::nullopt, std::nullopt, false, false,
                              std::nullopt, std::nullopt, [&settings, kind = *kind, on] {
                                  flipCombinedSection(kind, !on);
                                  settings.applyCombinedStyleChange();
                              });
            sectionsOfMenu.emplace_back(std::move(flip));
        }
        chips.push_back(chip);
        menus.push_back(std::move(sectionsOfMenu));
        names.push_back(title + ": move, format, or switch off");
    }

    std::vector<double> widths;
    for (const auto& chip : chips) widths.push_back(chip->frame().width() + 10);
    const double width = host.bounds().width(), top = host.bounds().height();
    const auto placements = CombinedChipLayout::lay(widths, 28, width - 28, top - 24);
    const std::string sepText = combinedTrimmed(CombinedNames::text(style.separator));
    for (size_t i = 0; i < chips.size(); ++i) {
        chips[i]->setFrame(placements[i].chip);
        chips[i]->setAutoresizingMask(ui::autoresize::minYMargin);
        host.addSubview(chips[i]);
        MenuKitBridge::attachMenu(*chips[i], names[i], std::move(menus[i]));
        if (!placements[i].separator) continue;
        auto label = ui::TextField::label(sepText.empty() ? "\u2423" : sepText);
        label->setFont(platform::Font::system(12));
        label->setTextColor(platform::Color::secondaryLabel());
        label->setAlignment(platform::TextAlignment::Center);
        label->setFrame(*placements[i].separator);
        label->setAutoresizingMask(ui::autoresize::minYMargin);
        host.addSubview(label);
    }
}

// ---- Changes

void SettingsWindowController::moveCombinedSegment(const ui::MenuItem& sender) {
    if (sender.tag < 0) return;
    CombinedStyle style = CombinedStyle::load();
    const size_t index = size_t(sender.tag / 10);
    if (index >= style.order.size()) return;
    const auto order = style.moved(style.order[index], sender.tag % 10 != 0 ? 1 : -1);
    if (!order) return;
    style.order = *order;
    style.save();
    applyCombinedStyleChange();
}

void SettingsWindowController::setWeatherFormat(const ui::MenuItem& sender) {
    if (sender.tag < 0 || size_t(sender.tag) >= CombinedNames::weatherFormats.size()) return;
    CombinedStyle style = CombinedStyle::load();
    style.weather = CombinedNames::weatherFormats[size_t(sender.tag)];
    style.save();
    applyCombinedStyleChange();
}

void SettingsWindowController::setBatteryFormat(const ui::MenuItem& sender) {
    if (sender.tag < 0 || size_t(sender.tag) >= CombinedNames::batteryFormats.size()) return;
    CombinedStyle style = CombinedStyle::load();
    style.battery = CombinedNames::batteryFormats[size_t(sender.tag)];
    style.save();
    applyCombinedStyleChange();
}

void SettingsWindowController::pickCombinedSeparator(MenuKitBridge::MKPopUp& sender) {
    const int index = sender.indexOfSelectedItem();
    if (index < 0 || size_t(index) >= CombinedNames::separators.size()) return;
    CombinedStyle style = CombinedStyle::load();
    style.separator = CombinedNames::separators[size_t(index)];
    style.save();
    applyCombinedStyleChange();
}

void SettingsWindowController::toggleCombinedSection(const ui::MenuItem& sender) {
    const auto kind = sender.tag == 0 ? CombinedSections::Kind::weather : CombinedSections::Kind::battery;
    flipCombinedSection(kind, !CombinedSections::load().isOn(kind));
    applyCombinedStyleChange();
}

void SettingsWindowController::openClockPaneFromCombined() { show(Pane::clock); }

void SettingsWindowController::applyCombinedStyleChange() {
    Stats::record("settings.change");
    SettingsBridge::run(SettingsBridge::syncCombined);
    platform::NotificationCenter::defaultCenter().post({CombinedBarPreview::changed});
    current = Pane::combined;
    if (sidebar) sidebar->selectRow(4, false);
    renderPane();
}

} // namespace orv
