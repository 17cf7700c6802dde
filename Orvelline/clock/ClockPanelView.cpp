#include "Orvelline/clock/ClockPanelView.hpp"

#include <algorithm>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGrid.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/MeetingLink.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/panels/TimeScrubber.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/Window.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using platform::Rect;
using platform::ui::View;
using ViewPtr = std::shared_ptr<View>;

namespace {

platform::intl::Calendar panelCalendar() {
    auto cal = platform::intl::Calendar::current();
    cal.setFirstWeekday(CalendarSwitches::firstWeekday());
    return cal;
}

bool panelSetting(const char* key, bool fallback) {
    return platform::Defaults::standard().getBool(key).value_or(fallback);
}

std::string panelDate(double t, const char* pattern) { return platform::intl::formatDate(t, pattern); }

// The shown month: this month moved by the panel's offset.
std::pair<int64_t, int64_t> shownMonth(const platform::intl::Calendar& cal, double now, int offset) {
    const int year = cal.component(platform::intl::CalendarField::year, now).value_or(2026);
    const int month = cal.component(platform::intl::CalendarField::month, now).value_or(1);
    return MonthGrid::offset(year, month, offset);
}

// The Gregorian date at `t` in a zone (empty: the local one), comparable as text.
std::string gregorianDay(double t, const std::string& zone) {
    return platform::intl::formatDate(t, "yyyy-MM-dd", {"en_US_POSIX@calendar=gregorian", zone});
}

void sendPanelAction(const std::weak_ptr<void>& target, const PanelSelector& action, View& sender) {
    if (!action) return;
    if (auto t = target.lock()) action(t, sender);
}

} // namespace

ClockPanelView::ClockPanelView(double width, std::weak_ptr<void> target, PanelSelector settingsAction,
                               PanelSelector calendarRequestAction)
    : View(Rect{0, 0, width, 10}), target_(std::move(target)), settingsAction_(std::move(settingsAction)),
      calendarRequestAction_(std::move(calendarRequestAction)) {
    setIdentifier("clock-panel");
    rebuild();
}

std::optional<double> ClockPanelView::pickedDate() const {
    if (!selectedDay) return std::nullopt;
    const auto cal = panelCalendar();
    const auto [year, month] = shownMonth(cal, platform::Clock::wall(), monthOffset);
    return cal.date(int(year), int(month), *selectedDay, 12);
}

std::string ClockPanelView::dayMarker(const WorldClock& clock, double t) {
    if (!clock.hasKnownZone()) return {};
    const std::string there = gregorianDay(t, clock.timezone), here = gregorianDay(t, {});
    if (there > here) return "  +1d";
    if (there < here) return "  \u22121d";
    return {};
}

void ClockPanelView::rebuild() {
    // The old bands stay alive until the next rebuild: the control whose
    // press asked for this one may still be on the stack.
    retired_ = subviews();
    for (const auto& v : retired_) v->removeFromSuperview();
    scrubbed_.clear();
    const double w = frame().size.width;
    const double now = platform::Clock::wall();
    const auto cal = panelCalendar();
    const auto picked = pickedDate();
    const double shownDay = picked.value_or(now);

    std::vector<ViewPtr> bands;
    bands.push_back(Panel::heroDate(panelDate(shownDay, "EEEE, MMMM d, yyyy"),
                                    dateMetaLine(shownDay, picked ? std::optional<double>(now) : std::nullopt, cal),
                                    w));
    if (panelSetting(worldClocksKey, true))
        for (auto& b : worldClockBands(w, now)) bands.push_back(std::move(b));

    if (CalendarSwitches::showsCalendar()) {
        bands.push_back(Panel::divider(w));
        const auto [year, month] = shownMonth(cal, now, monthOffset);
        const double first = cal.date(int(year), int(month), 1, 12).value_or(now);
        bands.push_back(Panel::monthHeader(
            panelDate(first, "MMMM yyyy"), w, monthOffset != 0, [this] { stepMonth(monthOffset - 1); },
            [this] { stepMonth(monthOffset + 1); }, [this] { stepMonth(0); }));
        const int firstWeekday = cal.firstWeekday();
        auto grid = std::make_shared<MonthGridView>(MonthGrid::build(year, month, firstWeekday),
                                                    CalendarSwitches::showsWeekNumbers(), firstWeekday);
        grid->selectedDay = selectedDay;
        grid->onPick = [this](int day) { pick(day); };
        const platform::Size g = grid->frame().size;
        auto band = std::make_shared<View>(Rect{0, 0, w, g.height + 4});
        grid->setFrameOrigin({(w - g.width) / 2, 2});
        band->addSubview(grid);
        bands.push_back(band);
    }

    bands.push_back(Panel::divider(w));
    for (auto& b : eventBands(w, shownDay)) bands.push_back(std::move(b));
    if (addingEvent) bands.push_back(newEventRow(w, shownDay));

    auto panel = [](const std::shared_ptr<void>& t) { return *static_cast<ClockPanelView**>(t.get()); };
    bands.push_back(Panel::footer(
        w, {{"+ Event", self_, [panel](const std::shared_ptr<void>& t, View&) { panel(t)->toggleAddEvent(); }},
            {"Copy Date", self_, [panel](const std::shared_ptr<void>& t, View&) { panel(t)->copyDate(); }},
            {"Clock Settings\u2026", target_, settingsAction_}}));
    Panel::mount(bands, *this, w);
    PanelPresenter::shared().resizeToFit(*this);
}

