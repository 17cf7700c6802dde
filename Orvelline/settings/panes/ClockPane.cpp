// The Clock pane: the clock's switch, its bar format built from pieces (a
// ready-made format or chips to change, remove or add), what the dropdown
// shows, the first day of the week, calendar access and the calendars whose
// events show, and the world cities, beside a live copy of the dropdown.
#include "Orvelline/settings/panes/ClockPane.hpp"

#include <algorithm>
#include <set>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/CalendarGlyph.hpp"
#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/clock/ClockCatalogs.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/settings/panes/ClockDropdownPreview.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;
using M = PaneFlow::Metrics;
using Pane = SettingsWindowController::Pane;

namespace {

constexpr const char* kOpenBox = "\u2423";

// A literal's chip title: its text with every space shown as an open box.
std::string clockChipText(const std::string& literal) {
    if (literal.empty()) return kOpenBox;
    std::string out;
    for (char c : literal) out += c == ' ' ? std::string(kOpenBox) : std::string(1, c);
    return out;
}

// Runs a kit menu's choice through a plain menu item made for the call.
void clockCarry(const std::function<void(ui::MenuItem&)>& action, int tag, std::any object = {}) {
    ui::MenuItem carrier;
    carrier.tag = tag;
    carrier.representedObject = std::move(object);
    action(carrier);
}

std::shared_ptr<ui::TextField> clockSmallLabel(const std::string& text, const platform::Font& font,
                                               const platform::Color& color) {
    auto label = ui::TextField::label(text);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

std::optional<platform::Image> calendarDot(const std::string& hex) {
    const auto color = colorFromHex(hex);
    if (!color) return std::nullopt;
    return platform::Image::withHandler({10, 10}, false, [c = *color](platform::Context& ctx, const Rect& r) {
        ctx.setFillColor(c);
        ctx.fill(platform::Path::ellipse(r));
        return true;
    });
}

void endFormatEdit(SettingsWindowController& controller, const ClockFormat& format) {
    format.save();
    SettingsBridge::run(SettingsBridge::syncClock);
    Stats::record("settings.change");
    controller.renderPane();
}

} // namespace

// ---- The pane

void ClockPane::build(SettingsWindowController& settings, ui::View& canvas) {
    PaneFlow flow(canvas);
    flow.hero("clock", "Clock", "The date and time readout, and the calendar behind it.");
    flow.section("In your menu bar");
    std::vector<PaneRow> rows{PaneRow("Show the clock in the menu bar",
                                      "The readout itself; the calendar and world clocks sit behind it.",
                                      BoundSwitch::make("clockEnabled", false,
                                                        [] { SettingsBridge::run(SettingsBridge::syncClock); }))};
    if (auto held = ruleHoldNote("clock", "clockEnabled", "the clock")) rows.push_back(PaneRow::note(*held));
    if (TarrowinClockHandoff::tarrowinOwnsClockNow())
        rows.push_back(PaneRow::note(
            "Tarrowin Calendar is showing the time in your menu bar, so Orvelline's clock steps aside to keep one "
            "clock on the bar. It comes back by itself when Tarrowin Calendar quits or shows only the date."));
    else if (CombinedItem::isEnabled())
        rows.push_back(PaneRow::note(
            "The clock is currently FOLDED INTO THE COMBINED ITEM, so there is no separate clock icon on the bar. The "
            "format you set below is the one the Combined item shows. Its weather and battery sections have their own "
            "switches on the Combined pane."));
    flow.card(rows);
    flow.space(M::sectionAbove);
    flow.legacyBlock([&settings](ui::View& host) { ClockPane::buildBody(settings, host); });
}

void ClockPane::buildBody(SettingsWindowController& settings, ui::View& host) {
    const double top = host.bounds().height();
    const double hostWidth = host.bounds().width();
    const unsigned pinTop = ui::autoresize::minYMargin;

    auto preview = ClockDropdownPreview::make({28, 0, ClockDropdownPreview::width, 1});
    preview->setFrameOrigin({28, std::max(top - preview->frame().height(), 20.0)});
    preview->setAutoresizingMask(pinTop);
    host.addSubview(preview);
    settings.livePreviews.push_back(preview);

    const double x0 = 28 + preview->frame().width() + 32;
    const double column = hostWidth - x0 - 28;
    double y = top; // the top edge of the next item
    auto put = [&](const std::shared_ptr<ui::View>& view, double x, double height) {
        view->setFrame({x, y - height, view->frame().width(), height});
        view->setAutoresizingMask(pinTop);
        host.addSubview(view);
    };

    auto formatLabel = Theme::sectionLabel("Menu bar format");
    formatLabel->setFrame({x0, 0, column, M::sectionLabelH});
    put(formatLabel, x0, M::sectionLabelH);
    y -= M::sectionLabelH + M::sectionBelow;

    // Ready-made formats; "Custom" only for a format that is none of them.
    const ClockFormat format = ClockFormat::load();
    auto presets = MenuKitBridge::MKPopUp::make("Menu bar format");
    for (const auto& preset : ClockPresets::all()) presets->addItem(preset.name);
    const int chosen = ClockPresets::indexOf(format);
    if (chosen < 0) {
        presets->addItem("Custom");
        presets->selectItem(presets->numberOfItems() - 1);
    } else {
        presets->selectItem(chosen);
    }
    presets->action = [&settings](MenuKitBridge::MKPopUp& sender) { settings.pickClockPreset(sender); };
    presets->fit(std::min(column, 320.0));
    put(presets, x0, presets->frame().height());
    y -= presets->frame().height() + 12;

    auto build = clockSmallLabel("Or build it piece by piece", platform::Font::system(11, platform::FontWeight::Medium),
                                 platform::Color::secondaryLabel());
    build->setFrame({x0, 0, column, 16});
    put(build, x0, 16);
    y -= 16 + 8;

    // The chips wrap before any chip that would pass the column's right
    // edge, even at the start of a row.
    double x = x0;
    auto placeChip = [&](const std::shared_ptr<ui::Button>& chip, double advanceGap) {
        if (x + chip->frame().width() > x0 + column) {
            y -= 28;
            x = x0;
        }
        chip->setFrame({x, y - 22, chip->frame().width(), 22});
        chip->setAutoresizingMask(pinTop);
        host.addSubview(chip);
        x += chip->frame().width() + advanceGap;
    };
    for (size_t i = 0; i < format.tokens.size(); ++i) {
        const ClockToken& token = format.tokens[i];
        const bool literal = token.kind() == ClockToken::Kind::literal;
        auto chip = ui::Button::push(literal ? clockChipText(token.literalText()) : ClockTokenCatalog::label(token));
        if (literal) {
            chip->setBordered(false);
            chip->setFont(platform::Font::monospacedDigit(12));
            chip->setContentTintColor(platform::Color::secondaryLabel());
            chip->sizeToFit();
            chip->setFrameSize({std::max(12.0, chip->frame().width()), 22});
        } else {
            chip->setBezelStyle(ui::BezelStyle::Inline);
            chip->setFont(platform::Font::system(11));
            chip->sizeToFit();
            chip->setFrameSize({chip->frame().width() + 8, 22});
        }
        placeChip(chip, literal ? 2 : 4);
        MenuKitBridge::attachMenu(*chip,
                                  literal ? std::string("Separator text: change or remove")
                                          : ClockTokenCatalog::label(token) + ": change or remove",
                                  settings.tokenSections(int(i)));
    }
    auto add = ui::Button::push("+");
    add->setBezelStyle(ui::BezelStyle::Inline);
    add->setFont(platform::Font::system(11));
    add->setFrameSize({30, 22});
    placeChip(add, 4);
    std::vector<QVMenuAction> pieces;
    for (const auto& entry : ClockTokenCatalog::all())
        pieces.emplace_back(entry.label, std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt,
                            [&settings, code = entry.token.encoded()] {
                                clockCarry([&settings](ui::MenuItem& m) { settings.appendToken(m); }, 0, code);
                            });
    MenuKitBridge::attachMenu(*add, "Add a piece to the format", {QVMenuSection(std::move(pieces))});
    y -= 22 + 12;

    auto note = Theme::blurbToPlace(
        "Click a piece to change or remove it. The default is your own format, decoded token by token.");
    note->setFont(Theme::ui(11));
    note->setTextColor(platform::Color::secondaryLabel());
    note->setFrame({x0, 0, column, 34});
    put(note, x0, 34);
    y -= 34 + 14;

    auto dropdownLabel = Theme::sectionLabel("In the dropdown");
    dropdownLabel->setFrame({x0, 0, column, M::sectionLabelH});
    put(dropdownLabel, x0, M::sectionLabelH);
    y -= M::sectionLabelH + M::sectionBelow;

    auto dropdownSwitch = [&settings](const char* key) {
        return BoundSwitch::make(key, false, [&settings] {
            SettingsBridge::run(SettingsBridge::syncClock);
            settings.rebuildLivePreviews();
        });
    };
    auto card = PaneFlow::rowsCard(column, {
                                               PaneRow("Month calendar", std::nullopt, dropdownSwitch("calendarEnabled")),
                                               PaneRow("Week numbers", std::nullopt, dropdownSwitch("calendarWeekNumbers")),
                                               PaneRow("World clocks", std::nullopt, dropdownSwitch("worldClocksEnabled")),
                                               PaneRow("Time-travel scrubber", std::nullopt, dropdownSwitch("clockTimeTravel")),
                                           });
    put(card, x0, card->frame().height());
    y -= card->frame().height() + 14;

    auto weekStart = MenuKitBridge::MKPopUp::make("First day of the week");
    weekStart->addItems({"Weeks start Sunday", "Weeks start Monday"});
    const auto storedWeekday = platform::Defaults::standard().get(CalendarSwitches::firstWeekdayKey);
    const bool monday = storedWeekday && storedWeekday->isNumber() && storedWeekday->asInteger() == 2;
    weekStart->selectItem(monday ? 1 : 0);
    weekStart->action = [&settings](MenuKitBridge::MKPopUp& sender) { settings.pickFirstWeekday(sender); };
    weekStart->fit(std::min(column, 220.0));
    put(weekStart, x0, weekStart->frame().height());
    y -= weekStart->frame().height() + 10;

    // The calendar block by access state.
    const CalendarStore::Access access = CalendarStore::shared().access();
    if (access == CalendarStore::Access::granted) {
        auto button = ui::Button::push("Calendars in the dropdown\u2026",
                                       [&settings](ui::Control&) { settings.editCalendars(); });
        button->setFrame({x0, 0, std::min(column, 260.0), 30});
        put(button, x0, 30);
        y -= 30 + 8;
    } else {
        const bool notAsked = access == CalendarStore::Access::notAsked;
        const std::string body =
            notAsked ? "Orvelline can list today's events beneath the month grid, read right here on your Mac."
                     : "Calendar access is switched off for Orvelline, so macOS will not ask again. One click opens "
                       "the exact pane; tick Orvelline and the dropdown fills in.";
        const double bodyWidth = column - 190;
        const double bodyHeight = PaneFlow::textHeight(body, bodyWidth);
        const double height = std::max(bodyHeight + 68, 92.0);
        y -= 4;
        auto box = std::make_shared<ui::Box>(Rect{x0, 0, column, height}, ui::BoxType::Custom);
        box->fillColor = platform::Color::controlBackground();
        box->borderColor = platform::Color::separator();
        box->borderWidth = 1;
        box->cornerRadius = 8;
        put(box, x0, height);
        auto title = clockSmallLabel("Show your events under the calendar",
                                     platform::Font::system(12, platform::FontWeight::Semibold),
                                     platform::Color::label());
        title->setFrame({14, height - 28 - 18, column - 14 - 20 - 110 - 8, 18});
        box->addSubview(title);
        auto text = Theme::blurbToPlace(body);
        text->setFont(platform::Font::system(11));
        text->setTextColor(platform::Color::secondaryLabel());
        text->setFrame({14, height - 28 - 18 - 6 - bodyHeight, bodyWidth, bodyHeight});
        box->addSubview(text);
        // 110 pt, not wider: the card's title keeps the room it needs.
        auto button = ui::Button::push(notAsked ? "Turn On" : "Open Settings",
                                       [&settings](ui::Control&) { settings.grantCalendarAccess(); });
        button->setFrame({column - 20 - 110, (height - 30) / 2, 110, 30});
        box->addSubview(button);
        auto status = clockSmallLabel(notAsked ? "Status: not yet asked" : "Status: switched off",
                                      platform::Font::system(11), Theme::caption());
        status->setFrame({14, 9, bodyWidth, 14});
        box->addSubview(status);
        y -= height + 8;
    }

    auto cities = ui::Button::push("Cities in the dropdown (" + std::to_string(WorldClocks::load().size()) + ")\u2026",
                                   [&settings](ui::Control&) { settings.editCities(); });
    cities->setFrame({x0, 0, std::min(column, 260.0), 30});
    put(cities, x0, 30);
}

std::vector<QVMenuSection> SettingsWindowController::tokenSections(int index) {
    std::vector<QVMenuAction> pieces;
    for (const auto& entry : ClockTokenCatalog::all())
        pieces.emplace_back(entry.label, std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt,
                            [this, index, code = entry.token.encoded()] {
                                platform::ValueDict carried{{"index", platform::Value(index)},
                                                            {"token", platform::Value(code)}};
                                clockCarry([this](ui::MenuItem& m) { replaceToken(m); }, 0, carried);
                            });
    std::vector<QVMenuAction> edits;
    // Its dialog runs on the next turn, once the menu has closed: run from the
    // menu's close path it would wait for input the loop never hands out.
    std::weak_ptr<int> alive = alive_;
    edits.emplace_back("Custom text\u2026", std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt,
                       [this, alive, index] {
                           platform::MainLoop::performOnTurn([this, alive, index] {
                               if (alive.lock()) clockCarry([this](ui::MenuItem& m) { customLiteral(m); }, index);
                           });
                       });
    edits.emplace_back("Remove", std::nullopt, std::nullopt, true, false, std::nullopt, std::nullopt,
                       [this, index] { clockCarry([this](ui::MenuItem& m) { removeToken(m); }, index); });
    return {QVMenuSection(std::move(pieces)), QVMenuSection(std::move(edits))};
}

// ---- Format edits

void SettingsWindowController::appendToken(const ui::MenuItem& sender) {
    const auto* code = std::any_cast<std::string>(&sender.representedObject);
    if (!code) return;
    const auto token = ClockToken::decode(*code);
    if (!token) return;
    ClockFormat format = ClockFormat::load();
    format.tokens.push_back(*token);
    endFormatEdit(*this, format);
}

void SettingsWindowController::replaceToken(const ui::MenuItem& sender) {
    const auto* dict = std::any_cast<platform::ValueDict>(&sender.representedObject);
    if (!dict) return;
    const auto index = dict->find("index");
    const auto code = dict->find("token");
    if (index == dict->end() || code == dict->end() || !index->second.isNumber() || !index->second.asInteger() || !code->second.asString())
        return;
    const auto token = ClockToken::decode(*code->second.asString());
    if (!token) return;
    ClockFormat format = ClockFormat::load();
    const int64_t i = *index->second.asInteger();
    if (i >= 0 && size_t(i) < format.tokens.size()) format.tokens[size_t(i)] = *token;
    endFormatEdit(*this, format);
}

void SettingsWindowController::customLiteral(const ui::MenuItem& sender) {
    const int index = sender.tag;
    const QVDialogResult answer = MenuKitBridge::run(MenuKitBridge::separatorText(), window);
    if (answer.kind != QVDialogResult::Kind::confirmed) return;
    const std::string typed = answer.text.value_or("");
    ClockFormat format = ClockFormat::load();
    const bool existing = index >= 0 && size_t(index) < format.tokens.size();
    // An empty text is no piece: it would show as a chip like a space's.
    if (typed.empty()) {
        if (!existing) return;
        format.tokens.erase(format.tokens.begin() + index);
    } else if (existing) {
        format.tokens[size_t(index)] = ClockToken::literal(typed);
    } else {
        format.tokens.push_back(ClockToken::literal(typed));
    }
    endFormatEdit(*this, format);
}

void SettingsWindowController::removeToken(const ui::MenuItem& sender) {
    ClockFormat format = ClockFormat::load();
    if (sender.tag >= 0 && size_t(sender.tag) < format.tokens.size())
        format.tokens.erase(format.tokens.begin() + sender.tag);
    if (format.tokens.empty()) format = ClockFormat::kelvaroDefault();
    endFormatEdit(*this, format);
}

void SettingsWindowController::pickClockPreset(MenuKitBridge::MKPopUp& sender) {
    const int index = sender.indexOfSelectedItem();
    const auto& presets = ClockPresets::all();
    if (index < 0 || size_t(index) >= presets.size()) return; // "Custom"
    endFormatEdit(*this, presets[size_t(index)].format);
}

// ---- The dropdown's settings

void SettingsWindowController::rebuildLivePreviews() {
    for (const auto& preview : livePreviews)
        if (preview) preview->build();
}

void SettingsWindowController::pickFirstWeekday(MenuKitBridge::MKPopUp& sender) {
    const int64_t weekday = sender.indexOfSelectedItem() == 1 ? 2 : 1;
    (void)platform::Defaults::standard().set(CalendarSwitches::firstWeekdayKey, platform::Value(weekday));
    SettingsBridge::run(SettingsBridge::syncClock);
    rebuildLivePreviews();
}

void SettingsWindowController::grantCalendarAccess() {
    CalendarStore& store = CalendarStore::shared();
    std::weak_ptr<int> alive = alive_;
    if (store.access() == CalendarStore::Access::notAsked) {
        store.requestAccess([this, alive](bool granted) {
            if (!alive.lock()) return;
            if (!granted) CalendarStore::shared().openSettings();
            rebuildLivePreviews();
            if (current == Pane::clock) renderPane();
            SettingsBridge::run(SettingsBridge::syncClock);
        });
    } else {
        store.openSettings();
    }
    if (calendarVerifyTimer) platform::MainLoop::cancel(*calendarVerifyTimer);
    calendarVerifyTimer = platform::MainLoop::repeating(
        2.0,
        [this, alive] {
            if (!alive.lock()) return;
            if (CalendarStore::shared().access() != CalendarStore::Access::granted) return;
            if (calendarVerifyTimer) platform::MainLoop::cancel(*calendarVerifyTimer);
            calendarVerifyTimer.reset();
            SettingsBridge::run(SettingsBridge::syncClock);
            rebuildLivePreviews();
            if (current == Pane::clock) renderPane();
        },
        platform::TimerModes::Default, 0.5);
}

void SettingsWindowController::editCalendars() {
    auto menu = ui::Menu::make();
    const auto calendars = CalendarStore::shared().allCalendars();
    if (calendars.empty()) {
        menu->addItem("No calendars available")->setEnabled(false);
    } else {
        const auto stored =
            platform::Defaults::standard().getStringArray(CalendarStore::disabledIDsKey).value_or(std::vector<std::string>{});
        const std::set<std::string> disabled(stored.begin(), stored.end());
        menu->addItem("Tick a calendar to show its events")->setEnabled(false);
        menu->addSeparator();
        for (const auto& calendar : calendars) {
            auto item = menu->addItem(calendar.title, [this](ui::MenuItem& m) { toggleCalendar(m); });
            item->state = disabled.count(calendar.identifier) ? ui::ControlState::Off : ui::ControlState::On;
            item->representedObject = calendar.identifier;
            if (auto dot = calendarDot(calendar.color)) item->image = dot;
        }
    }
    if (!window || !window->contentView()) return;
    const auto& content = window->contentView();
    menu->popUp(nullptr, {content->bounds().midX(), content->bounds().midY()}, content.get());
}

void SettingsWindowController::toggleCalendar(const ui::MenuItem& sender) {
    const auto* id = std::any_cast<std::string>(&sender.representedObject);
    if (!id) return;
    auto& defaults = platform::Defaults::standard();
    const auto stored = defaults.getStringArray(CalendarStore::disabledIDsKey).value_or(std::vector<std::string>{});
    std::set<std::string> disabled(stored.begin(), stored.end());
    if (!disabled.erase(*id)) disabled.insert(*id);
    platform::ValueArray out;
    for (const auto& each : disabled) out.emplace_back(each);
    (void)defaults.set(CalendarStore::disabledIDsKey, platform::Value(std::move(out)));
    SettingsBridge::run(SettingsBridge::syncClock);
    Stats::record("settings.change");
    rebuildLivePreviews();
}

void SettingsWindowController::editCities() {
    auto menu = ui::Menu::make();
    menu->addItem("Tick a city to show it in the dropdown")->setEnabled(false);
    menu->addSeparator();
    const auto stored = WorldClocks::load();
    for (const auto& city : WorldClockCatalog::all()) {
        auto item = menu->addItem(city.flag + " " + city.city, [this](ui::MenuItem& m) { toggleCity(m); });
        const bool ticked = std::any_of(stored.begin(), stored.end(), [&](const WorldClock& c) { return c.city == city.city; });
        item->state = ticked ? ui::ControlState::On : ui::ControlState::Off;
        item->representedObject = city.city;
    }
    if (!window || !window->contentView()) return;
    const auto& content = window->contentView();
    menu->popUp(nullptr, {content->bounds().midX(), content->bounds().midY()}, content.get());
}

void SettingsWindowController::toggleCity(const ui::MenuItem& sender) {
    const auto* name = std::any_cast<std::string>(&sender.representedObject);
    if (!name) return;
    const WorldClock* city = WorldClockCatalog::find(*name);
    if (!city) return;
    // An emptied list reads back as the six built-in cities, as the
    // dropdown's own menu has it; the "World clocks" switch hides the block.
    auto clocks = WorldClocks::load();
    const auto found = std::find_if(clocks.begin(), clocks.end(), [&](const WorldClock& c) { return c.city == *name; });
    if (found != clocks.end()) clocks.erase(found);
    else clocks.push_back(*city);
    WorldClocks::save(clocks);
    SettingsBridge::run(SettingsBridge::syncClock);
    Stats::record("settings.change");
    renderPane();
}

} // namespace orv
