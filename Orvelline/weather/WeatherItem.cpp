#include "Orvelline/weather/WeatherItem.hpp"

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/SunTimes.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/weather/WeatherPanelView.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

using platform::ui::StatusBar;

namespace {

constexpr size_t kConditionCharacters = 18;

// The first `n` user-perceived characters.
std::string firstCharacters(const std::string& text, size_t n) {
    const auto bounds = platform::intl::graphemeBoundaries(text);
    if (!bounds || bounds->size() <= n + 1) return text;
    return text.substr(0, (*bounds)[n]);
}

std::optional<platform::Image> templateSymbol(const std::string& name, const std::string& description) {
    auto image = platform::symbols::symbol(name, {}, description);
    if (!image) image = platform::symbols::symbol(WeatherItem::placeholderSymbol, {}, "Weather");
    if (image) image->setTemplate(true);
    return image;
}

std::string barTitle(const WeatherReading& r, const ElementIDs& design) {
    std::string title;
    for (const auto& id : design) {
        if (id == "temp") title += " " + std::to_string(r.tempF) + "\u00B0";
        else if (id == "feels" && r.feelsLikeF() != r.tempF) title += " (" + std::to_string(r.feelsLikeF()) + "\u00B0)";
        else if (id == "precip" && r.precipChance) title += " " + std::to_string(*r.precipChance) + "%";
        else if (id == "humidity" && r.humidity) title += " " + std::to_string(*r.humidity) + "%";
        else if (id == "wind" && !r.windSpeed.empty()) title += " " + r.windSpeed;
        else if (id == "condition") title += " " + firstCharacters(r.shortForecast, kConditionCharacters);
        else if (id == "spacer") title += "  ";
    }
    return title;
}

} // namespace

// What one fetch brought back: a reading and its source, or the failure's text.
struct WeatherItem::Outcome {
    std::optional<std::pair<WeatherReading, WeatherSource>> answer;
    std::optional<std::string> zone; // the zone the grid's answer named
    std::string error;
};

std::shared_ptr<WeatherItem> WeatherItem::make() { return std::shared_ptr<WeatherItem>(new WeatherItem()); }

WeatherItem::WeatherItem() : clients_(WeatherSources::realClients()) {}

WeatherItem::~WeatherItem() {
    if (timer_) platform::MainLoop::cancel(timer_);
    if (item_) StatusBar::system().removeStatusItem(item_);
}

platform::TextAttributes WeatherItem::barTitleAttributes() { return BarText::attributes(); }

bool WeatherItem::isEnabled() { return ReadoutSwitches::isOn(enabledKey, true) && !CombinedSwitch::isOn(); }

void WeatherItem::sync() {
    platform::assertMain("WeatherItem::sync");
    if (!isEnabled()) {
        stop();
        return;
    }
    if (!item_) {
        item_ = OwnStatusItem::make(autosaveName, weak_from_this());
        render(); // the placeholder: no reading yet
    }
    refresh();
    if (timer_) platform::MainLoop::cancel(timer_);
    std::weak_ptr<WeatherItem> weak = weak_from_this();
    timer_ = platform::MainLoop::repeating(
        refreshInterval,
        [weak] {
            if (auto self = weak.lock()) self->tick();
        },
        platform::TimerModes::Common);
}

void WeatherItem::stop() {
    if (timer_) platform::MainLoop::cancel(timer_);
    timer_ = 0;
    if (item_) StatusBar::system().removeStatusItem(item_);
    item_.reset();
    reading_.reset();
    readingPlace_.clear();
    lastError_.reset();
    ++generation_; // what is still being fetched lands on nothing
}