std::vector<ViewPtr> ClockPanelView::worldClockBands(double w, double now) {
    std::vector<ViewPtr> bands;
    const auto clocks = WorldClocks::load();
    bands.push_back(Panel::divider(w));
    auto accessory = std::make_shared<View>(Rect{0, 0, 66, 18});
    accessory->addSubview(std::make_shared<Panel::ActionButton>(Rect{0, 0, 20, 18}, "plus", "+", "Add a city",
                                                                [this] { addCityMenu(); }));
    accessory->addSubview(std::make_shared<Panel::ActionButton>(
        Rect{24, 0, 42, 18}, std::nullopt, editingClocks ? "Done" : "Edit",
        editingClocks ? "Finish editing" : "Edit cities", [this] { toggleEditing(); }));
    bands.push_back(Panel::sectionHeader("World clock", w, accessory));
    if (clocks.empty()) {
        bands.push_back(Panel::actionRowClosure(std::nullopt, "Add your first city", "\uFF0B", w,
                                                [this] { addCityMenu(); }));
        return bands;
    }
    const bool scrubber = !editingClocks && panelSetting(timeTravelKey, false);
    const size_t shown = std::min(clocks.size(), maxClocks);
    for (size_t i = 0; i < shown; ++i) {
        const WorldClock& c = clocks[i];
        if (editingClocks) {
            bands.push_back(clockEditRow(c, i, w));
        } else if (scrubber) {
            auto row = std::make_shared<View>(Rect{0, 0, w, Panel::rowH});
            auto flag = Panel::label(c.flag, Theme::ui(14), platform::Color::label());
            const platform::Size f = flag->frame().size;
            flag->setFrameOrigin({16, (Panel::rowH - f.height) / 2});
            row->addSubview(flag);
            auto city = Panel::label(c.city, Theme::ui(13), platform::Color::label());
            city->setFrame({f.width + 24, 4, w - 152, 18});
            row->addSubview(city);
            auto time = Panel::label(c.timeText(now) + dayMarker(c, now),
                                     platform::Font::monospacedDigit(13, platform::FontWeight::Medium),
                                     platform::Color::secondaryLabel());
            time->setAlignment(platform::TextAlignment::Right);
            time->setFrame({w - 126, 4, 110, 18});
            row->addSubview(time);
            scrubbed_.emplace_back(c, time);
            bands.push_back(row);
        } else {
            // Another day there says so: "3:35 AM  +1d" is tomorrow's morning.
            bands.push_back(
                Panel::actionRow(c.flag, c.city, c.timeText(now) + dayMarker(c, now), w, target_, settingsAction_));
        }
    }
    if (scrubber) {
        auto bar = std::make_shared<TimeScrubber>(Rect{0, 0, w, 26});
        bar->onChange = [base = now, pairs = scrubbed_](int minutes) {
            const double t = base + minutes * 60.0;
            for (const auto& [clock, label] : pairs) label->setText(clock.timeText(t) + dayMarker(clock, t));
        };
        bands.push_back(bar);
    }
    return bands;
}

