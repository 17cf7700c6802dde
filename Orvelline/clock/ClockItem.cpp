#include "Orvelline/clock/ClockItem.hpp"

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/clock/ClockPanelView.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

using platform::ui::StatusBar;

namespace {
// "1:30PM || Nov 29" is read "1:30PM, Nov 29": a run of bars with the spaces
// around it becomes a comma.
std::string spokenSeparators(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t bars = text.find('|', i);
        if (bars == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        size_t from = bars, to = bars;
        while (from > i && text[from - 1] == ' ') --from;
        while (to < text.size() && text[to] == '|') ++to;
        while (to < text.size() && text[to] == ' ') ++to;
        out.append(text, i, from - i);
        out += ", ";
        i = to;
    }
    return out;
}


platform::intl::Calendar clockCalendar() {
    auto cal = platform::intl::Calendar::current();
    const auto stored = platform::Defaults::standard().get(ClockItem::firstWeekdayKey);
    const auto weekday = stored && stored->isNumber() ? stored->asInteger() : std::nullopt;
    cal.setFirstWeekday(weekday ? int(*weekday) : 1);
    return cal;
}

std::string fullDateTooltip(double now, const platform::intl::Calendar& cal) {
    return platform::intl::formatFullDateShortTime(now, cal, platform::intl::defaultLocale());
}

} // namespace

std::shared_ptr<ClockItem> ClockItem::make() { return std::shared_ptr<ClockItem>(new ClockItem()); }

ClockItem::ClockItem() : format_(ClockFormat::load()) {}

ClockItem::~ClockItem() {
    if (!(overflowObserver_ == platform::ObserverToken()))
        platform::NotificationCenter::defaultCenter().removeObserver(overflowObserver_);
    if (item_) StatusBar::system().removeStatusItem(item_);
}

bool ClockItem::isEnabled() {
    return ReadoutSwitches::isOn(enabledKey, true) && !CombinedSwitch::isOn() &&
           !TarrowinClockHandoff::tarrowinOwnsClockNow();
}

BoundaryTicker& ClockItem::madeTicker() {
    if (!ticker_) {
        std::weak_ptr<ClockItem> weak = weak_from_this();
        ticker_ = BoundaryTicker::make(
            "clock",
            [weak] {
                auto self = weak.lock();
                return self && self->format_.showsSeconds() ? 1.0 : 60.0;
            },
            [weak] {
                if (auto self = weak.lock()) self->render();
            });
    }
    return *ticker_;
}

void ClockItem::sync() {
    platform::assertMain("ClockItem::sync");
    if (!isEnabled()) {
        stop();
        return;
    }
    if (!item_) item_ = OwnStatusItem::make(autosaveName, weak_from_this());
    if (overflowObserver_ == platform::ObserverToken()) {
        std::weak_ptr<ClockItem> weak = weak_from_this();
        overflowObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            WeatherOverflow::changed, platform::Delivery::MainQueue, [weak](const platform::Notification&) {
                auto self = weak.lock();
                if (!self) return;
                self->lastRendered_.clear();
                self->render();
            });
    }
    // A format saved in the settings window shows at once.
    format_ = ClockFormat::load();
    lastRendered_.clear();
    render();
    if (madeTicker().observerCount() == 0) madeTicker().observe();
    madeTicker().arm();
}

void ClockItem::stop() {
    if (ticker_) ticker_->stop();
    if (item_) StatusBar::system().removeStatusItem(item_);
    item_.reset();
    lastRendered_.clear();
}

void ClockItem::reloadFormat() {
    platform::assertMain("ClockItem::reloadFormat");
    format_ = ClockFormat::load();
    lastRendered_.clear();
    if (!item_) {
        render();
        return;
    }
    render();
    madeTicker().arm(); // a format that gained or lost its seconds switches now
}

void ClockItem::render() {
    if (!item_ || !item_->button()) return;
    const double now = platform::Clock::wall();
    const auto cal = clockCalendar();
    const auto addition = WeatherOverflow::clockAddition(WeatherMirror::last(), WeatherOverflow::overflowed());
    const std::string key =
        (addition ? addition->symbol + addition->text : std::string()) + format_.plainText(now, cal);
    if (key == lastRendered_) return;
    lastRendered_ = key;
    const StatusBar::Changes together;
    auto button = item_->button();
    const auto barText = format_.attributedText(now, cal);
    std::string tip = fullDateTooltip(now, cal);
    if (addition) {
        auto image = platform::symbols::symbol(addition->symbol, {}, "Weather");
        if (!image) image = platform::symbols::symbol(fallbackSymbol, {}, "Weather");
        if (image) image->setTemplate(true);
        button->setImage(image);
        platform::AttributedString title(addition->text, WeatherItem::barTitleAttributes());
        title.append(barText);
        button->setAttributedTitle(title);
        if (const auto& reading = WeatherMirror::last())
            tip += "\n" + WeatherLocation::load().label + ": " + std::to_string(reading->tempF) + "\u00B0F, " +
                   reading->shortForecast + " (the weather item is in the menu bar\u2019s overflow \u00BB)";
    } else {
        button->setImage(std::nullopt);
        button->setAttributedTitle(barText);
    }
    // The badge is a picture in the title; the label reads its day in words,
    // and a drawn separator ("||") as a pause, not as two bars.
    button->setAccessibilityLabel(spokenSeparators((addition ? addition->text : std::string()) +
                                                   format_.plainText(now, cal)));
    button->setToolTip(tip);
}

std::shared_ptr<platform::ui::View> ClockItem::makePanel() {
    auto settings = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<ClockItem*>(target.get())->openClockPrefs();
    };
    auto request = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<ClockItem*>(target.get())->requestCalendarAccess();
    };
    return std::make_shared<ClockPanelView>(Panel::width, weak_from_this(), settings, request);
}

void ClockItem::clicked() {
    platform::assertMain("ClockItem::clicked");
    PanelPresenter::shared().present(makePanel(), item_ ? item_->button() : nullptr);
}

void ClockItem::openClockPrefs() {
    if (SettingsBridge::showSettingsPane) SettingsBridge::showSettingsPane(settingsPane);
}

void ClockItem::requestCalendarAccess() {
    std::weak_ptr<ClockItem> weak = weak_from_this();
    CalendarStore::shared().requestAccess([weak](bool granted) {
        auto self = weak.lock();
        if (!granted) {
            CalendarStore::shared().openSettings();
            return;
        }
        if (self && self->item_) PanelPresenter::shared().present(self->makePanel(), self->item_->button());
    });
}

void ClockItem::openCalendarSettings() { CalendarStore::shared().openSettings(); }

} // namespace orv
