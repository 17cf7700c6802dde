#include "Orvelline/readouts/MetricsItem.hpp"

#include <cstdio>
#include <map>
#include <vector>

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

// One element's reading: its letter or arrow, its value, and the widest
// values it can show, whose room it keeps.
struct MetricsPart {
    std::string prefix, value;
    const std::vector<std::string>* widest = nullptr;
};

const std::vector<std::string>& percentRoom() {
    static const std::vector<std::string> room{"100%"};
    return room;
}

const std::vector<std::string>& rateRoom() {
    // As the Wi-Fi item's speed column: up to 99.9 MB/s (fmtRate rounds
    // 999,999 B/s up to "1000K"); a faster link widens the item.
    static const std::vector<std::string> room{"1000K", "99.9M"};
    return room;
}

std::optional<MetricsPart> percentPart(const char* letter, const std::optional<double>& percent) {
    if (!percent) return std::nullopt;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", *percent);
    return MetricsPart{std::string(letter) + " ", buf, &percentRoom()};
}

platform::AttributedString metricsTitle(const std::vector<std::string>& ids,
                                        const std::map<std::string, MetricsPart>& parts, const std::string& text) {
    const auto attrs = BarText::attributes();
    if (parts.empty()) return platform::AttributedString(text, attrs);
    // As the composed text, each reading in the room of its widest value: the
    // item changes width only with its design or its switches.
    platform::AttributedString out;
    std::string pad;
    bool first = true;
    for (const auto& id : ids) {
        if (id == "spacer") {
            pad += ' ';
            continue;
        }
        const auto it = parts.find(id);
        if (it == parts.end()) continue;
        if (!first) out.append("  ", attrs);
        first = false;
        const auto& p = it->second;
        out.append(BarText::steadyPart(p.prefix, p.value, *p.widest, attrs));
    }
    if (!pad.empty()) out.append(pad, attrs);
    return out;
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
    // A reading asked too soon after another (a rebuilt item's first
    // drawing, another reader's just before) shows the last one: a part
    // that left the text for a tick would move every item left of it.
    auto cpu = MetricsSampler::cpu(); // whatever the design holds: the history needs it
    if (cpu) {
        cpuHistory_.push_back(*cpu / 100);
        if (cpuHistory_.size() > historyLength) cpuHistory_.erase(cpuHistory_.begin());
    } else {
        cpu = MetricsSampler::lastCpu();
    }
    lastCpu_ = cpu;
    // The network is sampled once a tick, however many of its elements show.
    std::optional<std::optional<MetricsSampler::NetRates>> net;
    auto rates = [&net]() -> const std::optional<MetricsSampler::NetRates>& {
        if (!net) {
            net = MetricsSampler::netRates();
            if (!*net) net = MetricsSampler::lastNetRates();
        }
        return *net;
    };
    std::map<std::string, MetricsPart> parts;
    const auto composed = MetricsSample::compose(
        ReadoutStore::ids(Readouts::metrics()), [&](const std::string& id) -> std::optional<std::string> {
            std::optional<MetricsPart> part;
            if (id == "cpu") part = percentPart("C", cpu);
            else if (id == "memory") part = percentPart("M", MetricsSampler::memoryPercent());
            else if (id == "disk") part = percentPart("D", MetricsSampler::diskPercent("/"));
            else if (id == "netdown" && rates())
                part = MetricsPart{"\u2193", MetricsSampler::fmtRate(rates()->down), &rateRoom()};
            else if (id == "netup" && rates())
                part = MetricsPart{"\u2191", MetricsSampler::fmtRate(rates()->up), &rateRoom()};
            if (!part) return std::nullopt;
            parts[id] = *part;
            return part->prefix + part->value;
        });
    lastNet_ = rates(); // the dropdown's rates: this tick's, whatever the design shows
    const std::string text = composed.parts > 0 ? composed.text : emptyText;
    if (text == lastRendered_ || !item_ || !item_->button()) return;
    lastRendered_ = text;
    auto button = item_->button();
    button->setAttributedTitle(metricsTitle(ReadoutStore::ids(Readouts::metrics()), parts, text));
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
