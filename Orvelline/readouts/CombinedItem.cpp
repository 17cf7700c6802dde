#include "Orvelline/readouts/CombinedItem.hpp"

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/readouts/CombinedPanelFixture.hpp"
#include "Orvelline/readouts/CombinedPanelVariants.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

using platform::ui::StatusBar;

std::shared_ptr<CombinedItem> CombinedItem::make() { return std::shared_ptr<CombinedItem>(new CombinedItem()); }

CombinedItem::CombinedItem()
    : firstWeekday_(platform::intl::Calendar::current().firstWeekday()), clients_(WeatherSources::realClients()) {}

platform::intl::Calendar CombinedItem::calendar() const {
    auto cal = platform::intl::Calendar::current();
    cal.setFirstWeekday(firstWeekday_);
    return cal;
}

CombinedItem::~CombinedItem() {
    if (item_) StatusBar::system().removeStatusItem(item_);
}

bool CombinedItem::isEnabled() { return CombinedSwitch::isOn(); }

std::shared_ptr<BoundaryTicker> CombinedItem::makeTicker(BoundaryTicker::Fire fire) {
    return BoundaryTicker::make("combined", [] { return tickUnit; }, std::move(fire));
}

BoundaryTicker& CombinedItem::madeTicker() {
    if (!ticker_) {
        std::weak_ptr<CombinedItem> weak = weak_from_this();
        ticker_ = makeTicker([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->render();
            self->refreshWeatherIfStale();
        });
    }
    return *ticker_;
}

platform::AttributedString CombinedItem::barText(const std::optional<WeatherReading>& weather,
                                                 const platform::intl::Calendar& cal, const CombinedStyle& style,
                                                 const CombinedSections& sections) {
    const double now = platform::Clock::wall();
    const auto attributes = BarText::attributes();
    CombinedCompose::Text batteryText;
    if (const auto mac = BatteryService::readMac()) {
        const auto eta = mac->minutesRemaining ? CombinedCompose::Text(CombinedCompose::eta(*mac->minutesRemaining))
                                               : std::nullopt;
        batteryText = CombinedCompose::batterySegment(mac->percent, mac->isPluggedIn, eta, style.battery);
    }
    CombinedCompose::Text weatherText;
    if (weather) weatherText = CombinedCompose::weatherSegment(weather->tempF, style.weather);
    const auto clock = ClockFormat::load().attributedText(now, cal);
    CombinedCompose::Text timeText;
    if (!TarrowinClockHandoff::tarrowinOwnsClockNow()) timeText = clock.string();

    const CombinedCompose::SegmentTexts texts{
        {CombinedSegment::time, timeText}, {CombinedSegment::weather, weatherText}, {CombinedSegment::battery, batteryText}};
    platform::AttributedString line;
    bool first = true;
    for (const auto segment : CombinedCompose::orderedSegments(texts, style, sections)) {
        const bool opens = first;
        const std::string separator = first ? "" : CombinedNames::text(style.separator);
        first = false;
        if (segment == CombinedSegment::time) {
            line.append(separator, attributes);
            line.append(clock);
        } else {
            // With the separator ahead of it, the segment's room sits before its number.
            line.append(BarText::steadyText(separator + *texts.at(segment), attributes, opens));
        }
    }
    if (line.empty()) return platform::AttributedString(emptyText, attributes);
    return line;
}

void CombinedItem::sync() {
    platform::assertMain("CombinedItem::sync");
    if (!isEnabled()) {
        teardown();
        return;
    }
    if (!item_) item_ = OwnStatusItem::make(autosaveName, weak_from_this());
    render();
    madeTicker().start(); // observes once however often it is started
    refreshWeatherIfStale();
}

void CombinedItem::teardown() {
    if (ticker_) ticker_->stop();
    if (item_) StatusBar::system().removeStatusItem(item_);
    item_.reset();
}

void CombinedItem::render() {
    if (!item_ || !item_->button()) return;
    auto button = item_->button();
    button->setAttributedTitle(barText(weather_, calendar(), CombinedStyle::load(), CombinedSections::load()));
    button->setToolTip(toolTip);
}

std::string CombinedItem::previewText() const {
    if (!item_ || !item_->button()) return {};
    const auto& title = item_->button()->attributedTitle();
    return title ? title->string() : item_->button()->title();
}

void CombinedItem::refreshWeatherIfStale() {
    platform::assertMain("CombinedItem::refreshWeatherIfStale");
    const double now = platform::Clock::wall();
    // A clock set back counts as stale rather than blocking fetches until it catches up.
    if (weatherAt_ && now >= *weatherAt_ && now - *weatherAt_ < refreshInterval) return;
    weatherAt_ = now; // before fetching: a failure is not retried within the half hour either
    ++started_;
    const WeatherLocation place = WeatherLocation::load();
    std::weak_ptr<CombinedItem> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::Default, [weak, place, clients = clients_] {
        std::optional<WeatherReading> reading;
        try {
            reading = WeatherSources::fetch(place, clients).first;
        } catch (const std::exception&) {
            // Not reported: the previous reading stays and the next attempt comes in half an hour.
        }
        platform::MainLoop::post([weak, reading = std::move(reading)] {
            auto self = weak.lock();
            if (self) ++self->landed_;
            if (!reading) return;
            if (self) self->weather_ = reading;
            WeatherMirror::publish(*reading);
            if (self) self->render();
        });
    });
}

std::shared_ptr<platform::ui::View> CombinedItem::makePanel() {
    std::weak_ptr<CombinedItem> weak = weak_from_this();
    CombinedPanelVariants::Chrome chrome;
    chrome.settings = [weak] {
        if (auto self = weak.lock()) self->openSettings();
    };
    chrome.edit = [weak] {
        if (auto self = weak.lock()) self->openSectionEditor();
    };
    chrome.toggle = [weak](platform::ui::Button& sender) {
        if (auto self = weak.lock()) self->toggleSection(sender.tag(), sender.state() == platform::ui::ControlState::On);
    };
    return CombinedPanelVariants::stageCards(CombinedPanelFixture::live(weather_, calendar(), CombinedSections::load()),
                                             chrome);
}

void CombinedItem::clicked() {
    platform::assertMain("CombinedItem::clicked");
    if (!item_) return;
    refreshWeatherIfStale();
    PanelPresenter::shared().present(makePanel(), item_->button());
}

void CombinedItem::openSettings() {
    if (SettingsBridge::showSettingsPane) SettingsBridge::showSettingsPane(settingsPane);
}

void CombinedItem::openSectionEditor() { openSettings(); }

void CombinedItem::toggleSection(int tag, bool on) {
    if (tag < 0 || size_t(tag) >= CombinedSections::allKinds.size()) return;
    CombinedSections sections = CombinedSections::load();
    sections.set(CombinedSections::allKinds[size_t(tag)], on);
    sections.save();
    Stats::record("settings.change");
    render();
}

} // namespace orv
