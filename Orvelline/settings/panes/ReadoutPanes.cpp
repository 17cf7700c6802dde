// The Weather and Metrics panes: the item's switch, a strip with what it
// reads now, its design gallery with the way into the design editor; the
// weather places and the weather source on the Weather pane.
#include "Orvelline/settings/panes/ReadoutPanes.hpp"

#include <cmath>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/kit/MenuKitBridge.hpp"
#include "Orvelline/readouts/DesignGallery.hpp"
#include "Orvelline/readouts/ItemPreview.hpp"
#include "Orvelline/readouts/ReadoutComposer.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/settings/panes/ClockDropdownPreview.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/weather/WeatherLocationsView.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
using platform::Rect;

namespace {

constexpr const char* kNarrowest =
    "Narrowest first. Every point this item gives back is a point another icon can use, which on a full bar is "
    "the whole game.";

// Gives a block of the pane a new height where it stands: the blocks above
// keep their place, those below move by the difference, and the pane grows
// or shrinks with it. A search under the places list keeps its text and
// results, which a rebuild of the pane would drop.
void resizePaneBlock(ui::View& block, double height) {
    ui::View* canvas = block.superview();
    const double d = height - block.frame().height();
    if (!canvas || std::abs(d) < 0.5) return;
    if (ui::View* outer = canvas->superview())
        outer->setFrameSize({outer->frame().width(), outer->frame().height() + d});
    // The blocks keep their distance from the top, the block with them.
    canvas->setFrameSize({canvas->frame().width(), canvas->frame().height() + d});
    const double bottom = block.frame().minY();
    for (const auto& sub : canvas->subviews())
        if (sub.get() != &block && sub->frame().maxY() <= bottom + 0.5)
            sub->setFrameOrigin({sub->frame().minX(), sub->frame().minY() - d});
    block.setFrame({block.frame().minX(), bottom - d, block.frame().width(), height});
}

} // namespace

std::string SettingsWindowController::previewText(const std::function<std::string()>& hook,
                                                  const std::string& switchKey, const std::string& waiting) {
    const std::string text = hook ? hook() : std::string();
    if (!text.empty()) return text;
    if (RuleOverlay::value(switchKey) == false) return "hidden by a rule"; // the pane names it
    return moduleOn(switchKey) ? waiting : "off";
}

std::shared_ptr<ui::TextField> SettingsWindowController::livePreviewStrip(PaneFlow& flow,
                                                                          std::function<std::string()> source) {
    const double w = flow.contentWidth();
    auto card = Theme::card({0, 0, w, 74});
    card->contentViewMargins = {0, 0};
    flow.custom(card, 74, 0);
    card->layout();
    auto content = card->contentView();
    const double inner = content ? content->frame().width() : w;

    auto heading = Theme::sectionLabel("Right now it reads");
    heading->setFrame({18, 46, inner - 36, 14});
    heading->setAutoresizingMask(ui::autoresize::widthSizable);
    content->addSubview(heading);

    auto strip = std::make_shared<ItemPreview::StripBackdrop>(Rect{18, 12, inner - 36, 30});
    strip->setAutoresizingMask(ui::autoresize::widthSizable);
    content->addSubview(strip);

    auto label = ui::TextField::label(source());
    label->setFont(platform::Font::monospacedDigit(13));
    label->setTextColor(platform::Color::label());
    label->setAlignment(platform::TextAlignment::Right);
    label->setLineBreakMode(platform::LineBreakMode::TruncateHead);
    label->setIdentifier("preview");
    label->setFrame({12, 6, inner - 36 - 24, 18});
    label->setAutoresizingMask(ui::autoresize::widthSizable);
    strip->addSubview(label);
    previewSources.emplace_back(label, std::move(source));
    return label;
}

void SettingsWindowController::readoutSection(PaneFlow& flow, const ReadoutModule& module,
                                              std::function<void()> openEditor) {
    std::weak_ptr<int> alive = alive_;
    const std::string weatherKey = Readouts::weather().key;
    auto gallery = std::make_shared<ReadoutGallery>(
        module, flow.contentWidth(), [this, alive, module, weatherKey](const ElementIDs& ids) {
            ReadoutStore::set(module, ids);
            SettingsBridge::run(module.key == weatherKey ? SettingsBridge::syncWeather : SettingsBridge::syncMetrics);
            Stats::record("settings.change");
            platform::MainLoop::post([this, alive] {
                if (alive.lock()) reloadReadoutGalleries();
            });
        });
    flow.custom(gallery, gallery->frame().height(), 0);
    readoutGalleries.push_back(gallery);
    flow.buttons({{"Edit this design\u2026", [openEditor = std::move(openEditor)](ui::Control&) { openEditor(); }}});
}

void SettingsWindowController::reloadReadoutGalleries() {
    for (const auto& gallery : readoutGalleries)
        if (gallery) gallery->reload();
}

