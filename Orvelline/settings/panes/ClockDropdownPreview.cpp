#include "Orvelline/settings/panes/ClockDropdownPreview.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/clock/WorldClock.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;

namespace {

std::shared_ptr<ui::TextField> previewRow(const std::string& text, const platform::Font& font,
                                          std::optional<platform::Color> color = std::nullopt) {
    auto label = ui::TextField::label(text);
    label->setFont(font);
    label->setTextColor(color.value_or(platform::Color::label()));
    label->sizeToFit();
    return label;
}

bool previewSetting(const char* key, bool missing) {
    return platform::Defaults::standard().getBool(key).value_or(missing);
}

} // namespace

std::shared_ptr<ClockDropdownPreview> ClockDropdownPreview::make(Rect frame) {
    auto preview = std::make_shared<ClockDropdownPreview>(frame);
    preview->startTicking();
    return preview;
}

ClockDropdownPreview::ClockDropdownPreview(Rect frame) : View(frame) {
    build();
}

ClockDropdownPreview::~ClockDropdownPreview() {
    if (tick) platform::MainLoop::cancel(*tick);
}

void ClockDropdownPreview::startTicking() {
    if (tick) platform::MainLoop::cancel(*tick);
    std::weak_ptr<ClockDropdownPreview> weak =
        std::static_pointer_cast<ClockDropdownPreview>(shared_from_this());
    tick = platform::MainLoop::repeating(
        1.0,
        [weak] {
            if (auto preview = weak.lock()) preview->tickOnce();
        },
        platform::TimerModes::Default, 0.4);
}

bool ClockDropdownPreview::showsCalendar() { return previewSetting(CalendarSwitches::enabledKey, true); }
bool ClockDropdownPreview::showsWeekNumbers() { return previewSetting(CalendarSwitches::weekNumbersKey, false); }
int ClockDropdownPreview::firstWeekday() { return CalendarSwitches::firstWeekday(); }
bool ClockDropdownPreview::showsWorldClocks() { return previewSetting("worldClocksEnabled", true); }

std::string ClockDropdownPreview::shownNow() {
    auto cal = platform::intl::Calendar::current();
    cal.setFirstWeekday(firstWeekday());
    const double now = platform::Clock::wall();
    std::string out = ClockFormat::load().plainText(now, cal) + "\n" + platform::intl::formatDate(now, "yyyy-MM-dd") +
                      "\n" + std::to_string(firstWeekday()) + std::to_string(showsCalendar()) +
                      std::to_string(showsWeekNumbers()) + std::to_string(showsWorldClocks());
    if (showsWorldClocks())
        for (const auto& clock : WorldClocks::load()) out += "\n" + clock.flag + clock.city + clock.timeText(now);
    return out;
}

void ClockDropdownPreview::tickOnce() {
    if (shownNow() != shown_) build();
}

void ClockDropdownPreview::build() {
    shown_ = shownNow();
    removeAllSubviews();
    auto cal = platform::intl::Calendar::current();
    const int weekStart = firstWeekday();
    cal.setFirstWeekday(weekStart);
    const double now = platform::Clock::wall();

    // The bar's clock, as plain text.
    auto strip = std::make_shared<ui::Box>(Rect{0, 0, width, stripHeight}, ui::BoxType::Custom);
    strip->fillColor = platform::Color::underPageBackground();
    strip->borderColor = platform::Color::separator();
    strip->borderWidth = 1;
    strip->cornerRadius = 6;
    auto barText = previewRow(ClockFormat::load().plainText(now, cal),
                              platform::Font::monospacedDigit(13, platform::FontWeight::Medium));
    barText->setIdentifier("clockPreview.bar");
    const platform::Size fit = barText->frame().size;
    barText->setFrame({std::max(0.0, (width - fit.width) / 2), (stripHeight - fit.height) / 2,
                       std::min(fit.width, width), fit.height});
    strip->addSubview(barText);

    std::vector<std::shared_ptr<ui::View>> rows;
    rows.push_back(previewRow(platform::intl::formatDate(now, "EEEE, MMMM d, yyyy"),
                              platform::Font::system(12, platform::FontWeight::Semibold)));
    if (showsWorldClocks()) {
        rows.push_back(previewRow("World Clock", platform::Font::system(10, platform::FontWeight::Semibold),
                                  platform::Color::secondaryLabel()));
        const auto clocks = WorldClocks::load();
        for (size_t i = 0; i < clocks.size() && i < maxClocks; ++i)
            rows.push_back(previewRow(clocks[i].flag + " " + clocks[i].city + "   " + clocks[i].timeText(now),
                                      platform::Font::system(12)));
    }
    std::shared_ptr<MonthGridView> month;
    if (showsCalendar()) {
        const int year = cal.component(platform::intl::CalendarField::year, now).value_or(2026);
        const int monthOfYear = cal.component(platform::intl::CalendarField::month, now).value_or(1);
        const bool weeks = showsWeekNumbers();
        month = std::make_shared<MonthGridView>(MonthGrid::build(year, monthOfYear, weekStart), weeks, weekStart);
        rows.push_back(month);
    }
    rows.push_back(previewRow("Clock Settings\u2026", platform::Font::system(12), platform::Color::secondaryLabel()));

    double sum = 0;
    for (const auto& row : rows) sum += row->frame().height();
    const double bodyHeight = 24 + sum + 5 * double(rows.size() - 1);
    auto body = std::make_shared<ui::Box>(Rect{0, 0, width, bodyHeight}, ui::BoxType::Custom);
    body->fillColor = platform::Color::controlBackground();
    body->borderColor = platform::Color::separator();
    body->borderWidth = 1;
    body->cornerRadius = 10;
    double y = bodyHeight - 12;
    for (const auto& row : rows) {
        const platform::Size size = row->frame().size;
        y -= size.height;
        const double x = row == month ? (width - size.width) / 2 : 14;
        row->setFrame({x, y, std::min(size.width, width - x - (row == month ? 0 : 14)), size.height});
        body->addSubview(row);
        y -= 5;
    }

    setFrameSize({width, bodyHeight + 40});
    body->setFrameOrigin({0, 0});
    strip->setFrameOrigin({0, bodyHeight + 10});
    addSubview(body);
    addSubview(strip);
}

} // namespace orv
