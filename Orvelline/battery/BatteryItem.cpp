#include "Orvelline/battery/BatteryItem.hpp"

#include <algorithm>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/BatteryServices.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/battery/ClamshellState.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/OwnStatusItem.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/FolderEvents.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv::BatteryItem {

using platform::ui::ImagePosition;
using platform::ui::StatusBar;

namespace {

bool storedSwitch(const char* key) { return platform::Defaults::standard().getBool(key).value_or(true); }

} // namespace

bool isEnabled() { return ReadoutSwitches::isOn(enabledKey, true) && !CombinedSwitch::isOn(); }
bool showsPercent() { return storedSwitch("batteryShowPercent"); }
bool detailedState() { return storedSwitch("batteryDetailedState"); }
bool pluggedShowsPercent() { return storedSwitch("batteryPluggedShowsPercent"); }

std::optional<BatteryComposed>& lastShown() {
    static std::optional<BatteryComposed> shown;
    return shown;
}

std::optional<DesktopComposed>& lastDesktop() {
    static std::optional<DesktopComposed> shown;
    return shown;
}

std::vector<std::string> clamshellFolders() {
    return {platform::fs::systemPath("/var/db"), platform::fs::systemPath("/Library/Preferences")};
}

std::shared_ptr<Item> Item::make() { return std::shared_ptr<Item>(new Item()); }

Item::Item() : reading_(BatteryReading::empty()), history_(BatteryHistory::loadForWriting()) {}

Item::~Item() {
    stop();
    if (btAnswer_) platform::NotificationCenter::defaultCenter().removeObserver(btAnswer_);
}

void Item::sync() {
    platform::assertMain("BatteryItem::sync");
    if (!isEnabled()) {
        stop();
        return;
    }
    if (BatteryServices::startDrainMonitor) BatteryServices::startDrainMonitor();
    // The system report is probed again only after a change notice.
    if (!btChanges_) btChanges_ = BatteryService::watchBluetoothChanges();
    if (!item_) makeStatusItem();
    refresh();

    std::weak_ptr<Item> weak = weak_from_this();
    if (!btLandings_)
        btLandings_ = BatteryService::observeLandings([weak] {
            platform::MainLoop::post([weak] {
                if (auto self = weak.lock()) self->refresh();
            });
        });
    auto refreshWeak = [weak] {
        if (auto self = weak.lock()) self->refresh();
    };
    if (timer_) platform::MainLoop::cancel(timer_);
    timer_ = platform::MainLoop::repeating(refreshInterval, refreshWeak, platform::TimerModes::Common);
    // Held weakly, so a change announced after the item is gone reaches nothing.
    if (!powerSource_) powerSource_ = platform::power::observeChanges(refreshWeak);
    if (!btNotice_)
        btNotice_ = platform::bluetooth::observeChanges([weak] {
            auto self = weak.lock();
            if (!self || (self->btNoticeRead_ && platform::MainLoop::isPending(self->btNoticeRead_))) return;
            self->btNoticeRead_ = platform::MainLoop::postAfter(btNoticeSettle, [weak] {
                if (auto self = weak.lock()) self->refresh();
            });
        });
    if (clamWatches_.empty()) {
        for (const std::string& folder : clamshellFolders()) {
            auto watch = platform::fs::FolderEvents::open(folder, [weak] {
                if (auto self = weak.lock()) self->settleClamshell();
            });
            if (watch) clamWatches_.push_back(std::move(watch));
        }
    }
    if (ombrelTimer_) platform::MainLoop::cancel(ombrelTimer_);
    ombrelTimer_ = 0;
    if (BatteryServices::macNameFollowsViewers && BatteryServices::macNameFollowsViewers())
        ombrelTimer_ = platform::MainLoop::repeating(
            ombrelInterval,
            [weak] {
                if (auto self = weak.lock()) self->pollViewers();
            },
            platform::TimerModes::Common, 0.5);
    if (!chargeSignal_ && BatteryServices::watchCharging) {
        chargeSignal_ = BatteryServices::watchCharging([weak, refreshWeak] {
            if (auto self = weak.lock()) self->refresh();
            platform::MainLoop::postAfter(chargeFollowUp, refreshWeak);
        });
    }
    if (!btAnswer_)
        btAnswer_ = platform::NotificationCenter::defaultCenter().addObserver(
            BluetoothAsker::answered(), platform::Delivery::MainQueue, [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->refresh();
            });
}

