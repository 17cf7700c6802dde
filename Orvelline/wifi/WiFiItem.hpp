#pragma once
// The Wi-Fi status item: the Wi-Fi reading every 5 s in the bar (in place
// of the system's own Wi-Fi icon while it is on), the live speed readout
// where the person wants it, the traffic of a wired route, the route peer
// asked past a Thunderbolt cable, and the dropdown on a press with a scan
// and a search for the person's phones. It is the one owner of the Wi-Fi
// state the bar, the dropdown and the remote reading show. The shell owns
// the one instance for the life of the process, shown or not; the remote
// verbs find it through `current()`. Main thread only, apart from the read
// inside `refresh`.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Orvelline/wifi/CableIcon.hpp"
#include "Orvelline/wifi/WiFiPanelModel.hpp"
#include "Orvelline/wifi/WiFiSnapshot.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/wifi/WiFi.hpp"

namespace platform::ui {
class StatusItem;
}

namespace orv {

class WiFiPanelView;

class WiFiItem : public std::enable_shared_from_this<WiFiItem> {
public:
    static constexpr const char* autosaveName = "orvelline.wifi";
    static constexpr const char* enabledKey = "wifiEnabled";
    static constexpr const char* settingsURL = "x-apple.systempreferences:com.apple.wifi-settings-extension";
    static constexpr const char* localNetworkURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_LocalNetwork";
    static constexpr double refreshInterval = 5;
    static constexpr double speedInterval = 1;
    static constexpr double joinShownFor = 30;
    static constexpr double joinInFlightShownFor = 90;
    static constexpr double failedShownFor = 8;
    static constexpr int iconCheckEvery = 12; // ticks
    static constexpr double imageScale = 8;   // the remote reading's picture

    // Whether an IPv4 address is one a phone's Personal Hotspot hands out
    // (172.20.10.x, or 192.0.0.x on newer phones).
    static bool isHotspotAddress(std::string_view ipv4);
    // Whether the Wi-Fi interface holds such an address.
    static bool onIPhoneHotspot();
    // The system join tool exits 0 on some failures; its words decide.
    static bool networksetupFailed(std::string_view output);
    // An association error code as the dropdown's short text.
    static std::string reason(int code);
    // The subsystem's fixed checks, one call of `check` each in a fixed
    // order; run by the battery self test. Changes no state, writes nothing.
    static void selfTest(const std::function<void(bool passed, const std::string& label)>& check);

    static std::shared_ptr<WiFiItem> make();
    // The one instance, while it exists.
    static std::shared_ptr<WiFiItem> current();
    ~WiFiItem();
    WiFiItem(const WiFiItem&) = delete;
    WiFiItem& operator=(const WiFiItem&) = delete;

    // The stored Boolean; anything else, or nothing, reads off.
    static bool isEnabled();
    // Shows or removes the item to match the switch; idempotent.
    void sync();
    void teardown() { stopItem(); }

    // Starts a read off the main thread unless one runs; `land` applies it.
    void refresh();
    void tick();
    void land(const WiFiSnapshot& reading);
    void syncSpeed(const WiFiSnapshot& reading);
    void stopSpeed();
    void speedTick();
    void measureCable(const std::optional<InternetRoute>& route);
    void draw();
    std::optional<BandAdvice> currentAdvice();
    // The person's Apple devices named in the last Bluetooth report.
    std::set<std::string> appleDeviceNames() const;
    static std::set<std::string> appleDeviceNames(const std::optional<platform::ValueDict>& payload);
    WiFiPanelModel model();
    void rebuildPanel(bool force);
    void clicked();
    WiFiPanelActions actions();

    void openSettings();
    void openOstrivane();
    static void openLocalNetworkSettings();