std::shared_ptr<View> ClockPanelView::clockEditRow(const WorldClock& clock, size_t index, double w) {
    auto row = std::make_shared<View>(Rect{0, 0, w, Panel::rowH});
    row->addSubview(std::make_shared<Panel::ActionButton>(Rect{12, 4, 20, 18}, "minus.circle", "\u2212",
                                                          "Remove " + clock.city,
                                                          [this, city = clock.city] { removeCity(city); }));
    auto name = Panel::label(clock.flag + " " + clock.city, Theme::ui(13), platform::Color::label());
    name->setFrame({38, 4, w - 82, 18});
    row->addSubview(name);
    if (index > 0)
        row->addSubview(std::make_shared<Panel::ActionButton>(Rect{w - 36, 4, 20, 18}, "arrow.up", "\u2191",
                                                              "Move " + clock.city + " up",
                                                              [this, city = clock.city] { moveUp(city); }));
    return row;
}

std::vector<ViewPtr> ClockPanelView::eventBands(double w, double shownDay) {
    std::vector<ViewPtr> bands;
    auto& store = CalendarStore::shared();
    const auto picked = pickedDate();
    if (store.hasAccess()) {
        const auto events = store.events(EventWindow::today, shownDay);
        std::string title = "Today";
        if (picked) {
            const auto cal = panelCalendar();
            const bool thisYear = cal.component(platform::intl::CalendarField::year, *picked) ==
                                  cal.component(platform::intl::CalendarField::year, platform::Clock::wall());
            title = panelDate(*picked, thisYear ? "EEEE d MMMM" : "EEEE d MMMM yyyy");
        }
        bands.push_back(Panel::sectionHeader(title, w));
        for (size_t i = 0; i < std::min(events.size(), maxEvents); ++i) {
            const auto& e = events[i];
            const std::string when = e.allDay ? "all day" : e.start ? panelDate(*e.start, "h:mm a") : std::string();
            const std::string name = e.title.value_or("(no title)");
            const auto link = MeetingLink::find({e.url, e.location, e.notes});
            if (link) bands.push_back(Panel::joinRow(name, when, *link, w));
            else bands.push_back(Panel::row(std::nullopt, name, when, w));
        }
        if (events.size() > maxEvents)
            bands.push_back(
                Panel::row(std::nullopt, "and " + std::to_string(events.size() - maxEvents) + " more", "", w));
        if (events.empty()) bands.push_back(Panel::row(std::nullopt, "No events", "", w));
    } else if (calendarRequestAction_) {
        bands.push_back(Panel::sectionHeader("Today", w));
        auto band = std::make_shared<View>(Rect{0, 0, w, 30});
        auto ask = std::make_shared<platform::ui::Button>();
        ask->setTitle("Show your events here");
        ask->setBordered(false);
        ask->setRefusesFirstResponder(true);
        ask->showsFocusRing = false;
        ask->setFont(Theme::ui(13));
        ask->setContentTintColor(Theme::gold());
        ask->action = [target = target_, request = calendarRequestAction_](platform::ui::Control& sender) {
            sendPanelAction(target, request, sender);
        };
        ask->sizeToFit();
        ask->setFrame({12, 4, ask->frame().size.width + 8, 22});
        band->addSubview(ask);
        bands.push_back(band);
    }
    return bands;
}

std::shared_ptr<View> ClockPanelView::newEventRow(double w, double day) {
    auto band = std::make_shared<View>(Rect{0, 0, w, saveFailed_ ? 50.0 : 32.0});
    const double fieldY = saveFailed_ ? 22 : 4;
    eventField_ = platform::ui::TextField::field(draft_, "New event on " + panelDate(day, "EEE MMM d") + ". Return saves.");
    eventField_->setFrame({16, fieldY, w - 32, 24});
    eventField_->setFont(Theme::ui(12.5));
    eventField_->action = [this](platform::ui::Control&) { saveNewEvent(); };
    band->addSubview(eventField_);
    if (saveFailed_) {
        auto line = Panel::label(notSavedText, Theme::ui(11), platform::Color::systemRed());
        line->setFrame({18, 2, w - 36, 16});
        band->addSubview(line);
    }
    return band;
}

// ---- Actions ------------------------------------------------------------------

std::shared_ptr<platform::ui::Menu> ClockPanelView::cityMenu() {
    auto menu = std::make_shared<platform::ui::Menu>();
    const auto stored = WorldClocks::load();
    for (const auto& c : WorldClockCatalog::all()) {
        auto item = menu->addItem(c.flag + " " + c.city, [this](platform::ui::MenuItem& m) {
            if (const auto* city = std::any_cast<std::string>(&m.representedObject)) toggleCity(*city);
        });
        item->representedObject = c.city;
        const bool on = std::any_of(stored.begin(), stored.end(), [&](const WorldClock& s) { return s.city == c.city; });
        item->state = on ? platform::ui::ControlState::On : platform::ui::ControlState::Off;
    }
    return menu;
}