void Item::makeStatusItem() {
    item_ = OwnStatusItem::make(autosaveName, weak_from_this());
    // The first reading can take seconds (the accessories' report): till it
    // lands, a blank as wide as a full battery's look holds the seat.
    MacBattery full;
    full.percent = 100;
    const BatteryComposed look = compose(full, {});
    auto button = item_->button();
    button->setImage(look.image);
    button->setImagePosition(look.imagePosition);
    button->setAttributedTitle(look.title);
    const double width = button->intrinsicContentSize().width;
    button->setAttributedTitle(platform::AttributedString());
    button->setImagePosition(ImagePosition::ImageOnly);
    OwnStatusItem::holdPlace(*item_, width);
}

void Item::stop() {
    if (timer_) platform::MainLoop::cancel(timer_);
    if (ombrelTimer_) platform::MainLoop::cancel(ombrelTimer_);
    timer_ = ombrelTimer_ = 0;
    if (chargeSignal_ && BatteryServices::stopWatchingCharging) BatteryServices::stopWatchingCharging(chargeSignal_);
    chargeSignal_.reset();
    if (BatteryServices::stopDrainMonitor) BatteryServices::stopDrainMonitor();
    if (powerSource_) platform::power::stopObserving(*powerSource_);
    powerSource_.reset();
    if (btNotice_) platform::bluetooth::stopObserving(*btNotice_);
    btNotice_.reset();
    if (btNoticeRead_) platform::MainLoop::cancel(btNoticeRead_);
    btNoticeRead_ = 0;
    btChanges_.reset();
    btLandings_.reset();
    clamWatches_.clear();
    if (item_) {
        StatusBar::system().removeStatusItem(item_);
        // Off the bar, nothing is drawn there to report.
        lastShown().reset();
        lastDesktop().reset();
    }
    item_.reset();
    reading_ = BatteryReading::empty();
}

void Item::settleCharging(MacBattery& mac, bool charging) {
    if (charging == mac.isCharging) return;
    mac.isCharging = charging;
    if (charging) {
        mac.notChargingReason.reset();
        mac.chargerInhibitReason.reset();
    } else if (!mac.notChargingReason) {
        mac.notChargingReason = 1;
    }
}

BatteryReading Item::read(std::optional<int>* chargeLimit) {
    BatteryReading reading;
    reading.mac = BatteryService::readMac();
    reading.devices = BatteryService::readBluetooth(25);
    reading.fetchedAt = platform::Clock::wall();
    if (reading.mac && BatteryServices::resolveCharging) {
        MacBattery& mac = *reading.mac;
        settleCharging(mac, BatteryServices::resolveCharging(mac.isCharging, mac.isPluggedIn, mac.percent));
    }
    if (chargeLimit && reading.mac && reading.mac->isPluggedIn && reading.mac->chargeInhibited() &&
        BatteryServices::chargeLimit)
        *chargeLimit = BatteryServices::chargeLimit();
    return reading;
}

void Item::refresh() {
    platform::assertMain("BatteryItem::refresh");
    ++refreshes_;
    const uint64_t generation = ++refreshIssued_;
    std::weak_ptr<Item> weak = weak_from_this();
    platform::dispatchGlobal(platform::QoS::Utility, [weak, generation] {
        if (weak.expired()) return;
        std::optional<int> limit;
        BatteryReading reading = read(&limit);
        platform::MainLoop::post([weak, generation, reading = std::move(reading), limit]() mutable {
            if (auto self = weak.lock()) self->apply(generation, std::move(reading), limit);
        });
    });
}

void Item::apply(uint64_t generation, BatteryReading reading, std::optional<int> chargeLimit) {
    platform::assertMain("BatteryItem::apply");
    // Reads overlap (the system report can take many seconds): an older
    // result landing after a newer one would put stale charge on the bar,
    // record a false flip in the history and warn on stale health.
    if (generation <= refreshApplied_) return;
    refreshApplied_ = generation;
    if (reading.mac) history_ = BatteryHistory::record(reading.mac->percent, reading.mac->isCharging,
                                                      platform::Clock::wall(), history_);
    reading_ = std::move(reading);
    render();
    if (reading_.mac && BatteryServices::considerChargeHealth)
        BatteryServices::considerChargeHealth(*reading_.mac, chargeLimit);
}

void Item::render() {
    if (!item_ || !item_->button()) return;
    ++renders_;
    const StatusBar::Changes together;
    if (reading_.mac) renderMac(compose(*reading_.mac, reading_.devices));
    else renderDesktop();
}

