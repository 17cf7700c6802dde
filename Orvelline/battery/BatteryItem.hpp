#pragma once
// The battery status item: the Mac's charge in the chosen layout with its
// accessories beside it (or, on a Mac without a battery, the Mac's symbol
// with them), re-read every minute, on every power-source change, on the
// live charging signal and when the Bluetooth permission is answered, and
// redrawn without a re-read when the lid-closed state's folders change or
// a remote-desktop viewer comes or goes. A press opens the battery
// dropdown. The shell owns the one item; main thread only, except the
// reads, which run on the utility queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
class StatusItem;
}
namespace platform::fs {
class FolderEvents;
}

namespace orv::BatteryItem {

inline constexpr const char* autosaveName = "orvelline.battery";
inline constexpr const char* enabledKey = "batteryEnabled";
inline constexpr const char* settingsPane = "battery";
inline constexpr double refreshInterval = 60;
inline constexpr double ombrelInterval = 2;
inline constexpr double chargeFollowUp = 0.6;
// A Bluetooth change notice reads the accessories this long after it.
inline constexpr double btNoticeSettle = 0.3;
// After a change in the lid state's folders, re-draws this long after the last.
inline constexpr double clamSettleDelays[] = {0.3, 1, 2.5, 5, 8};
inline constexpr const char* silentDeviceReason = "battery panel opened with a silent device";

// The readout switch ("batteryEnabled", on unless set, through rules and
// the display setup) while the combined item is off.
bool isEnabled();
// "batteryShowPercent", "batteryDetailedState", "batteryPluggedShowsPercent":
// on unless set off (the stored design decides what the bar prints).
bool showsPercent();
bool detailedState();
bool pluggedShowsPercent();
// What the item last put on the bar: exclusive, one cleared when the other is set.
std::optional<BatteryComposed>& lastShown();
std::optional<DesktopComposed>& lastDesktop();
// The folders whose changes re-draw the lid mark.
std::vector<std::string> clamshellFolders();

class Item : public std::enable_shared_from_this<Item> {
public:
    static std::shared_ptr<Item> make();
    ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // Creates, updates or removes the item and its watches; idempotent.
    void sync();
    void teardown() { stop(); }
    // Removes the item and every watch but the Bluetooth-answer observer.
    void stop();
    // One read (off the main thread) and draw.
    void refresh();
    // Puts the current reading on the button.
    void render();
    // The button's action: the dropdown.
    void clicked();
    // The dropdown's settings action.
    void openPrefs();
    // A watched folder changed: re-draws 0.3, 1, 2.5, 5 and 8 s after the last change.
    void settleClamshell();
    // One viewer poll: re-draws when being watched changed.
    void pollViewers();
    const std::string& previewText() const { return lastPreview_; }

    // ---- State (read by tests)
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const BatteryReading& reading() const { return reading_; }
    const BatteryHistory::History& history() const { return history_; }
    bool timerRunning() const { return timer_ && platform::MainLoop::isPending(timer_); }
    bool viewerPollRunning() const { return ombrelTimer_ && platform::MainLoop::isPending(ombrelTimer_); }
    bool watchesPowerSources() const { return powerSource_.has_value(); }
    bool watchesCharging() const { return chargeSignal_.has_value(); }
    bool observesBluetoothAnswer() const { return bool(btAnswer_); }
    bool followsBluetoothChanges() const { return btNotice_.has_value(); }
    size_t folderWatches() const { return clamWatches_.size(); }
    int renders() const { return renders_; }
    int refreshes() const { return refreshes_; }

    // Applies one read's result on the main thread, unless a newer read's
    // result was applied already.
    void apply(uint64_t generation, BatteryReading reading, std::optional<int> chargeLimit);
    // The charging flag the resolver settled on, with the reasons to match.
    static void settleCharging(MacBattery& mac, bool charging);
    // Reads once, as a refresh does off the main thread.
    static BatteryReading read(std::optional<int>* chargeLimit);

private:
    Item();
    void makeStatusItem();
    void renderMac(const BatteryComposed& composed);
    void renderDesktop();

    std::shared_ptr<platform::ui::StatusItem> item_;
    platform::TimerId timer_ = 0;
    platform::TimerId ombrelTimer_ = 0;
    platform::ObserverToken btAnswer_;
    std::optional<uint64_t> powerSource_;
    std::shared_ptr<void> btChanges_; // the system's Bluetooth change notices, while shown
    std::shared_ptr<void> btLandings_; // a report landing after this item was handed the older one
    // The same notices read the accessories again (a disconnect shows at
    // once, not at the next timer), one read a burst.
    std::optional<uint64_t> btNotice_;
    platform::TimerId btNoticeRead_ = 0;
    std::optional<int32_t> chargeSignal_;
    BatteryReading reading_;
    BatteryHistory::History history_;
    std::string lastPreview_;
    std::vector<std::unique_ptr<platform::fs::FolderEvents>> clamWatches_;
    int clamSettle_ = 0;
    uint64_t refreshIssued_ = 0;  // numbers each refresh
    uint64_t refreshApplied_ = 0; // the newest applied
    int renders_ = 0;
    int refreshes_ = 0;
};

} // namespace orv::BatteryItem