void ReadoutPanes::buildWeather(SettingsWindowController& settings, ui::View& canvas) {
    PaneFlow flow(canvas);
    flow.hero("cloud.sun", "Weather", "Conditions right now where this Mac is, read from the nearest reporting station.");
    flow.section("In your menu bar");
    std::vector<PaneRow> rows{PaneRow("Show weather in the menu bar", "Conditions now; the hourly forecast opens on click.",
                                      BoundSwitch::make("weatherEnabled", false,
                                                        [] { SettingsBridge::run(SettingsBridge::syncWeather); }))};
    if (auto held = ruleHoldNote("weather", "weatherEnabled", "the weather")) rows.push_back(PaneRow::note(*held));
    flow.card(rows);
    settings.livePreviewStrip(flow, [] {
        return SettingsWindowController::previewText(SettingsBridge::previewWeather, "weatherEnabled", "loading\u2026");
    });

    flow.section("Locations");
    flow.blurb("Current Location follows this Mac, so the reading changes when you do. Click a row to put it in the "
               "menu bar; drag to reorder; search to add a city.",
               4);
    auto places = WeatherLocationsView::make();
    std::weak_ptr<int> alive = settings.aliveToken();
    places->onChange = [&settings, alive] {
        SettingsBridge::run(SettingsBridge::syncWeather);
        if (alive.lock()) settings.rebuildLivePreviews();
    };
    std::weak_ptr<WeatherLocationsView> weakPlaces = places;
    places->onHeightChange = [weakPlaces] {
        if (auto view = weakPlaces.lock()) resizePaneBlock(*view, view->neededHeight());
    };
    flow.custom(places, places->neededHeight(), 0);

    flow.section("What it shows");
    flow.blurb(kNarrowest, 4);
    settings.readoutSection(flow, Readouts::weather(), [&settings] { settings.openWeatherComposer(); });

    flow.section("Source");
    auto source = MenuKitBridge::MKPopUp::make("Weather source");
    source->addItems({"Automatic", "National Weather Service"});
    source->selectItem(WeatherSources::current() == WeatherSource::nws ? 1 : 0);
    source->action = [&settings](MenuKitBridge::MKPopUp& sender) { settings.pickWeatherSource(sender); };
    source->fit(320);
    auto holder = std::make_shared<ui::View>();
    source->setFrameOrigin({0, 0});
    holder->addSubview(source);
    flow.custom(holder, 38, 0);
    flow.blurb("Inside the United States the reading comes straight from the National Weather Service's public "
               "interface, with no account and no third party. Elsewhere it comes from Apple Weather, relayed "
               "through Orvelline's own server so that no credential ships inside the app; this build is not "
               "connected to that relay yet. Either way the request carries a coarse grid point of about a "
               "kilometre, never your address.",
               4);
}

void ReadoutPanes::buildMetrics(SettingsWindowController& settings, ui::View& canvas) {
    PaneFlow flow(canvas);
    flow.hero("chart.bar", "Metrics", "Processor, memory, network, and disk, sampled every five seconds.");
    flow.section("In your menu bar");
    std::vector<PaneRow> rows{PaneRow("Show metrics in the menu bar",
                                      "One compact readout, showing whichever of the five you arrange below.",
                                      BoundSwitch::make("metricsEnabled", false,
                                                        [] { SettingsBridge::run(SettingsBridge::syncMetrics); }))};
    if (auto held = ruleHoldNote("metrics", "metricsEnabled", "the metrics readout")) rows.push_back(PaneRow::note(*held));
    flow.card(rows);
    settings.livePreviewStrip(flow, [] {
        return SettingsWindowController::previewText(SettingsBridge::previewMetrics, "metricsEnabled",
                                                     "sampling\u2026");
    });
    flow.section("What it shows");
    flow.blurb(kNarrowest, 4);
    settings.readoutSection(flow, Readouts::metrics(), [&settings] { settings.openMetricsComposer(); });
    flow.blurb("Off by default, on purpose: these are the readouts most people want out of the way, so Orvelline "
               "does not put them in front of you uninvited.",
               4);
}

void SettingsWindowController::pickWeatherSource(MenuKitBridge::MKPopUp& sender) {
    const WeatherSource chosen = sender.indexOfSelectedItem() == 1 ? WeatherSource::nws : WeatherSource::automatic;
    (void)platform::Defaults::standard().set(WeatherSources::key, platform::Value(WeatherSources::rawValue(chosen)));
    SettingsBridge::run(SettingsBridge::syncWeather);
    Stats::record("settings.change");
}

void SettingsWindowController::openWeatherComposer() { openReadoutComposer(Readouts::weather()); }
void SettingsWindowController::openMetricsComposer() { openReadoutComposer(Readouts::metrics()); }

void SettingsWindowController::openReadoutComposer(const ReadoutModule& module) {
    std::weak_ptr<int> alive = alive_;
    ReadoutComposer::shared().show(module, window.get(), [this, alive] {
        platform::MainLoop::post([this, alive] {
            if (alive.lock()) reloadReadoutGalleries();
        });
    });
}

} // namespace orv
