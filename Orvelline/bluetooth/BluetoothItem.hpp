#pragma once
// The Bluetooth status item: the Mac's Bluetooth state in the chosen bar
// style, the dropdown on a press, and connects, disconnects and the power
// switch handed to the companion app, whose change notice it follows. It is
// the one place that decides when Bluetooth is read and when the bar and the
// open panel are redrawn. The shell owns the one instance for the life of
// the process, shown or not; the remote verbs find it through `current()`.
// Main thread only, apart from the read inside `refresh`.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
class StatusItem;
}

namespace orv {

class BluetoothPanelView;

class BluetoothItem : public std::enable_shared_from_this<BluetoothItem> {
public:
    static constexpr const char* autosaveName = "orvelline.bluetooth";
    static constexpr const char* enabledKey = "bluetoothEnabled";
    static constexpr const char* settingsURL = "x-apple.systempreferences:com.apple.BluetoothSettings";
    static constexpr double refreshInterval = 30;
    static constexpr double pendingWindow = 30; // the longest a verb stays in flight
    static constexpr double failedShownFor = 8;
    static constexpr double staleReport = 20;    // a report older than this is read again, if it could have changed
    static constexpr double remoteWindow = 32;   // a remote connect gives up after this

    using Pending = std::map<std::string, std::string>;
    // Where readings come from; tests script them.
    struct Readers {
        std::function<std::optional<BatteryService::BluetoothPayload>()> lastPayload;
        std::function<std::vector<BTDevice>(double maxAge)> readFull;
        std::function<std::vector<BTDevice>()> readPowerSources;
        // No change notice since the cached report's probe started.
        std::function<bool()> reportCurrent;
    };

    static std::shared_ptr<BluetoothItem> make();
    // The one instance, while it exists.
    static std::shared_ptr<BluetoothItem> current();
    ~BluetoothItem();
    BluetoothItem(const BluetoothItem&) = delete;
    BluetoothItem& operator=(const BluetoothItem&) = delete;

    // A rule's value first, then the stored Boolean; off by default.
    static bool isEnabled();
    // Shows or removes the item; idempotent.
    void sync();
    void teardown() { stop(); }
    // Reads off the main thread, applies on it; `then` gets whether the
    // read was good (fresh when asked, and stating the power).
    void refresh(bool fresh, std::function<void(bool)> then = {});
    void clicked();
    void rowClicked(const BTPeer& peer);
    void togglePower();
    void openSettings();
    // The companion's change notice: logs it, marks a reported failure and
    // reads again 0.3, 3 and 8 s later.
    void followChange(std::optional<bool> ok, const std::optional<std::string>& address);
    // Failure marks younger than failedShownFor as "failed", then every verb
    // in flight.
    Pending pendingVerbs() const;

    // ---- Remote verbs
    enum class PollVerdict { landed, failed, wait };
    struct RemotePlan {
        enum class Kind { act, already, refuse } kind = Kind::refuse;
        BTPeer peer;
        std::string text;
        bool operator==(const RemotePlan&) const = default;
        static RemotePlan act(BTPeer p) { return {Kind::act, std::move(p), {}}; }
        static RemotePlan already(BTPeer p) { return {Kind::already, std::move(p), {}}; }
        static RemotePlan refuse(std::string t) { return {Kind::refuse, {}, std::move(t)}; }
    };
    using Reply = std::function<void(const std::string& summary, bool landed, bool attempted)>;

    // Up to `tries` fresh reads 1.5 s apart until one is good.
    void freshRead(int tries, std::function<void(bool)> then);
    nlohmann::json reading() const;
    static nlohmann::json reading(const BluetoothSnapshot& snapshot, const Pending& pending, bool onBar,
                                  bool sallowmere);
    // The peers a typed name or address names as a whole, in order.
    static std::vector<BTPeer> rows(const std::string& key, const std::vector<BTPeer>& peers);
    static RemotePlan plan(bool connect, const std::string& key, const BluetoothSnapshot& snapshot,
                           const Pending& pending, bool sallowmere);
    static bool shows(bool connected, const std::string& address, const BluetoothSnapshot& snapshot);
    static PollVerdict pollVerdict(bool readOK, bool shows, bool sallowmereFailed, double elapsed);
    void remoteSet(bool connect, const std::string& key, Reply reply);
    // The two verbs' answers: the reading as JSON, and a connect or
    // disconnect of a named device.
    static void answerReading(Reply reply);
    static void answerRow(const std::optional<std::string>& device, std::optional<bool> connect, Reply reply);

    // The battery self test's Bluetooth group: fixed readings only.
    static void selfTest(const BatterySelfTest::Check& check);

    // ---- State (read by tests)
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const BluetoothSnapshot& snapshot() const { return *snapshot_; }
    bool hasTimer() const { return timer_ != 0 && platform::MainLoop::isPending(timer_); }
    bool observes() const { return observer_ != platform::ObserverToken(); }
    std::shared_ptr<BluetoothPanelView> panel() const { return panel_.lock(); }
    Readers readers;

private:
    BluetoothItem();
    void stop();
    // A reading equal to the one shown arrives as that very snapshot, so the
    // main thread tells an unchanged tick by the pointer alone.
    void apply(std::shared_ptr<const BluetoothSnapshot> s);
    void updatePanel();
    void send(const std::optional<std::string>& link, bool installed);
    void check(bool connect, const BTPeer& row, double start, Reply reply);

    std::shared_ptr<platform::ui::StatusItem> item_;
    platform::TimerId timer_ = 0;
    platform::ObserverToken observer_;
    std::shared_ptr<const BluetoothSnapshot> snapshot_ = std::make_shared<const BluetoothSnapshot>();
    std::weak_ptr<BluetoothPanelView> panel_;
    struct InFlight {
        std::string verb;
        double at = 0;
    };
    std::map<std::string, InFlight> pending_;
    std::map<std::string, double> failed_;
    std::optional<BluetoothLook::BarStyle> drawnStyle_;
    BluetoothLook::BarStyle style_ = BluetoothLook::defaultStyle; // read at sync and when it is stored
    uint64_t styleObserver_ = 0;
    std::shared_ptr<void> changeWatch_; // the system's Bluetooth change notices, while shown
    std::shared_ptr<void> landings_;    // a report landing after this item was handed the older one
    std::vector<platform::TimerId> followUps_; // the one chain of reads after a companion notice
};

} // namespace orv