    // ---- Joining, phones' hotspots, power, the name and band switches
    // (WiFiJoin.cpp). Each starts on the main thread, does its slow work
    // off it and lands its outcome on the main thread.
    static constexpr const char* networksetupPath = "/usr/sbin/networksetup";
    static constexpr double networksetupWatchdog = 20;
    // Joins a scanned network: open, remembered by the Mac, or with the
    // typed password, which is kept once it joined. Does nothing while any
    // join runs.
    void join(const WiFiNetwork& network, const std::optional<std::string>& password = std::nullopt);
    // Asks the phone to turn its hotspot on and joins the network it names.
    void joinHotspot(const InstantHotspot::Device& device);
    void hotspotFailed(const std::string& key, const std::string& text);
    struct Joined {
        bool ok = false;
        std::string how;
    };
    // Joins a network that is only just waking: up to 8 scans for it, 2 s
    // apart. Blocking; off the main thread.
    static Joined joinWoken(const std::optional<platform::wifi::Interface>& wifi, const std::string& ssid,
                            const std::optional<std::string>& password);
    // The system join tool with the Mac's own stored password; killed after
    // 20 s. Blocking; off the main thread.
    static bool networksetupJoin(const std::string& interface, const std::string& ssid);
    // Asks for Location access, or opens its settings, so names show.
    void showName();
    platform::ValueDict remoteShowName();
    void togglePower();
    using SwitchDone = std::function<void(const std::string& how, int band)>;
    // Moves to the advised band's access point of the same network, power
    // cycling Wi-Fi afterwards when `cycle` allows; `done` gets the outcome
    // text and the band the Mac ended on.
    void switchBand(BandAdvice advice, bool cycle, const std::optional<std::string>& password,
                    SwitchDone done = nullptr);
    using RemoteReply = std::function<void(platform::ValueDict)>;
    // The remote verb's switch: to `target` (1, 2 or 3), or where the advice
    // points; `reply` runs once, on the main thread.
    void remoteSwitchBand(std::optional<int64_t> target, RemoteReply reply);
    static std::string bandName(int band);  // "2.4 GHz", "5 GHz", "6 GHz", else "?"
    static std::string nowBand(int band);   // the same, else "none"
    static std::string sawNoBand(int band); // the same, else "such"
    // The dropdown's join, phone, name, band and power controls.
    void addJoinActions(WiFiPanelActions& actions);

    // What the item and the top of its dropdown show, for the remote verb.
    platform::ValueDict heroReading();
    // The bar image as a PNG at scale 8 through the checked picture writer;
    // false when there is no image or nothing was written.
    bool writeItemImage(const std::string& path);

    // ---- State (the dropdown's marks are set by the join and band flows)
    struct Failure {
        double at = 0;
        std::string text;
    };
    struct Sample {
        std::string interface;
        uint64_t rx = 0, tx = 0;
        double at = 0;
    };
    std::map<std::string, double> joining;
    std::map<std::string, Failure> failed;
    std::optional<std::string> askingPassword;
    std::optional<BandAdvice> bandAsking;
    bool showAllOther = false;
    bool adviceShowing = false;
    bool switchingBand = false;
    std::set<std::string> joinsInFlight;
    // A network join's work runs; it outlives its 30 s mark, and no other
    // join starts until its completion lands.
    bool joinRunning = false;

    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const WiFiSnapshot& snapshot() const { return snapshot_; }
    std::shared_ptr<WiFiPanelView> panel() const { return panel_.lock(); }
    bool hasTimer() const { return timer_ != 0 && platform::MainLoop::isPending(timer_); }
    bool hasSpeedTimer() const { return speedTimer_ != 0 && platform::MainLoop::isPending(speedTimer_); }
    const std::optional<std::pair<double, double>>& rates() const { return rates_; }
    const std::optional<CableRate>& cableRate() const { return cableRate_; }
    bool isReading() const { return reading_; }
    int ticks() const { return ticks_; }
    // Where readings come from; tests script them.
    std::function<WiFiSnapshot()> reader = &WiFiSnapshot::read;
    // Counts the redraws (tests of the unchanged tick).
    int draws = 0;

private:
    WiFiItem();
    void stopItem();
    void start();

    std::shared_ptr<platform::ui::StatusItem> item_;
    platform::TimerId timer_ = 0;
    WiFiSnapshot snapshot_;
    std::weak_ptr<WiFiPanelView> panel_;
    platform::TimerId speedTimer_ = 0;
    std::optional<Sample> speedPrev_;
    std::optional<Sample> cablePrev_;
    std::optional<CableRate> cableRate_;
    std::optional<std::pair<double, double>> rates_;
    // The cable look the bar was last drawn with; none: draw at the next reading.
    std::optional<CableIcon> drawnCable_;
    platform::ObserverToken peerObserver_;
    int ticks_ = 0;
    bool reading_ = false;
};

} // namespace orv