void Item::renderMac(const BatteryComposed& composed) {
    auto button = item_->button();
    lastDesktop().reset();
    button->setImage(composed.image);
    button->setImagePosition(composed.imagePosition);
    platform::AttributedString title = composed.title;
    const auto& name = computerName();
    if (showsMacName() && name && !name->empty() && BatteryServices::macNameImage) {
        const double leading = composed.image || !composed.title.empty() ? 5 : 0;
        const platform::Image image = BatteryServices::macNameImage(*name, leading);
        const platform::Size size = image.size();
        const platform::Font font = BarText::font();
        platform::TextAttributes attrs;
        attrs.font = font;
        title.append(platform::AttributedString::withAttachment(
            {image, {0, BarText::lift() + (font.capHeight() - size.height) / 2, size.width, size.height}}, attrs));
        if (composed.imagePosition == ImagePosition::ImageOnly) button->setImagePosition(ImagePosition::ImageLeading);
    }
    button->setAttributedTitle(title);
    button->setToolTip(composed.toolTip);
    button->setAccessibilityLabel(composed.accessibilityLabel);
    lastPreview_ = composed.preview;
    lastShown() = composed;
    EventLog::recordIfChanged("battery.clamshell",
                              composed.clamshellMark.empty()
                                  ? "marker off"
                                  : "marker on, cutoff " + std::to_string(ClamshellState::cutoff()) + "%");
    EventLog::recordIfChanged("battery.glyph", composed.state + " -> " + composed.glyph);
}

void Item::renderDesktop() {
    auto button = item_->button();
    const auto model = BatteryServices::macModelName ? BatteryServices::macModelName() : std::nullopt;
    const DesktopComposed composed = composeDesktop(reading_.devices, model, std::nullopt);
    button->setTitle("");
    button->setAttributedTitle(platform::AttributedString());
    button->setImagePosition(ImagePosition::ImageOnly);
    std::optional<platform::Image> body = composed.image;
    if (!showsMacSymbol() && composed.image) body = withoutMacSymbol(*composed.image, composed.symbol);
    const auto nameImage = macNameImage(computerName(), showsMacName());
    std::optional<platform::Image> image;
    if (nameImage && BatteryServices::besideMacName) image = BatteryServices::besideMacName(body, *nameImage, 5);
    else if (body) image = body;
    else image = composed.image;
    button->setImage(image);
    button->setToolTip(composed.toolTip);
    button->setAccessibilityLabel(composed.accessibilityLabel);
    lastPreview_ = composed.preview;
    lastShown().reset();
    lastDesktop() = composed;
    EventLog::recordIfChanged("battery.glyph", "desktop -> " + composed.symbol);
    if (BatteryServices::resolveMacModel) {
        std::weak_ptr<Item> weak = weak_from_this();
        BatteryServices::resolveMacModel([weak] {
            if (auto self = weak.lock()) self->render();
        });
    }
}

void Item::settleClamshell() {
    const int generation = ++clamSettle_;
    std::weak_ptr<Item> weak = weak_from_this();
    for (double delay : clamSettleDelays) {
        platform::MainLoop::postAfter(delay, [weak, generation] {
            auto self = weak.lock();
            if (self && self->clamSettle_ == generation && self->item_) self->render();
        });
    }
}

void Item::pollViewers() {
    if (!BatteryServices::remoteViewers) return;
    const bool watched = ombrelViewers() > 0;
    ombrelViewers() = BatteryServices::remoteViewers();
    if ((ombrelViewers() > 0) == watched) return;
    EventLog::record("battery.ombrel", watched ? "no viewer: name off" : "viewer connected: name on");
    render();
}

void Item::clicked() {
    platform::assertMain("BatteryItem::clicked");
    const bool silent = std::any_of(reading_.devices.begin(), reading_.devices.end(),
                                    [](const BTDevice& d) { return d.connected && d.silent(); });
    if (silent) (void)BTFrameworkLevels::ask(silentDeviceReason);
    if (BatteryServices::tickDrainMonitor) BatteryServices::tickDrainMonitor(true);
    const DrainReading drain = BatteryServices::latestDrain ? BatteryServices::latestDrain() : DrainReading{};
    auto settings = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<Item*>(target.get())->openPrefs();
    };
    auto refreshAction = [](const std::shared_ptr<void>& target, platform::ui::View&) {
        static_cast<Item*>(target.get())->refresh();
    };
    auto view = std::make_shared<BatteryPanelView>(reading_, history_, drain, Panel::width, weak_from_this(), settings,
                                                   refreshAction);
    PanelPresenter::shared().present(view, item_ ? item_->button() : nullptr);
}

void Item::openPrefs() {
    if (SettingsBridge::showSettingsPane) SettingsBridge::showSettingsPane(settingsPane);
}

} // namespace orv::BatteryItem
