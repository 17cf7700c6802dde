#include "Orvelline/readouts/MetricsItem.hpp"

#include <cstdio>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/readouts/MetricsPanelView.hpp"
#include "Orvelline/readouts/MetricsSampler.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Workspace.hpp"

namespace orv {

using platform::ui::StatusBar;

namespace {

std::string percentPart(const char* letter, const std::optional<double>& percent) {
    if (!percent) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %.0f%%", letter, *percent);
    return buf;
}

std::optional<double> fraction(const std::optional<double>& percent) {
    if (!percent) return std::nullopt;
    return *percent / 100;
}

static_assert(MetricsPanelView::sampleSeconds == MetricsItem::interval, "the strip's title counts the item's ticks");

// A fresh sample here would be a third "now" beside the bar's and the
// strip's: the dropdown shows the tick's reading.
// The rates too: a second sample would also move the next tick's baseline.
MetricsReading metricsReadingOf(const std::optional<double>& cpu, const std::optional<MetricsSampler::NetRates>& net,
                                const std::vector<double>& history) {
    MetricsReading reading;
    reading.cpu = fraction(cpu);
    reading.memory = fraction(MetricsSampler::memoryPercent());
    reading.disk = fraction(MetricsSampler::diskPercent("/"));
    if (net) {
        reading.down = net->down;
        reading.up = net->up;
    }
    reading.cpuHistory = history;
    return reading;
}

} // namespace

std::shared_ptr<MetricsItem> MetricsItem::make() { return std::shared_ptr<MetricsItem>(new MetricsItem()); }

MetricsItem::~MetricsItem() {
    if (timer_) platform::MainLoop::cancel(timer_);
    if (item_) StatusBar::system().removeStatusItem(item_);
}

bool MetricsItem::isEnabled() { return ReadoutSwitches::isOn(enabledKey, false) && !CombinedSwitch::isOn(); }

void MetricsItem::sync() {
    platform::assertMain("MetricsItem::sync");
    if (!isEnabled()) {
        stop();
        return;
    }
    if (item_) return; // a changed design shows at the next tick
    item_ = OwnStatusItem::make(autosaveName, weak_from_this());
    // The baselines, so the next tick has something to compare with.
    (void)MetricsSampler::cpu();
    (void)MetricsSampler::netRates();
    render();
    start();
}

void MetricsItem::start() {
    std::weak_ptr<MetricsItem> weak = weak_from_this();
    timer_ = platform::MainLoop::repeating(
        interval,
        [weak] {
            if (auto self = weak.lock()) {
                self->render();
                self->followPanel();
            }
        },
        platform::TimerModes::Default, tolerance);
}

void MetricsItem::stop() {
    if (timer_) platform::MainLoop::cancel(timer_);
    timer_ = 0;
    if (item_) StatusBar::system().removeStatusItem(item_);
    item_.reset();
    lastRendered_.clear();
}

std::string MetricsItem::previewText() const {
    if (!item_ || !item_->button()) return {};
    const auto& title = item_->button()->attributedTitle();
    return title ? title->string() : item_->button()->title();
}

void MetricsItem::render() {
    platform::assertMain("MetricsItem::render");
    const auto cpu = MetricsSampler::cpu(); // whatever the design holds: the history needs it
    lastCpu_ = cpu;
    if (cpu) {
        cpuHistory_.push_back(*cpu / 100);
        if (cpuHistory_.size() > historyLength) cpuHistory_.erase(cpuHistory_.begin());
    }
    // The network is sampled once a tick, however many of its elements show.
    std::optional<std::optional<MetricsSampler::NetRates>> net;
    auto rates = [&net]() -> const std::optional<MetricsSampler::NetRates>& {
        if (!net) net = MetricsSampler::netRates();
        return *net;
    };
    const auto composed = MetricsSample::compose(
        ReadoutStore::ids(Readouts::metrics()), [&](const std::string& id) -> std::optional<std::string> {
            std::string part;
            if (id == "cpu") part = percentPart("C", cpu);
            else if (id == "memory") part = percentPart("M", MetricsSampler::memoryPercent());
            else if (id == "disk") part = percentPart("D", MetricsSampler::diskPercent("/"));
            else if (id == "netdown" && rates()) part = "\u2193" + MetricsSampler::fmtRate(rates()->down);
            else if (id == "netup" && rates()) part = "\u2191" + MetricsSampler::fmtRate(rates()->up);
            if (part.empty()) return std::nullopt;
            return part;
        });
    lastNet_ = rates(); // the dropdown's rates: this tick's, whatever the design shows
    const std::string text = composed.parts > 0 ? composed.text : emptyText;
    if (text == lastRendered_ || !item_ || !item_->button()) return;
    lastRendered_ = text;
    auto button = item_->button();
    button->setAttributedTitle(platform::AttributedString(text, BarText::attributes()));
    button->setToolTip(toolTip);
}

void MetricsItem::clicked() {
    platform::assertMain("MetricsItem::clicked");
    if (!item_) return;
    const MetricsReading reading = metricsReadingOf(lastCpu_, lastNet_, cpuHistory_);
    auto settings = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<MetricsItem*>(target.get())->openPrefs();
    };
    auto activity = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<MetricsItem*>(target.get())->openActivityMonitor();
    };
    auto view = std::make_shared<MetricsPanelView>(reading, Panel::width, weak_from_this(), settings, activity);
    panel_ = view;
    PanelPresenter::shared().present(view, item_->button());
}

void MetricsItem::followPanel() {
    auto panel = panel_.lock();
    if (!panel || !panel->window()) return;
    panel->update(metricsReadingOf(lastCpu_, lastNet_, cpuHistory_));
    PanelPresenter::shared().resizeToFit(*panel);
}

void MetricsItem::openPrefs() {
    if (SettingsBridge::showSettingsPane) SettingsBridge::showSettingsPane("metrics");
}

void MetricsItem::openActivityMonitor() { (void)platform::ui::Workspace::openApplication(activityMonitorPath); }

} // namespace orv