void ClockPanelView::addCityMenu() {
    const platform::Size s = frame().size;
    cityMenu()->popUp(nullptr, {s.width - 76, s.height - 90}, this);
}

void ClockPanelView::changedClocks(const std::vector<WorldClock>& clocks) {
    WorldClocks::save(clocks);
    SettingsBridge::run(SettingsBridge::syncClock);
    Stats::record("settings.change");
}

void ClockPanelView::toggleCity(const std::string& city) {
    const WorldClock* entry = WorldClockCatalog::find(city);
    if (!entry) return;
    auto clocks = WorldClocks::load();
    const auto it = std::find_if(clocks.begin(), clocks.end(), [&](const WorldClock& c) { return c.city == city; });
    if (it != clocks.end()) clocks.erase(it);
    else clocks.push_back(*entry);
    changedClocks(clocks);
    rebuild();
}

void ClockPanelView::toggleEditing() {
    editingClocks = !editingClocks;
    rebuild();
}

void ClockPanelView::removeCity(const std::string& city) {
    auto clocks = WorldClocks::load();
    std::erase_if(clocks, [&](const WorldClock& c) { return c.city == city; });
    changedClocks(clocks);
    rebuild();
}

void ClockPanelView::moveUp(const std::string& city) {
    auto clocks = WorldClocks::load();
    const auto it = std::find_if(clocks.begin(), clocks.end(), [&](const WorldClock& c) { return c.city == city; });
    if (it != clocks.end() && it != clocks.begin()) {
        std::iter_swap(it, it - 1);
        changedClocks(clocks);
    }
    rebuild();
}

void ClockPanelView::stepMonth(int to) {
    monthOffset = to;
    selectedDay.reset();
    Stats::record("calendar.step");
    rebuild();
}

void ClockPanelView::pick(int day) {
    if (selectedDay == day) selectedDay.reset();
    else selectedDay = day;
    rebuild();
}

void ClockPanelView::toggleAddEvent() {
    if (CalendarStore::shared().hasAccess()) {
        addingEvent = !addingEvent;
        saveFailed_ = false;
        draft_.clear();
        rebuild();
        if (addingEvent && eventField_ && window()) window()->makeFirstResponder(eventField_.get());
        return;
    }
    sendPanelAction(target_, calendarRequestAction_, *this);
}

void ClockPanelView::saveNewEvent() {
    if (!eventField_) return;
    std::string title = eventField_->text();
    const auto notBlank = [](char c) { return c != ' ' && c != '\t'; };
    title.erase(title.begin(), std::find_if(title.begin(), title.end(), notBlank));
    title.erase(std::find_if(title.rbegin(), title.rend(), notBlank).base(), title.end());
    if (title.empty()) {
        addingEvent = false;
        saveFailed_ = false;
        draft_.clear();
        rebuild();
        return;
    }
    const double now = platform::Clock::wall();
    std::optional<double> start = pickedDate();
    if (!start) {
        // The next whole hour of today; at 23:xx that is 23:00, already begun.
        const auto cal = panelCalendar();
        const int hour = std::min(cal.component(platform::intl::CalendarField::hour, now).value_or(0) + 1, 23);
        start = cal.wallTime(now, hour, 0, 0, platform::intl::RepeatedTime::first);
    }
    const bool saved = CalendarStore::shared().createEvent(title, start.value_or(now));
    Stats::record("calendar.event_add");
    if (!saved) {
        // Kept open with the text, so the person sees it did not go in.
        Refusal::signal();
        saveFailed_ = true;
        draft_ = eventField_->text();
        rebuild();
        return;
    }
    addingEvent = false;
    saveFailed_ = false;
    draft_.clear();
    rebuild();
}

void ClockPanelView::copyDate() {
    const bool option = platform::ws::WindowServer::shared().modifierFlags() & platform::ui::modifier::option;
    const double date = pickedDate().value_or(platform::Clock::wall());
    const std::string text = panelDate(date, option ? "yyyy-MM-dd" : "EEEE, MMMM d, yyyy");
    auto& board = platform::ui::Pasteboard::general();
    board.clearContents();
    platform::ui::PasteboardItem item;
    item.setString(text, platform::ui::Pasteboard::stringType);
    board.writeItems({std::move(item)});
}

} // namespace orv