void WeatherItem::refresh() {
    platform::assertMain("WeatherItem::refresh");
    const WeatherLocation place = WeatherLocations::active();
    const uint64_t generation = ++generation_;
    std::weak_ptr<WeatherItem> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::Utility, [weak, place, generation, clients = clients_] {
        Outcome outcome;
        try {
            outcome.answer = WeatherSources::fetch(place, clients);
            outcome.zone = WeatherService::gridZone(place);
        } catch (const std::exception& failure) {
            outcome.error = failure.what();
        }
        platform::MainLoop::post([weak, place, generation, outcome = std::move(outcome)] {
            if (auto self = weak.lock()) self->land(generation, place, outcome);
        });
    });
}

void WeatherItem::land(uint64_t generation, const WeatherLocation& place, const Outcome& outcome) {
    ++landed_;
    // A refresh started since, or a stop, supersedes this one: its answer
    // may be for a place that is no longer active.
    if (generation != generation_) return;
    if (outcome.answer) {
        reading_ = outcome.answer->first;
        answeredBy_ = outcome.answer->second;
        readingPlace_ = place.label;
        lastError_.reset();
        // Sunrise and sunset read in the place's own zone once its answer named one.
        if (outcome.zone) (void)WeatherLocations::adoptZone(place, *outcome.zone);
        WeatherMirror::publish(*reading_);
    } else {
        lastError_ = outcome.error;
    }
    render();
}

void WeatherItem::tick() {
    platform::assertMain("WeatherItem::tick");
    if (WeatherLocations::selection() == WeatherLocations::Selection::current()) CurrentLocation::shared().refresh();
    refresh();
}

void WeatherItem::render() {
    if (!item_ || !item_->button()) return;
    auto button = item_->button();
    if (!reading_) {
        button->setImage(templateSymbol(placeholderSymbol, "Weather"));
        button->setAttributedTitle(std::nullopt);
        button->setTitle("");
        button->setToolTip(lastError_ ? "Weather unavailable: " + *lastError_ : "Fetching weather\u2026");
        return;
    }
    const WeatherReading& r = *reading_;
    const ElementIDs design = ReadoutStore::ids(Readouts::weather());
    const bool icon = std::find(design.begin(), design.end(), "icon") != design.end();
    button->setImage(icon ? templateSymbol(r.symbolName(), r.shortForecast) : std::nullopt);
    // Laid out at its widest forms' width: a new reading does not move the items beside it.
    button->setAttributedTitle(BarText::steadyText(barTitle(r, design), barTitleAttributes(), true));
    std::string tip = readingPlace_ + ": " + std::to_string(r.tempF) + "\u00B0F, " + r.shortForecast;
    if (r.feelsLikeF() != r.tempF) tip += " (feels like " + std::to_string(r.feelsLikeF()) + "\u00B0)";
    if (lastError_) tip += "\nLast refresh failed: " + *lastError_;
    button->setToolTip(tip);
}

std::string WeatherItem::previewText() const {
    if (!item_ || !item_->button()) return {};
    const auto& title = item_->button()->attributedTitle();
    return title ? title->string() : item_->button()->title();
}

std::shared_ptr<platform::ui::View> WeatherItem::makePanel() {
    const double now = platform::Clock::wall();
    const std::string label = reading_ ? readingPlace_ : WeatherLocations::active().label;
    auto settings = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<WeatherItem*>(target.get())->openPrefs();
    };
    auto refreshAction = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<WeatherItem*>(target.get())->tick();
    };
    return std::make_shared<WeatherPanelView>(
        reading_, label, lastError_, WeatherSources::attribution(answeredBy_),
        SunTimes::rows(WeatherLocations::activePlace(platform::intl::defaultTimeZone(), now), now), Panel::width,
        weak_from_this(), settings, refreshAction);
}

void WeatherItem::clicked() {
    platform::assertMain("WeatherItem::clicked");
    PanelPresenter::shared().present(makePanel(), item_ ? item_->button() : nullptr);
}

void WeatherItem::openPrefs() {
    if (SettingsBridge::showSettingsPane) SettingsBridge::showSettingsPane(settingsPane);
}

} // namespace orv
